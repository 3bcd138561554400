#include "tests/support/AllocationCounter.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include <malloc.h>

namespace
{
// Keeps the compiler from folding a matched allocation and release away.
template <typename T>
T* escape (T* p)
{
    asm volatile ("" : : "g"(p) : "memory");
    return p;
}
} // namespace

// Every way the code under test can reach the heap is seen, releases included; nothing
// outside the counter's scope or on another thread is.
TEST (AllocationCounter, SeesEveryHeapCall)
{
    const struct
    {
        const char* what;
        std::function<void()> call;
        std::size_t least, most;
    } cases[] = {
        { "new and delete", [] { delete escape (new int (3)); }, 2, 2 },
        { "aligned new and delete", [] { delete escape (new (std::align_val_t (64)) int (3)); }, 2, 2 },
        { "malloc and free", [] { std::free (escape (std::malloc (24))); }, 2, 2 },
        { "calloc and free", [] { std::free (escape (std::calloc (4, 8))); }, 2, 2 },
        { "realloc from nothing, growing, free",
          [] { std::free (escape (std::realloc (escape (std::realloc (nullptr, 8)), 4096))); }, 3, 3 },
        { "aligned_alloc and free", [] { std::free (escape (std::aligned_alloc (64, 128))); }, 2, 2 },
        { "posix_memalign and free",
          []
          {
              void* p = nullptr;
              if (posix_memalign (&p, 64, 128) == 0)
                  std::free (escape (p));
          },
          2, 2 },
        { "memalign and free", [] { std::free (escape (memalign (32, 96))); }, 2, 2 },
        { "free of nothing", [] { std::free (escape (static_cast<void*> (nullptr))); }, 0, 0 },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (256); escape (block.get()); }, 2, 2 },
        // Its first storage, at least one growth by realloc, and the release.
        { "juce::Array growing past its storage",
          []
          {
              juce::Array<int> values;
              values.ensureStorageAllocated (4);
              for (int i = 0; i < 64; ++i)
                  values.add (i);
              escape (values.data());
          },
          3, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AllocationCounter counter;
        c.call();
        EXPECT_GE (counter.count(), c.least);
        EXPECT_LE (counter.count(), c.most);
    }

    // Nested scopes both count; a scope that is closed and another thread's calls do not.
    std::atomic<int> stage { 0 };
    std::thread other ([&stage]
    {
        while (stage.load() != 1)
            std::this_thread::yield();
        delete escape (new int (2));
        stage = 2;
    });
    {
        AllocationCounter outer;
        {
            AllocationCounter inner;
            std::free (escape (std::malloc (8)));
            EXPECT_EQ (inner.count(), 2u);
        }
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        EXPECT_EQ (outer.count(), 2u);
    }
    other.join();
}

// The bytes held follow the blocks: an allocation adds at least its size, growing it adds the
// growth, and releasing everything brings the count back to where it was.
TEST (AllocationCounter, HeapBytesFollowTheBlocksHeld)
{
    AllocationCounter counter;
    EXPECT_EQ (counter.heapBytes(), 0);
    void* a = escape (std::malloc (1000));
    auto* b = escape (new double[500]);
    EXPECT_GE (counter.heapBytes(), 1000 + 4000);
    a = escape (std::realloc (a, 100000));
    EXPECT_GE (counter.heapBytes(), 100000 + 4000);
    EXPECT_LT (counter.heapBytes(), 100000 + 4000 + 1024);
    std::free (a);
    delete[] b;
    EXPECT_EQ (counter.heapBytes(), 0);
}
