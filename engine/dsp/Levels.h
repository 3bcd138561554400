#pragma once

#include <cmath>

namespace murmelio
{

// Level conversions shared by the processor, the engine and the window.

/** 10^(dB/20); −100 dB or less is exactly silence, as a gain parameter at its bottom must be. */
float decibelsToGain (float decibels) noexcept;

/** 10^(dB/20) with no floor, for the engine's own gains and thresholds. */
inline float decibelsToGainUnfloored (float decibels) noexcept
{
    return std::pow (10.0f, decibels * 0.05f);
}

/** 20·log10(level); a level of 0, below −100 dB, or not a number reads as −100 dB. */
float gainToDecibels (float level) noexcept;

/** 10·log10 of a power plus 1e-14, so that silence reads as −140 dB rather than −∞. */
inline float powerToDecibels (float power) noexcept
{
    return 10.0f * std::log10 (power + 1e-14f);
}

} // namespace murmelio
