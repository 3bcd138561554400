#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open.
// The global operator new/delete of the test executables feed it.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** Allocations (operator new and malloc-style calls routed through it) seen so far. */
    std::size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
