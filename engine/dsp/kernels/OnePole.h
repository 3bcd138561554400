#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

#include <cstdint>

// A one-pole low-pass over a stretch, y = c·y + (1 − c)·u: the power followers (u = x²). The
// plain version runs the recursion sample by sample, in the followers' form u + (y − u)·c. The
// vector version lets each batch of samples start from the last value of the batch before:
// within the batch a scan in steps of 1, 2, 4 … elements adds each element's share to those
// after it (weighted by powers of c), and the value carried in enters every element with
// c^(i+1). The chain from batch to batch is one broadcast and one multiply-add, where the
// plain loop has a subtraction, a multiplication and an addition per sample; the two agree to
// rounding (each value is a sum of positive terms for a power, so a few units in the last place).
namespace murmelio::simdkernels
{
namespace
{

inline void onePoleScalar (const float* input, int count, float coefficient, float& state, float* out) noexcept
{
    float y = state;
    for (int i = 0; i < count; ++i)
    {
        y = input[i] + (y - input[i]) * coefficient;
        out[i] = y;
    }
    state = y;
}

namespace onepole
{
template <unsigned k>
struct ShiftUp // element i takes element i − k (the lower ones are masked off)
{
    static constexpr unsigned get (unsigned i, unsigned) { return i >= k ? i - k : 0u; }
};
template <unsigned k>
struct FromElement
{
    static constexpr bool get (unsigned i, unsigned) { return i >= k; }
};
struct Last
{
    static constexpr unsigned get (unsigned, unsigned n) { return n - 1; }
};
} // namespace onepole

template <class Arch>
void onePoleSimd (const float* input, int count, float coefficient, float& state, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Index = xsimd::batch<std::uint32_t, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    static_assert (width <= 16);

    // c^(i+1) for the value carried in, and c^(2^k) for the scan's steps, in double precision.
    alignas (64) float carried[width];
    float stepPower[5] {};
    double power = coefficient;
    for (int i = 0; i < width; ++i)
    {
        carried[i] = static_cast<float> (power);
        power *= coefficient;
    }
    power = coefficient;
    for (auto& p : stepPower)
    {
        p = static_cast<float> (power);
        power *= power;
    }
    const Batch carry = Batch::load_aligned (carried);
    const Batch share (1.0f - coefficient);
    const Batch zero (0.0f);

    const auto scanStep = [&] (Batch y, auto shift) MURMELIO_INLINE_LAMBDA
    {
        constexpr unsigned k = decltype (shift)::value;
        const Batch lower = xsimd::select (xsimd::make_batch_bool_constant<Batch, onepole::FromElement<k>>(),
                                           xsimd::swizzle (y, xsimd::make_batch_constant<Index, onepole::ShiftUp<k>>()), zero);
        return y + Batch (stepPower[k == 1 ? 0 : (k == 2 ? 1 : (k == 4 ? 2 : 3))]) * lower;
    };

    Batch last (state);
    int i = 0;
    for (; i + width <= count; i += width)
    {
        Batch y = share * Batch::load_unaligned (input + i);
        y = scanStep (y, std::integral_constant<unsigned, 1>());
        if constexpr (width > 2)
            y = scanStep (y, std::integral_constant<unsigned, 2>());
        if constexpr (width > 4)
            y = scanStep (y, std::integral_constant<unsigned, 4>());
        if constexpr (width > 8)
            y = scanStep (y, std::integral_constant<unsigned, 8>());
        y = xsimd::fma (carry, last, y);
        y.store_unaligned (out + i);
        last = xsimd::swizzle (y, xsimd::make_batch_constant<Index, onepole::Last>());
    }

    alignas (64) float lastValue[width];
    last.store_aligned (lastValue);
    float rest = lastValue[0];
    onePoleScalar (input + i, count - i, coefficient, rest, out + i);
    state = rest;
}

} // namespace
} // namespace murmelio::simdkernels
