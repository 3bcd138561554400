#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

// The C allocation functions are replaced in the executable and forwarded to the allocator
// that would have served them: glibc's own entry points, or the sanitizer's when AddressSanitizer
// or ThreadSanitizer is in the build (each replaces them itself, and a plain forward to glibc
// would hide every block from it). Memory from any of them can be released by any other, as
// they share one heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MURMELIO_SANITIZER_HEAP 1
#else
 #define MURMELIO_SANITIZER_HEAP 0
#endif

#if defined(__GLIBC__)
 #define MURMELIO_COUNT_C_ALLOCATIONS 1
 #if MURMELIO_SANITIZER_HEAP
  #define MURMELIO_FORWARD(name) __interceptor_##name
 #else
  #define MURMELIO_FORWARD(name) __libc_##name
 #endif
#else
 #define MURMELIO_COUNT_C_ALLOCATIONS 0
#endif

// The dynamic loader and the sanitizer's own start-up allocate before the sanitizer is ready
// (AddressSanitizer's shadow memory, ThreadSanitizer's thread state), so the counting itself
// must not be instrumented.
#if defined(__GNUC__)
 #define MURMELIO_UNINSTRUMENTED __attribute__ ((no_sanitize ("address", "thread", "undefined")))
#else
 #define MURMELIO_UNINSTRUMENTED
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t heapCalls = 0;
thread_local long long heldBytes = 0;

MURMELIO_UNINSTRUMENTED inline void note() noexcept
{
    if (counting)
        ++heapCalls;
}

// The bytes a block holds, counted while a scope is open (glibc knows each block's size).
MURMELIO_UNINSTRUMENTED inline void noteBytes (void* block, long long sign) noexcept
{
 #if defined(__GLIBC__)
    if (counting && block != nullptr)
        heldBytes += sign * static_cast<long long> (malloc_usable_size (block));
 #else
    (void) block;
    (void) sign;
 #endif
}
} // namespace

AllocationCounter::AllocationCounter() noexcept
    : startCount (heapCalls), startBytes (heldBytes), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter() noexcept { counting = wasCounting; }

std::size_t AllocationCounter::count() const noexcept { return heapCalls - startCount; }

long long AllocationCounter::heapBytes() const noexcept { return heldBytes - startBytes; }

//==============================================================================
#if MURMELIO_COUNT_C_ALLOCATIONS
extern "C"
{
 #if MURMELIO_SANITIZER_HEAP
void* __interceptor_malloc (std::size_t);
void* __interceptor_calloc (std::size_t, std::size_t);
void* __interceptor_realloc (void*, std::size_t);
void* __interceptor_memalign (std::size_t, std::size_t);
void* __interceptor_aligned_alloc (std::size_t, std::size_t);
int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
void __interceptor_free (void*);
 #else
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
 #endif

MURMELIO_UNINSTRUMENTED void* malloc (std::size_t size) noexcept
{
    note();
    void* block = MURMELIO_FORWARD (malloc) (size);
    noteBytes (block, 1);
    return block;
}

MURMELIO_UNINSTRUMENTED void* calloc (std::size_t count, std::size_t size) noexcept
{
    note();
    void* block = MURMELIO_FORWARD (calloc) (count, size);
    noteBytes (block, 1);
    return block;
}

MURMELIO_UNINSTRUMENTED void* realloc (void* block, std::size_t size) noexcept
{
    note();
    // The old block is released as far as the count goes: a failed realloc keeps it, and
    // its bytes are then counted again.
    noteBytes (block, -1);
    void* grown = MURMELIO_FORWARD (realloc) (block, size);
    noteBytes (grown != nullptr ? grown : (size == 0 ? nullptr : block), 1);
    return grown;
}

MURMELIO_UNINSTRUMENTED void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    note();
    void* block = MURMELIO_FORWARD (memalign) (alignment, size);
    noteBytes (block, 1);
    return block;
}

MURMELIO_UNINSTRUMENTED void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    note();
 #if MURMELIO_SANITIZER_HEAP
    void* block = __interceptor_aligned_alloc (alignment, size);
 #else
    void* block = __libc_memalign (alignment, size);
 #endif
    noteBytes (block, 1);
    return block;
}

MURMELIO_UNINSTRUMENTED int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    note();
 #if MURMELIO_SANITIZER_HEAP
    const int error = __interceptor_posix_memalign (result, alignment, size);
    if (error == 0)
        noteBytes (*result, 1);
    return error;
 #else
    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    noteBytes (block, 1);
    *result = block;
    return 0;
 #endif
}

MURMELIO_UNINSTRUMENTED void free (void* block) noexcept
{
    if (block != nullptr) // free (nullptr) does nothing and touches no heap
        note();
    noteBytes (block, -1);
    MURMELIO_FORWARD (free) (block);
}

 #if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer leaves the dynamic loader's own blocks alone by the caller's address, which is
// this file's malloc once it sits in between; so the loader's bookkeeping for a library
// loaded at run time (the X11 libraries the window loads) is suppressed here instead. By the
// loader's module, not its functions' names: those are known only where the loader's symbols
// are installed, and a fresh machine has none.
const char* __lsan_default_suppressions()
{
    return "leak:ld-linux\n";
}
 #endif
} // extern "C"
#endif

//==============================================================================
// operator new and delete go through the C functions above, which count them (or, where those
// are not replaced, count here).
namespace
{
void* allocate (std::size_t size)
{
    if (! MURMELIO_COUNT_C_ALLOCATIONS)
        note();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! MURMELIO_COUNT_C_ALLOCATIONS)
        note();
    const auto align = static_cast<std::size_t> (alignment);
    size = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (! MURMELIO_COUNT_C_ALLOCATIONS && p != nullptr)
        note();
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
