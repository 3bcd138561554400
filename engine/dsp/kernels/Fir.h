#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

// The rate adapter's FIR sums: each output is the dot product of the coefficients with a
// stretch of the input, in double precision. The vector kernel runs over the coefficients a
// batch at a time and adds the lanes at the end.
namespace murmelio::simdkernels
{

inline void firSumsScalar (const double* coefficients, int taps, const double* input, int inputStride, int count,
                           float* out, int outStride) noexcept
{
    for (int o = 0; o < count; ++o)
    {
        const double* x = input + o * inputStride;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += coefficients[j] * x[j];
        out[o * outStride] = static_cast<float> (sum);
    }
}

template <class Arch>
void firSumsSimd (const double* coefficients, int taps, const double* input, int inputStride, int count, float* out,
                  int outStride) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    const int whole = taps / width * width;
    for (int o = 0; o < count; ++o)
    {
        const double* x = input + o * inputStride;
        Batch acc (0.0);
        for (int j = 0; j < whole; j += width)
            acc = xsimd::fma (Batch::load_unaligned (coefficients + j), Batch::load_unaligned (x + j), acc);
        double sum = xsimd::hadd (acc);
        for (int j = whole; j < taps; ++j)
            sum += coefficients[j] * x[j];
        out[o * outStride] = static_cast<float> (sum);
    }
}

} // namespace murmelio::simdkernels
