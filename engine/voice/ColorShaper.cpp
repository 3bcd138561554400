/*
 * Shapes the synthesizer's summed sample by colour. Above 0.5 it blends in a DC-blocked saturation
 * whose drive grows with colour, then scales it so its smoothed power matches the input's. At
 * every colour but exactly 0.5 it applies a gain read from the settings' colour curve, and above
 * 0.75 it mixes in noise. prepare sets the smoothing and the 15 Hz high-pass and must precede
 * processing.
 */
#include "engine/voice/ColorShaper.h"

#include "engine/dsp/ColorCurve.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/TimeConstants.h"
#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void ColorShaper::prepare (double sampleRate) noexcept
{
    powerCoefficient = smoothingStep (0.3, sampleRate);
    dcBlocker.makeFirstOrderHighPass (sampleRate, 15.0);
}

void ColorShaper::reset() noexcept
{
    inputPower = 0.0f;
    outputPower = 0.0f;
    dcBlocker.reset();
}

float ColorShaper::processSample (float x, float colour, const VoiceSettings& settings, XorshiftNoise& randomState) noexcept
{
    // At exactly 0.5 the sample returns untouched, without the curve gain or noise.
    if (colour == 0.5f)
        return x;

    float y = x;
    if (colour > 0.5f)
    {
        const float d = (colour - 0.5f) * 2.0f;
        const float u = 0.09f * x;
        const float drive = 30.0f * d;
        // Gains are recomputed only when the drive changes; colour 0.875 gives d 0.75 and drive
        // 22.5.
        if (drive != gainsDrive)
        {
            gainsDrive = drive;
            gains = saturationGains (drive);
        }
        const float v = saturateWithGains (u, gains, 70.0f);
        const float h = dcBlocker.processSample (v);
        const float w = (u + d * (h - u)) * 11.111111f;
        inputPower = smoothPower (inputPower, x, powerCoefficient);
        outputPower = smoothPower (outputPower, w, powerCoefficient);
        y = w * powerMatchGain (inputPower, outputPower);
    }
    else
    {
        // Below the midpoint both power followers restart from zero.
        inputPower = 0.0f;
        outputPower = 0.0f;
    }

    // A colour outside 0 … 1 or not a number must not read outside the curve; not a number reads as 0.
    const auto position = colorCurvePosition (colour >= 0.0f ? std::min (colour, 1.0f) : 0.0f);
    const float* curve = settings.colorCurve;
    const float low = curve[position.segment];
    const float high = curve[position.segment + 1];
    // Recomputed only when the colour or either neighbouring curve point changes.
    if (colour != curveColour || low != curveLow || high != curveHigh)
    {
        curveColour = colour;
        curveLow = low;
        curveHigh = high;
        curveGain = decibelsToGainUnfloored (colorCurveValue (curve, position));
    }
    y *= curveGain;

    // Colour 0.875 gives n 0.025: tone weight about 0.987, noise weight about 0.158, whose squares
    // sum to 1.
    const float n = std::max (colour - 0.75f, 0.0f) * 4.0f * 0.05f;
    if (n > 0.0f)
    {
        const float r = randomState.nextSample() * sqrtThree;
        y = y * std::sqrt (1.0f - n) + std::sqrt (n) * r;
    }
    return y;
}

} // namespace murmelio
