// The colour control on a sidechain carrier: saturation, power matching, the colour curve and
// a share of noise at the top of the range.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/ColorCurve.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void MurmelioProcessor::shapeSidechainColor (int numSamples)
{
    // Gains in dB at colour 0, 1/8 ... 1; fixed, whatever the program.
    static constexpr float sidechainColorCurve[colorCurvePoints] { 0.0f, 0.0f, 0.05f, 0.43f, 1.18f, 1.21f, 1.26f, 1.31f, 1.39f };

    if (! colorSidechainSmoother.isSmoothing() && colorSidechainSmoother.getTargetValue() <= 0.0f)
    {
        sidechainInputPower = sidechainShapedPower = sidechainNoisePower = 0.0f;
        sidechainDcFilter.reset();
        return;
    }

    // Drive, curve gain and the noise's share depend on the colour alone: recomputed only when it moves.
    float v = -1.0f, e = 0.0f, gCurve = 1.0f, a = 0.0f, toneShare = 1.0f;
    SaturationGains drive {};

    float* carrier = carrierBuffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = carrier[i];
        const float next = colorSidechainSmoother.getNextValue();
        if (next != v)
        {
            v = next;
            e = std::min (2.0f * v, 1.0f);
            drive = saturationGains (30.0f * e);
            gCurve = decibelsToGain (colorCurveValue (sidechainColorCurve, colorCurvePosition (v)));
            a = std::max (2.0f * v - 1.0f, 0.0f) * 0.05f;
            toneShare = std::sqrt (1.0f - a);
        }

        const float shaped = saturateWithGains (x, drive, 70.0f);
        const float h = sidechainDcFilter.processSample (0, shaped);
        const float m = x + e * (h - x);

        sidechainInputPower = smoothPower (sidechainInputPower, x, slowPowerCoefficient);
        sidechainShapedPower = smoothPower (sidechainShapedPower, m, slowPowerCoefficient);
        const float gMatch = powerMatchGain (sidechainInputPower, sidechainShapedPower);

        float y = m * gCurve * gMatch;

        if (a > 0.0f)
        {
            sidechainNoisePower = smoothPower (sidechainNoisePower, y, fastPowerCoefficient);
            const float r = noiseRandom.nextFloat();
            y = std::sqrt (sidechainNoisePower * a) * (2.0f * r - 1.0f) * sqrtThree + toneShare * y;
        }
        carrier[i] = y;
    }
}

} // namespace murmelio
