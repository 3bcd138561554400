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

    for (auto* band : { &lowBand, &highBand, &detectorBand })
        if (band->getNumChannels() != 2 || band->getNumSamples() != blockSize)
            band->setSize (2, blockSize);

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

void DeEsser::Crossover::process (int channel, float x, float& low, float& high) noexcept
{
    float* s = state[channel];
    const auto section = [this] (float in, float& s1, float& s2, float& yH, float& yL)
    {
        yH = (in - (r2 + g) * s1 - s2) * h;
        const float yB = g * yH + s1;
        s1 = g * yH + yB;
        yL = g * yB + s2;
        s2 = g * yB + yL;
    };
    float yH = 0.0f, yL = 0.0f, lowHigh = 0.0f, highLow = 0.0f;
    section (x, s[0], s[1], yH, yL);
    section (yL, s[2], s[3], lowHigh, low);
    section (yH, s[4], s[5], high, highLow);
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
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int k = 0; k < channels; ++k)
        {
            const float x = buffer.getSample (k, start + i);
            crossover.process (k, x, lowBand.getWritePointer (k)[i], highBand.getWritePointer (k)[i]);
            const float d = detectorFilters[(size_t) (2 * k + 1)].processSample (detectorFilters[(size_t) (2 * k)].processSample (x));
            peak = std::max (peak, std::abs (d));
        }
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
