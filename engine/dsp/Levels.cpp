/*
 * Converts between decibels and linear gain, with a −100 dB floor in each direction.
 */
#include "engine/dsp/Levels.h"

namespace murmelio
{

float decibelsToGain (float decibels) noexcept
{
    // The negated test also sends NaN to silence.
    if (! (decibels > -100.0f))
        return 0.0f;
    return decibelsToGainUnfloored (decibels);
}

float gainToDecibels (float level) noexcept
{
    if (! (level > 0.0f))
        return -100.0f;
    const float db = 20.0f * std::log10 (level);
    return db < -100.0f ? -100.0f : db;
}

} // namespace murmelio
