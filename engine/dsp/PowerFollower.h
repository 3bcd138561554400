#pragma once

#include <algorithm>
#include <cmath>

namespace murmelio
{

// One-pole followers of a signal's power and the level match between two of them. The two
// forms of the follower round differently, so each keeps the form its owner was tuned with.

/** P = x² + (P − x²)·c, with c a timeCoefficient. */
inline float followPower (float power, float x, float coefficient) noexcept
{
    const float x2 = x * x;
    return x2 + (power - x2) * coefficient;
}

/** P += (x² − P)·k, with k a smoothingStep. */
inline float smoothPower (float power, float x, float step) noexcept
{
    return power + (x * x - power) * step;
}

/** The gain that brings a signal of power `shapedPower` to `referencePower`: the square root of
    their ratio, each with 1e-12 added, limited to 0.25 … 4. */
inline float powerMatchGain (float referencePower, float shapedPower) noexcept
{
    return std::clamp (std::sqrt ((referencePower + 1e-12f) / (shapedPower + 1e-12f)), 0.25f, 4.0f);
}

} // namespace murmelio
