#include "engine/dsp/LinearPrediction.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
constexpr int maxOrder = 64;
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
    return kernels().levinsonDurbin (r, order, reflection);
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
