#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

// The rate adapter's FIR sums over a contiguous input, in double precision, added to what the
// sums hold (so a polyphase filter adds its phases in turn). The vector kernel keeps a run of
// consecutive outputs in the lanes of a few registers and meets each tap once per run: a
// broadcast tap times the inputs that tap meets for those outputs, with no sum across lanes.
namespace murmelio::simdkernels
{
namespace
{

inline void firSumsScalar (const double* coefficients, int taps, const double* input, int count, double* sums) noexcept
{
    for (int o = 0; o < count; ++o)
    {
        const double* x = input + o;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += coefficients[j] * x[j];
        sums[o] += sum;
    }
}

template <class Arch>
void firSumsSimd (const double* coefficients, int taps, const double* input, int count, double* sums) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    int o = 0;
    for (; o + 4 * width <= count; o += 4 * width)
    {
        const double* x = input + o;
        Batch a0 (0.0), a1 (0.0), a2 (0.0), a3 (0.0);
        for (int j = 0; j < taps; ++j)
        {
            const Batch c (coefficients[j]);
            a0 = xsimd::fma (c, Batch::load_unaligned (x + j), a0);
            a1 = xsimd::fma (c, Batch::load_unaligned (x + j + width), a1);
            a2 = xsimd::fma (c, Batch::load_unaligned (x + j + 2 * width), a2);
            a3 = xsimd::fma (c, Batch::load_unaligned (x + j + 3 * width), a3);
        }
        (Batch::load_unaligned (sums + o) + a0).store_unaligned (sums + o);
        (Batch::load_unaligned (sums + o + width) + a1).store_unaligned (sums + o + width);
        (Batch::load_unaligned (sums + o + 2 * width) + a2).store_unaligned (sums + o + 2 * width);
        (Batch::load_unaligned (sums + o + 3 * width) + a3).store_unaligned (sums + o + 3 * width);
    }
    for (; o + width <= count; o += width)
    {
        const double* x = input + o;
        Batch a (0.0);
        for (int j = 0; j < taps; ++j)
            a = xsimd::fma (Batch (coefficients[j]), Batch::load_unaligned (x + j), a);
        (Batch::load_unaligned (sums + o) + a).store_unaligned (sums + o);
    }
    firSumsScalar (coefficients, taps, input + o, count - o, sums + o);
}

} // namespace
} // namespace murmelio::simdkernels
