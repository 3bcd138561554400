#pragma once

#include <cstddef>

// Counts the heap calls the current thread makes while a scope is open: every allocation
// (operator new, malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign) and every
// release of a block (operator delete, free), and the bytes those blocks hold. The test
// executables (and the benchmark of an instance's memory) replace the global allocation
// functions to feed it; the plug-in itself is built without them.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** Heap calls (allocations and releases) seen so far. */
    std::size_t count() const noexcept;

    /** Bytes this thread's allocations in the scope hold now: the usable size of every block
        allocated minus that of every block released (glibc only; 0 elsewhere). */
    long long heapBytes() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    long long startBytes;
    bool wasCounting;
};
