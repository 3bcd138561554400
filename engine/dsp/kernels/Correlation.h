#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

// The correlation sums of the vocoder's analysis and the pitch detector's difference function,
// each as a plain loop and as a vector kernel. The vector kernels keep a pass of lags in
// registers, one accumulator per lag, and run each over the frame a batch of samples at a
// time; they add in another order than the plain loops, so the sums differ in rounding.
namespace murmelio::simdkernels
{
namespace
{

inline void autocorrelateScalar (const double* frame, int n, int maxLag, double* out) noexcept
{
    for (int k = 0; k <= maxLag; ++k)
    {
        double sum = 0.0;
        for (int m = 0; m < n; ++m)
            sum += frame[m] * frame[m - k];
        out[k] = sum;
    }
}

template <class Arch>
void autocorrelateSimd (const double* frame, int n, int maxLag, double* out) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int maxPass = 13; // 5 passes cover the 65 lags of order 64
    const int end = (n + width - 1) / width * width;
    const int lags = maxLag + 1;
    const int passes = (lags + maxPass - 1) / maxPass;
    const int perPass = (lags + passes - 1) / passes;
    for (int first = 0; first < lags; first += perPass)
    {
        const int count = lags - first < perPass ? lags - first : perPass;
        simd::withLanes<maxPass> (count, [&] (auto lanes)
        {
            constexpr int pass = decltype (lanes)::value;
            Batch acc[pass];
            for (auto& a : acc)
                a = Batch (0.0);
            // Terms with m < k read the zeros before the frame.
            for (int m = 0; m < end; m += width)
            {
                const Batch x = Batch::load_unaligned (frame + m);
                for (int j = 0; j < pass; ++j)
                    acc[j] = xsimd::fma (x, Batch::load_unaligned (frame + m - first - j), acc[j]);
            }
            for (int j = 0; j < pass; ++j)
                out[first + j] = xsimd::hadd (acc[j]);
        });
    }
}

inline void squaredDifferencesScalar (const float* window, int length, int maxLag, float* out) noexcept
{
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;
        for (int k = 0; k < length; ++k)
        {
            const float d = window[k] - window[k - tau];
            sum += d * d;
        }
        out[tau - 1] = sum;
    }
}

template <class Arch>
void squaredDifferencesSimd (const float* window, int length, int maxLag, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int maxPass = 12;
    const int whole = length / width * width;
    for (int first = 1; first <= maxLag; first += maxPass)
    {
        const int count = maxLag + 1 - first < maxPass ? maxLag + 1 - first : maxPass;
        simd::withLanes<maxPass> (count, [&] (auto lanes)
        {
            constexpr int pass = decltype (lanes)::value;
            Batch acc[pass];
            for (auto& a : acc)
                a = Batch (0.0f);
            for (int k = 0; k < whole; k += width)
            {
                const Batch x = Batch::load_unaligned (window + k);
                for (int j = 0; j < pass; ++j)
                {
                    const Batch d = x - Batch::load_unaligned (window + k - first - j);
                    acc[j] = xsimd::fma (d, d, acc[j]);
                }
            }
            for (int j = 0; j < pass; ++j)
            {
                float sum = xsimd::hadd (acc[j]);
                for (int k = whole; k < length; ++k)
                {
                    const float d = window[k] - window[k - first - j];
                    sum += d * d;
                }
                out[first - 1 + j] = sum;
            }
        });
    }
}

} // namespace
} // namespace murmelio::simdkernels
