#pragma once

#include <cmath>

namespace murmelio
{

// Host samples beyond +60 dBFS, or not finite, are faults of the host: they are limited (not a
// number and infinity become silence), so that nothing downstream can make Inf or NaN of them.
inline constexpr float maxInputMagnitude = 1000.0f;

inline float sanitise (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return x < -maxInputMagnitude ? -maxInputMagnitude : (x > maxInputMagnitude ? maxInputMagnitude : x);
}

inline void sanitise (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = sanitise (samples[i]);
}

} // namespace murmelio
