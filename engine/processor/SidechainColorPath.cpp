// The colour control on a sidechain carrier: saturation, power matching, the colour curve and
// a share of noise at the top of the range.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void MurmelioProcessor::shapeSidechainColor (int numSamples)
{
    // Gains in dB at colour 0, 1/8 ... 1; fixed, whatever the program.
    static constexpr float sidechainColorCurve[9] { 0.0f, 0.0f, 0.05f, 0.43f, 1.18f, 1.21f, 1.26f, 1.31f, 1.39f };

    if (! colorSidechainSmoother.isSmoothing() && colorSidechainSmoother.getTargetValue() <= 0.0f)
    {
        sidechainInputPower = sidechainShapedPower = sidechainNoisePower = 0.0f;
        sidechainDcFilter.reset();
        return;
    }

    // Drive and curve gain depend on the colour alone: recomputed only when it moves.
    float v = -1.0f, e = 0.0f, gCurve = 1.0f;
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
            const float c8 = 8.0f * v;
            const int index = std::min (static_cast<int> (c8), 7);
            const float curveDb = sidechainColorCurve[index]
                                + (sidechainColorCurve[index + 1] - sidechainColorCurve[index]) * (c8 - static_cast<float> (index));
            gCurve = decibelsToGain (curveDb);
        }

        const float shaped = saturateWithGains (x, drive, 70.0f);
        const float h = sidechainDcFilter.processSample (0, shaped);
        const float m = x + e * (h - x);

        sidechainInputPower += (x * x - sidechainInputPower) * slowPowerCoefficient;
        sidechainShapedPower += (m * m - sidechainShapedPower) * slowPowerCoefficient;
        const float gMatch = juce::jlimit (0.25f, 4.0f, std::sqrt ((sidechainInputPower + 1e-12f) / (sidechainShapedPower + 1e-12f)));

        float y = m * gCurve * gMatch;

        const float a = std::max (2.0f * v - 1.0f, 0.0f) * 0.05f;
        if (a > 0.0f)
        {
            sidechainNoisePower += (y * y - sidechainNoisePower) * fastPowerCoefficient;
            const float r = noiseRandom.nextFloat();
            y = std::sqrt (sidechainNoisePower * a) * (2.0f * r - 1.0f) * 1.732f + std::sqrt (1.0f - a) * y;
        }
        carrier[i] = y;
    }
}

} // namespace murmelio
