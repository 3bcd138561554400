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
    // Schur's form of the recursion: rather than the predictor a, it carries the correlations
    // of its forward and backward prediction errors with the frame, which give each step's sum
    // as an entry, so there is no dot product in the chain from step to step. After step m,
    // forward[j] = Σ a[i]·r[j + m − i] and backward[j] = Σ a[m − i]·r[j + m − i] (i = 0 … m);
    // a step with any k, the limited one included, updates them as it would update a.
    double forward[maxOrder + 2];
    double backward[maxOrder + 2];
    std::copy (r, r + order + 1, forward);
    std::copy (r, r + order + 1, backward);
    forward[order + 1] = 0.0;
    double error = r[0];
    double acc = order >= 1 ? r[1] : 0.0;
    for (int m = 1; m <= order; ++m)
    {
        const double k = std::clamp (-acc / error, -reflectionLimit, reflectionLimit);
        // The next step's sum first, so the chain does not wait for the whole update.
        acc = forward[2] + k * backward[1];
        for (int j = 1; j <= order - m; ++j)
        {
            const double f = forward[j + 1];
            const double b = backward[j];
            forward[j] = f + k * b;
            backward[j] = b + k * f;
        }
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
