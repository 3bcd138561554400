/*
 * Turns a magnitude spectrum into the mouth's per-tick state: each log-spaced band's loudest bin
 * sets a 0…1 target that a fast level follows and a slow level trails, and the fast levels' mean
 * (the loudness) together with an eased activity sets the opening. Callers keep all of this state
 * between ticks and run updateMouthBands before updateOpenness, which takes that loudness.
 */
#include "editor/display/MouthAnalysis.h"

#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
// A one-tick step toward a target, faster when rising than when falling.
void follow (float& value, float target, float rise, float fall) noexcept
{
    // Moves a share of the gap each tick: from 0 toward 1 with rise 0.6 the value becomes 0.6,
    // then 0.84.
    value += (target - value) * (target > value ? rise : fall);
}
} // namespace

double mouthBandEdge (int j) noexcept
{
    // Geometric spacing: edge 0 is 70 Hz, edge 32 is 12 kHz, and edge 16 is about 916 Hz.
    return 70.0 * std::pow (171.42857142857142, j * 0.03125); // 12000 / 70
}

BinRange mouthBandBins (int band, double sampleRate) noexcept
{
    constexpr int lastBin = mouthSpectrumSize / 2 - 1;
    BinRange bins;
    // The first bin is at least 1, so the DC bin is never read; at 48 kHz band 0 starts at bin 2.
    bins.first = std::clamp (static_cast<int> (mouthBandEdge (band) / sampleRate * mouthSpectrumSize), 1, lastBin);
    bins.end = static_cast<int> (mouthBandEdge (band + 1) / sampleRate * mouthSpectrumSize) + 1;
    // Each band gets at least one bin and never reads past bin 1023; at 48 kHz band 0 reads bins 2
    // and 3.
    bins.end = bins.end < bins.first + 1 ? bins.first + 1 : std::min (bins.end, lastBin + 1);
    return bins;
}

float updateMouthBands (const float* magnitudes, double sampleRate, bool on,
                        MouthBands& fastBands, MouthBands& slowBands) noexcept
{
    float loudness = 0.0f;
    for (int j = 0; j < mouthBandCount; ++j)
    {
        const auto bins = mouthBandBins (j, sampleRate);
        float peak = 0.0f;
        for (int k = bins.first; k < bins.end; ++k)
            peak = magnitudes[k] > peak ? magnitudes[k] : peak;

        float target = 0.0f;
        if (on)
        {
            // Tilted by +3 dB per octave about 300 Hz: 0 stands for −66 dB, 1 for −6 dB.
            const float tilt = static_cast<float> (std::log2 (mouthBandEdge (j) / 300.0)) * 3.0f;
            const float t = (tilt + gainToDecibels (peak * 0.001953125f) + 66.0f) / 60.0f;
            target = t < 0.0f ? 0.0f : std::min (1.0f, t);
        }

        auto& fast = fastBands[static_cast<size_t> (j)];
        auto& slow = slowBands[static_cast<size_t> (j)];
        follow (fast, target, 0.6f, 0.12f);
        loudness += fast * 0.03125f;
        // The slow level closes 5 % of its gap to the just-updated fast level each tick.
        slow += (fast - slow) * 0.05f;
    }
    return loudness;
}

void updateActivity (float& activity, bool on, bool voiceActive) noexcept
{
    const float a = on && voiceActive ? 1.0f : 0.0f;
    activity += (a - activity) * 0.1f;
}

void updateOpenness (float& openness, float activity, float loudness) noexcept
{
    // A loudness of 0.15 or less keeps the mouth shut and 0.6 opens it fully; 0.375 gives half.
    const float g = std::clamp ((loudness - 0.15f) / 0.45f, 0.0f, 1.0f);
    follow (openness, activity * g, 0.5f, 0.15f);
}

double mouthSilenceAfter (double sampleRate, int maximumBlock) noexcept
{
    const double blocks = sampleRate > 0.0 ? 2.0 * maximumBlock / sampleRate : 0.0;
    return std::max (0.25, blocks);
}

} // namespace murmelio
