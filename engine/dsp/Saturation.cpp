/*
 * Computes the colour saturation curve: a polynomial adds even-order asymmetry, then a drive gain
 * feeds a scaled tanh whose output level falls as drive rises.
 */
#include "engine/dsp/Saturation.h"

#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

SaturationGains saturationGains (float driveDb) noexcept
{
    return { decibelsToGainUnfloored (driveDb), decibelsToGainUnfloored (-60.0f * std::tanh (driveDb * 0.01f) - 2.0f) };
}

float saturateWithGains (float x, SaturationGains gains, float amountPercent) noexcept
{
    float p = x;
    // Skipped at amount 0 so that a huge input cannot turn 0·inf into NaN.
    if (amountPercent != 0.0f)
    {
        const float bracket = ((((0.5f * x + 0.1f) * x + 1.4f) * x + 0.2f) * x + 3.1f) * x + 6.9f;
        p = x + (amountPercent * 0.01f) * (2.0f * x * x + x * x * x * bracket);
    }
    // The clamp keeps exp finite for any drive.
    const float u = std::clamp (gains.inputGain * p, -10.0f, 10.0f);
    const float e = std::exp (1.1f * u);
    // (e−1)/(e+1) is tanh(0.55·u); the constant ratio makes the result equal outputLevel when
    // 1.1·u = 1.
    return gains.outputLevel * (e - 1.0f) * 3.7182817f / ((e + 1.0f) * 1.7182817f);
}

float saturate (float x, float driveDb, float amountPercent) noexcept
{
    return saturateWithGains (x, saturationGains (driveDb), amountPercent);
}

} // namespace murmelio
