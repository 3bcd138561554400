#pragma once

#include <array>

namespace murmelio
{

// What the mouth display measures in the output: 32 logarithmic bands from 70 Hz to
// 12 kHz, read from a 2048-point magnitude spectrum, and the per-tick laws (16 ms) that
// turn them into slowly moving band levels, an activity and an opening. Plain C++.

constexpr int mouthBandCount = 32;
constexpr int mouthSpectrumSize = 2048;
constexpr int mouthTickMs = 16;

using MouthBands = std::array<float, mouthBandCount>;

/** Edge j in Hz, 0 … 32: band j spans edge j to edge j + 1 (70 Hz to 12 kHz in all). */
double mouthBandEdge (int j) noexcept;

/** The spectrum bins a band reads at a sample rate: first … end − 1. */
struct BinRange
{
    int first = 0;
    int end = 0;
};

BinRange mouthBandBins (int band, double sampleRate) noexcept;

/** One tick of the band levels from a magnitude spectrum (bin k in magnitudes[k], k below
    1024). Returns the mean of the new fast levels: the mouth's loudness. */
float updateMouthBands (const float* magnitudes, double sampleRate, bool on,
                        MouthBands& fastBands, MouthBands& slowBands) noexcept;

/** One tick of the smoothed activity: toward 1 while on and the voice gate is open, else 0. */
void updateActivity (float& activity, bool on, bool voiceActive) noexcept;

/** One tick of the opening from the activity and the loudness: opens fast, closes slowly. */
void updateOpenness (float& openness, float activity, float loudness) noexcept;

/** How long, in seconds, the display goes without new samples before it takes the output for
    silent (a host that stops calling the plug-in sends nothing at all): a quarter second, or
    two of the host's largest blocks when they last longer, so that a host with long blocks
    does not make the mouth flicker between them. A rate of 0 (unprepared) gives the quarter. */
double mouthSilenceAfter (double sampleRate, int maximumBlock) noexcept;

} // namespace murmelio
