#include "engine/processor/DeEsser.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void DeEsser::prepare (double newSampleRate, int maximumBlockSize)
{
    // A rate of zero or less would give no usable filter design; fall back to the default.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;

    // At least one sample, so that process can always work through a buffer in pieces.
    const int blockSize = std::max (maximumBlockSize, 1);

    for (auto* band : { &lowBand, &highBand })
        if (band->getNumChannels() != 2 || band->getNumSamples() != blockSize)
            band->setSize (2, blockSize);
    if (detectorBand.getNumChannels() != 4 || detectorBand.getNumSamples() != blockSize)
        detectorBand.setSize (4, blockSize);

    crossover.reset();
    for (auto& filter : detectorFilters)
        filter.reset();

    designedCrossoverHz = -1.0f;
    designedDetectorHz = -1.0f;
    updateFilters();

    attackCoefficient = std::exp (-1.0f / ((float) sampleRate * 0.0001f));
    releaseCoefficient = std::exp (-1.0f / ((float) sampleRate * 0.03f));
    envelope = 0.0f;

    thresholdSmoother.reset ((int) std::floor (0.03 * sampleRate));
    thresholdSmoother.setCurrentAndTargetValue (enabled ? thresholdDb : 40.0f);
}

std::array<float, 6> DeEsser::makeDetectorCoefficients (double rate, float frequency) noexcept
{
    const float limit = 0.45f * (float) rate;
    return juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (rate, std::min (limit, frequency), 2.0f);
}

void DeEsser::updateFilters() noexcept
{
    const float crossoverFrequency = crossoverHz.load();
    const float detector = detectorHz.load();

    if (crossoverFrequency == designedCrossoverHz && detector == designedDetectorHz)
        return;

    designedCrossoverHz = crossoverFrequency;
    designedDetectorHz = detector;

    crossover.design (sampleRate, std::min (0.45f * (float) sampleRate, crossoverFrequency));

    // Normalised by a0 as the framework's coefficients are (a band-pass has a0 = 1).
    const auto c = makeDetectorCoefficients (sampleRate, detector);
    const float a0Inverse = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
    for (auto& filter : detectorFilters)
    {
        filter.b0 = c[0] * a0Inverse;
        filter.b1 = c[1] * a0Inverse;
        filter.b2 = c[2] * a0Inverse;
        filter.a1 = c[4] * a0Inverse;
        filter.a2 = c[5] * a0Inverse;
    }
}

void DeEsser::Crossover::design (double rate, float cutoff) noexcept
{
    // As the framework designs its Linkwitz–Riley filter.
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    r2 = (float) std::sqrt (2.0);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));
}

void DeEsser::Crossover::reset() noexcept
{
    for (auto& channel : state)
        for (auto& s : channel)
            s = 0.0f;
}

void DeEsser::Crossover::process (int channel, const float* x, float* low, float* high, int count) noexcept
{
    // The states in registers for the stretch, so no store waits on the outputs.
    float s[6];
    std::copy (state[channel], state[channel] + 6, s);
    const float g0 = g, r = r2 + g, h0 = h;
    const auto section = [g0, r, h0] (float in, float& s1, float& s2, float& yH, float& yL)
    {
        yH = (in - r * s1 - s2) * h0;
        const float yB = g0 * yH + s1;
        s1 = g0 * yH + yB;
        yL = g0 * yB + s2;
        s2 = g0 * yB + yL;
    };
    for (int i = 0; i < count; ++i)
    {
        float yH = 0.0f, yL = 0.0f, lowHigh = 0.0f, highLow = 0.0f;
        section (x[i], s[0], s[1], yH, yL);
        section (yL, s[2], s[3], lowHigh, low[i]);
        section (yH, s[4], s[5], high[i], highLow);
    }
    std::copy (s, s + 6, state[channel]);
}

void DeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    updateFilters();
    thresholdSmoother.setTargetValue (enabled ? thresholdDb : 40.0f);

    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    const int capacity = lowBand.getNumSamples();

    if (channels == 0 || capacity == 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, channels, start, std::min (capacity, numSamples - start));
}

void DeEsser::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int numSamples) noexcept
{
    // The bands, the detector and its peak follower, sample by sample.
    float* const envelopes = detectorBand.getWritePointer (0);
    float* const thresholds = detectorBand.getWritePointer (1);
    // Each channel's filters over the stretch, with their states in registers; then the peak
    // of the channels' detector outputs, sample by sample.
    float* const magnitudes[2] = { detectorBand.getWritePointer (2), detectorBand.getWritePointer (3) };
    for (int k = 0; k < channels; ++k)
    {
        const float* const x = buffer.getReadPointer (k, start);
        crossover.process (k, x, lowBand.getWritePointer (k), highBand.getWritePointer (k), numSamples);
        Biquad first = detectorFilters[(size_t) (2 * k)], second = detectorFilters[(size_t) (2 * k + 1)];
        float* const d = magnitudes[k];
        for (int i = 0; i < numSamples; ++i)
            d[i] = std::abs (second.processSample (first.processSample (x[i])));
        detectorFilters[(size_t) (2 * k)] = first;
        detectorFilters[(size_t) (2 * k + 1)] = second;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int k = 0; k < channels; ++k)
            peak = std::max (peak, magnitudes[k][i]);
        envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);
        envelopes[i] = envelope;
        thresholds[i] = thresholdSmoother.getNextValue();
    }

    // The reduction, 90 % of the level's excess over the threshold, at most 16 dB. The level
    // exceeds the threshold exactly where the envelope exceeds the threshold's amplitude, so the
    // logarithm and the power are taken only for a stretch that has such samples.
    const auto& k = kernels();
    bool reduces = false;
    {
        float limits[64];
        for (int begin = 0; begin < numSamples && ! reduces; begin += 64)
        {
            const int n = std::min (64, numSamples - begin);
            k.decibelsToGain (thresholds + begin, n, limits);
            for (int i = 0; i < n; ++i)
                reduces = reduces || envelopes[begin + i] > limits[i];
        }
    }

    if (reduces)
    {
        for (int begin = 0; begin < numSamples; begin += 64)
        {
            const int n = std::min (64, numSamples - begin);
            float levels[64], gains[64];
            for (int i = 0; i < n; ++i)
                levels[i] = std::max (envelopes[begin + i], 0.0f);
            k.amplitudeToDecibels (levels, n, levels);
            for (int i = 0; i < n; ++i)
            {
                const float level = envelopes[begin + i] > 0.0f ? std::max (levels[i], -100.0f) : -100.0f;
                gains[i] = juce::jlimit (-16.0f, 0.0f, (thresholds[begin + i] - level) * 0.9f);
            }
            k.decibelsToGain (gains, n, gains);
            for (int i = 0; i < n; ++i)
                if (! (envelopes[begin + i] > 0.0f) || thresholds[begin + i] >= std::max (levels[i], -100.0f))
                    gains[i] = 1.0f; // no reduction: the band passes as it is
            for (int c = 0; c < channels; ++c)
            {
                float* high = highBand.getWritePointer (c) + begin;
                for (int i = 0; i < n; ++i)
                    high[i] *= gains[i];
            }
        }
    }

    bool finite = std::isfinite (envelope);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c, start);
        const auto* low = lowBand.getReadPointer (c);
        const auto* high = highBand.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
            out[i] = low[i] + high[i];

        finite = finite && std::isfinite (out[numSamples - 1]);
    }

    // A non-finite input would otherwise stay in the recursive states for good.
    if (! finite)
        clearStates();
}

void DeEsser::clearStates() noexcept
{
    crossover.reset();

    for (auto& filter : detectorFilters)
        filter.reset();

    envelope = 0.0f;
}

} // namespace murmelio
