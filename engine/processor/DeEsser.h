#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/kernels/LinearSystem.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace murmelio
{

// Tames sibilance: a Linkwitz–Riley crossover splits the signal, a fast peak follower
// watches a band-passed copy around the sibilance region, and the high band is turned
// down by 90 % of the follower's excess over the threshold, at most 16 dB. Up to two
// channels; further channels pass untouched.
class DeEsser
{
public:
    // Owner's settings between blocks, on the audio thread.
    bool enabled = false;
    float thresholdDb = -20.0f;

    // May be set from any thread; a change re-designs the filters at the next process.
    std::atomic<float> crossoverHz { 4500.0f };
    std::atomic<float> detectorHz { 6800.0f };

    /** Sizes the work buffers and designs the filters; clears every state. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Processes the first two channels in place. Longer buffers than the prepared
        maximum are processed in pieces. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Re-designs crossover and detector when either frequency differs from the last
        design, keeping the filter states. Allocation-free. */
    void updateFilters() noexcept;

    /** Band-pass at min(0.45·rate, frequency), Q 2, normalisation still to be applied
        (b0, b1, b2, a0, a1, a2). */
    static std::array<float, 6> makeDetectorCoefficients (double sampleRate, float frequency) noexcept;

private:
    // The crossover: the framework's fourth-order Linkwitz–Riley pair (juce::dsp::LinkwitzRileyFilter,
    // low-pass and high-pass) in its topology-preserving form, of the framework's design.
    // Both halves start with a section of the same design on the same input, so they share it:
    // the results are those of two separate filters. Per channel: the shared section's two
    // states, then the low half's second section's, then the high half's. It runs a stretch of
    // samples at once (`system`), in those same states, so a new design keeps them.
    struct Crossover
    {
        float g = 0.0f, r2 = 0.0f, h = 0.0f;
        float state[2][LinearSystem::maxStates] {};
        LinearSystem system;

        void design (double sampleRate, float cutoff) noexcept;
        void reset() noexcept;
    };

    void processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int numSamples) noexcept;
    void clearStates() noexcept;

    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> thresholdSmoother { 40.0f };
    float envelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float designedCrossoverHz = -1.0f;
    float designedDetectorHz = -1.0f;
    juce::AudioBuffer<float> lowBand { 2, 0 };
    juce::AudioBuffer<float> highBand { 2, 0 };
    juce::AudioBuffer<float> detectorBand { 2, 0 }; // channel 0: the envelope, channel 1: the threshold
    Crossover crossover;
    // Per channel c, sections 2c and 2c + 1 are two identical band-pass sections in cascade
    // (the framework's IIR filter, transposed direct form II, has the arithmetic of Biquad).
    std::array<Biquad, 4> detectorFilters;
    // Both sections of a channel as one system of their four states (s1, s2 of each).
    LinearSystem detectorSystem;
};

} // namespace murmelio
