#pragma once

// Every source that compiles the kernels (engine/dsp/kernels/Kernels*.cpp) compiles them with its
// own instruction set, and the library runs one set only where the processor has it. A function
// of external linkage that two of them compiled would be one function to the linker, which keeps
// one copy for all: a plain table could then run the AVX-512 copy. So nothing a kernel source
// compiles may have a name another source shares:
// - the kernels and their helpers sit in an unnamed namespace: each source has its own;
// - xsimd, inline code throughout, is named per source: each source defines `xsimd` as a name of
//   its own before it includes the kernels;
// - the kernels call no inline function of the C++ library or of another room, but the C
//   library's functions by their C names (powf, not <cmath>'s inline float overload of pow).
#ifndef xsimd
 #error "a kernel source names its own xsimd (#define xsimd xsimd_<set>) before it includes the kernels"
#endif

#include <xsimd/xsimd.hpp>

#include <cstddef>
#include <math.h>
#include <type_traits>

// Kernels built of lambdas keep their vectors in registers only when every lambda is inlined.
#if defined(__GNUC__)
 #define MURMELIO_INLINE_LAMBDA __attribute__ ((always_inline))
#else
 #define MURMELIO_INLINE_LAMBDA
#endif

// Small helpers every kernel uses.
namespace murmelio::simd
{
namespace
{

// Generators of constant batches: the elements one place up or down (rotating), and masks of the
// first or the last element.
struct RotateUp
{
    static constexpr unsigned get (unsigned i, unsigned n) { return (i + n - 1) % n; }
};
struct RotateDown
{
    static constexpr unsigned get (unsigned i, unsigned n) { return (i + 1) % n; }
};
struct FirstElement
{
    static constexpr bool get (unsigned i, unsigned) { return i == 0; }
};
struct LastElement
{
    static constexpr bool get (unsigned i, unsigned n) { return i == n - 1; }
};

/** Applies `op` (a batch to a batch) to count values from `in` into `out`, a batch at a time;
    the last, partial batch goes through a zero-padded copy, so every value meets the same
    arithmetic wherever it sits. */
template <class Arch, class T, class Op>
inline void map (const T* in, int count, T* out, Op op) noexcept
{
    using Batch = xsimd::batch<T, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    int i = 0;
    for (; i + width <= count; i += width)
        op (Batch::load_unaligned (in + i)).store_unaligned (out + i);
    if (i < count)
    {
        alignas (64) T buffer[width] {};
        for (int j = 0; i + j < count; ++j)
            buffer[j] = in[i + j];
        op (Batch::load_unaligned (buffer)).store_unaligned (buffer);
        for (int j = 0; i + j < count; ++j)
            out[i + j] = buffer[j];
    }
}

/** Calls body (std::integral_constant<int, N>()) with N = lanes (1 … maxLanes): the kernels'
    passes keep N accumulators in registers, so N must be a constant. */
template <int maxLanes, class Body>
inline void withLanes (int lanes, Body&& body) noexcept
{
    if constexpr (maxLanes >= 1)
    {
        if (lanes == maxLanes)
            body (std::integral_constant<int, maxLanes>());
        else
            withLanes<maxLanes - 1> (lanes, body);
    }
}

/** Calls step (masked, t) for t = 0 … steps − 1 of a pipelined kernel: masked is
    std::true_type while the pipeline fills (before fullFrom) and empties (after fullTo),
    std::false_type in between, where every lane holds a sample of the stretch. */
template <class Step>
inline MURMELIO_INLINE_LAMBDA void runPipeline (int steps, int fullFrom, int fullTo, Step&& step) noexcept
{
    int t = 0;
    for (; t < steps && ! (t >= fullFrom && t <= fullTo); ++t)
        step (std::true_type(), t);
    for (; t < steps && t <= fullTo; ++t)
        step (std::false_type(), t);
    for (; t < steps; ++t)
        step (std::true_type(), t);
}

/** The smaller of a and b, and a where neither is smaller: std::min's answer. */
template <class T>
constexpr T smaller (T a, T b) noexcept
{
    return b < a ? b : a;
}

/** to[i] = from[i] for i = 0 … count − 1. */
template <class T>
inline void copy (const T* from, int count, T* to) noexcept
{
    for (int i = 0; i < count; ++i)
        to[i] = from[i];
}

/** to[i] = value for i = 0 … count − 1. */
template <class T>
inline void fill (T* to, int count, T value) noexcept
{
    for (int i = 0; i < count; ++i)
        to[i] = value;
}

} // namespace
} // namespace murmelio::simd
