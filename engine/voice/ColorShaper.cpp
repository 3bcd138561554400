#include "engine/voice/ColorShaper.h"

#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void ColorShaper::prepare (double sampleRate) noexcept
{
    powerCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));
    dcBlocker.makeFirstOrderHighPass (sampleRate, 15.0);
}

void ColorShaper::reset() noexcept
{
    inputPower = 0.0f;
    outputPower = 0.0f;
    dcBlocker.reset();
}

float ColorShaper::processSample (float x, float colour, const VoiceSettings& settings, std::uint32_t& randomState) noexcept
{
    if (colour == 0.5f)
        return x;

    float y = x;
    if (colour > 0.5f)
    {
        const float d = (colour - 0.5f) * 2.0f;
        const float u = 0.09f * x;
        const float drive = 30.0f * d;
        if (drive != gainsDrive)
        {
            gainsDrive = drive;
            gains = saturationGains (drive);
        }
        const float v = saturateWithGains (u, gains, 70.0f);
        const float h = dcBlocker.processSample (v);
        const float w = (u + d * (h - u)) * 11.111111f;
        inputPower += (x * x - inputPower) * powerCoefficient;
        outputPower += (w * w - outputPower) * powerCoefficient;
        const float g = std::clamp (std::sqrt ((inputPower + 1e-12f) / (outputPower + 1e-12f)), 0.25f, 4.0f);
        y = w * g;
    }
    else
    {
        inputPower = 0.0f;
        outputPower = 0.0f;
    }

    // A colour that is not a number reads as 0 rather than indexing outside the curve.
    const float c8 = 8.0f * (colour >= 0.0f ? std::min (colour, 1.0f) : 0.0f);
    const int i = std::min (static_cast<int> (c8), 7);
    const float* curve = settings.colorCurve;
    if (colour != curveColour || curve[i] != curveLow || curve[i + 1] != curveHigh)
    {
        curveColour = colour;
        curveLow = curve[i];
        curveHigh = curve[i + 1];
        const float db = curveLow + (curveHigh - curveLow) * (c8 - static_cast<float> (i));
        curveGain = std::pow (10.0f, db * 0.05f);
    }
    y *= curveGain;

    const float n = std::max (colour - 0.75f, 0.0f) * 4.0f * 0.05f;
    if (n > 0.0f)
    {
        randomState ^= randomState << 13;
        randomState ^= randomState >> 17;
        randomState ^= randomState << 5;
        const float r = static_cast<float> (static_cast<std::int32_t> (randomState)) * 4.656613e-10f * 1.732f;
        y = y * std::sqrt (1.0f - n) + std::sqrt (n) * r;
    }
    return y;
}

} // namespace murmelio
