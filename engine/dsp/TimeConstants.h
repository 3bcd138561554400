#pragma once

#include <cmath>

namespace murmelio
{

// One-pole smoothers and followers with time constant τ at rate fs. The coefficients are worked
// out in double precision and stored as float.

/** c = exp(−1/(τ·fs)), for y = x + (y − x)·c. */
inline float timeCoefficient (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (seconds * sampleRate)));
}

/** 1 − exp(−1/(τ·fs)), the step share for y += (x − y)·k. */
inline float smoothingStep (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

} // namespace murmelio
