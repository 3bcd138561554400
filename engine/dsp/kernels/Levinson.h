#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

#include <algorithm>

// The Levinson-Durbin recursion of the vocoder's analysis, as a plain loop and as a vector
// kernel. Each step of the recursion needs the one before, so the vector kernel shortens the
// steps: the predictor is kept forward and reversed, so its dot product with the lags and its
// update both run over contiguous elements. It adds in another order than the plain loop.
namespace murmelio::simdkernels
{

constexpr int levinsonMaxOrder = 64;
constexpr double reflectionLimit = 0.995;

inline double levinsonDurbinScalar (const double* r, int order, float* reflection) noexcept
{
    // The dot product of each step runs in four independent sums, so its additions overlap
    // rather than wait for one another, and the update changes a[j] and a[m − j] together in
    // place, which needs no copy of the predictor.
    double a[levinsonMaxOrder + 1] = { 1.0 };
    double error = r[0];
    for (int m = 1; m <= order; ++m)
    {
        double sums[4] = { r[m], 0.0, 0.0, 0.0 };
        int j = 1;
        for (; j + 3 < m; j += 4)
            for (int l = 0; l < 4; ++l)
                sums[l] += a[j + l] * r[m - j - l];
        for (; j < m; ++j)
            sums[0] += a[j] * r[m - j];
        const double acc = (sums[0] + sums[1]) + (sums[2] + sums[3]);

        const double k = std::clamp (-acc / error, -reflectionLimit, reflectionLimit);
        for (int low = 1, high = m - 1; low <= high; ++low, --high)
        {
            const double aLow = a[low];
            const double aHigh = a[high];
            a[low] = aLow + k * aHigh;
            if (low != high)
                a[high] = aHigh + k * aLow;
        }
        a[m] = k;
        error *= 1.0 - k * k;
        reflection[m] = static_cast<float> (k);
    }
    return error;
}

template <class Arch>
double levinsonDurbinSimd (const double* r, int order, float* reflection) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int top = levinsonMaxOrder;
    // a[j] forward; back[top − j] = a[j] and lags[top − i] = r[i] reversed, so a[m − j] and
    // r[m − j] lie at top − m + j, rising with j. The batches run past m − 1, over a's zeros
    // (a[m] is set after each step) and the zeros past top.
    double a[top + 2 * width] = { 1.0 };
    double back[top + 2 * width] = {};
    double lags[top + 2 * width] = {};
    back[top] = 1.0;
    for (int i = 0; i <= order; ++i)
        lags[top - i] = r[i];

    double error = r[0];
    for (int m = 1; m <= order; ++m)
    {
        const int offset = top - m;
        Batch sum (0.0);
        for (int j = 1; j < m; j += width)
            sum = xsimd::fma (Batch::load_unaligned (a + j), Batch::load_unaligned (lags + offset + j), sum);
        const double acc = r[m] + xsimd::hadd (sum);

        const double k = std::clamp (-acc / error, -reflectionLimit, reflectionLimit);
        // a[j] + k·a[m − j] and, at the mirrored place, a[m − j] + k·a[j]: the same pairs.
        const Batch kk (k);
        for (int j = 1; j < m; j += width)
        {
            const Batch x = Batch::load_unaligned (a + j);
            const Batch y = Batch::load_unaligned (back + offset + j);
            xsimd::fma (kk, y, x).store_unaligned (a + j);
            xsimd::fma (kk, x, y).store_unaligned (back + offset + j);
        }
        a[m] = k;
        back[offset] = k;
        error *= 1.0 - k * k;
        reflection[m] = static_cast<float> (k);
    }
    return error;
}

} // namespace murmelio::simdkernels
