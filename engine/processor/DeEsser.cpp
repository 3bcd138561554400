#include "engine/processor/DeEsser.h"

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

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
    lowPass.prepare (spec);
    highPass.prepare (spec);
    lowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);

    // Each filter owns its coefficient storage, so a later re-design can write into it
    // on the audio thread without allocating.
    for (auto& filter : detectorFilters)
    {
        filter.coefficients = new juce::dsp::IIR::Coefficients<float> (makeDetectorCoefficients (sampleRate, detectorHz.load()));
        filter.reset();
    }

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
    const float crossover = crossoverHz.load();
    const float detector = detectorHz.load();

    if (crossover == designedCrossoverHz && detector == designedDetectorHz)
        return;

    designedCrossoverHz = crossover;
    designedDetectorHz = detector;

    const float cut = std::min (0.45f * (float) sampleRate, crossover);
    lowPass.setCutoffFrequency (cut);
    highPass.setCutoffFrequency (cut);

    const auto coefficients = makeDetectorCoefficients (sampleRate, detector);

    for (auto& filter : detectorFilters)
        *filter.coefficients = coefficients;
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
    for (int k = 0; k < channels; ++k)
    {
        lowBand.copyFrom (k, 0, buffer, k, start, numSamples);
        highBand.copyFrom (k, 0, buffer, k, start, numSamples);
        detectorBand.copyFrom (k, 0, buffer, k, start, numSamples);
    }

    {
        juce::dsp::AudioBlock<float> low (lowBand);
        juce::dsp::AudioBlock<float> high (highBand);
        auto lowPart = low.getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) numSamples);
        auto highPart = high.getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) numSamples);
        lowPass.process (juce::dsp::ProcessContextReplacing<float> (lowPart));
        highPass.process (juce::dsp::ProcessContextReplacing<float> (highPart));
    }

    for (int k = 0; k < channels; ++k)
    {
        auto* detector = detectorBand.getWritePointer (k);
        auto& first = detectorFilters[(size_t) (2 * k)];
        auto& second = detectorFilters[(size_t) (2 * k + 1)];

        for (int i = 0; i < numSamples; ++i)
            detector[i] = second.processSample (first.processSample (detector[i]));
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;

        for (int k = 0; k < channels; ++k)
            peak = std::max (peak, std::abs (detectorBand.getSample (k, i)));

        envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);

        const float threshold = thresholdSmoother.getNextValue();
        const float level = envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -100.0f) : -100.0f;
        const float reduction = juce::jlimit (-16.0f, 0.0f, (threshold - level) * 0.9f);

        if (reduction < 0.0f)
        {
            const float gain = decibelsToGainUnfloored (reduction);

            for (int k = 0; k < channels; ++k)
                highBand.getWritePointer (k)[i] *= gain;
        }
    }

    bool finite = std::isfinite (envelope);

    for (int k = 0; k < channels; ++k)
    {
        auto* out = buffer.getWritePointer (k, start);
        const auto* low = lowBand.getReadPointer (k);
        const auto* high = highBand.getReadPointer (k);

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
    lowPass.reset();
    highPass.reset();

    for (auto& filter : detectorFilters)
        filter.reset();

    envelope = 0.0f;
}

} // namespace murmelio
