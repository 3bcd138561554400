#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Noise.h"
#include "engine/dsp/Saturation.h"

namespace murmelio
{

struct VoiceSettings;

// Colour of an internal carrier: saturation with a slow loudness match above the neutral
// middle, the profile's colour curve everywhere, white noise in the top quarter.
class ColorShaper
{
public:
    /** Designs the 15 Hz DC blocker and the 300 ms power smoothing; keeps all state. */
    void prepare (double sampleRate) noexcept;

    /** Clears both powers and the DC blocker's state. */
    void reset() noexcept;

    /** Colour 0 … 1, 0.5 passes the sample untouched. The noise advances `randomState`, which
        the owner shares with its own noise. */
    float processSample (float x, float colour, const VoiceSettings& settings, XorshiftNoise& randomState) noexcept;

    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float powerCoefficient = 0.0f;
    Biquad dcBlocker;

private:
    // The drive's gains and the curve gain change only with the colour (and the curve),
    // so they are recomputed only then.
    float gainsDrive = 0.0f;
    SaturationGains gains = saturationGains (0.0f);
    float curveColour = -1.0f;
    float curveLow = 0.0f;
    float curveHigh = 0.0f;
    float curveGain = 1.0f;
};

} // namespace murmelio
