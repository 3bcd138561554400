#pragma once

#include <cstddef>

// Counts the heap calls the current thread makes while a scope is open: every allocation
// (operator new, malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign) and every
// release of a block (operator delete, free). The test executables replace the global
// allocation functions to feed it; the plug-in itself is built without them.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** Heap calls (allocations and releases) seen so far. */
    std::size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
