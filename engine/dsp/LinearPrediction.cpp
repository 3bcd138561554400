#include "engine/dsp/LinearPrediction.h"

#include "engine/dsp/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
constexpr int maxOrder = 64;
constexpr double reflectionLimit = 0.995;
} // namespace

void makeAnalysisWindow (float* window, int length, float riseFraction) noexcept
{
    const int rise = std::clamp (static_cast<int> (static_cast<float> (length) * riseFraction), 1, length - 1);
    const int fall = length - rise;
    for (int i = 0; i < rise; ++i)
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos ((i + 0.5) * pi / rise));
    for (int j = 0; j < fall; ++j)
        window[rise + j] = static_cast<float> (std::cos ((j + 0.5) * (pi / 2.0) / fall));
}

void makeLagWindow (double* lagWindow, int maxLag, double bandwidthHz, double sampleRate) noexcept
{
    lagWindow[0] = 1.001;
    for (int k = 1; k <= maxLag; ++k)
    {
        const double w = 2.0 * pi * bandwidthHz * k / sampleRate;
        lagWindow[k] = std::exp (-0.5 * w * w);
    }
}

double levinsonDurbin (const double* r, int order, float* reflection) noexcept
{
    // The dot product of each step runs in four independent sums, so its additions overlap
    // rather than wait for one another, and the update changes a[j] and a[m − j] together in
    // place, which needs no copy of the predictor.
    double a[maxOrder + 1] = { 1.0 };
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

void reflectionToDirectForm (const float* reflection, int order, double* a) noexcept
{
    double previous[maxOrder + 1];
    a[0] = 1.0;
    for (int i = 1; i <= order; ++i)
    {
        std::copy (a, a + i, previous);
        const double k = reflection[i];
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
    }
}

} // namespace murmelio
