#include "engine/processor/DeEsser.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/kernels/LinearDesign.h"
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

    const Biquad& d = detectorFilters[0];
    designLinearSystem (detectorSystem, 4, 1, [&d] (const double* s, double x, double* next, double* y)
    {
        const auto section = [&d] (double in, const double* state, double* nextState)
        {
            const double out = d.b0 * in + state[0];
            nextState[0] = d.b1 * in - d.a1 * out + state[1];
            nextState[1] = d.b2 * in - d.a2 * out;
            return out;
        };
        y[0] = section (section (x, s, next), s + 2, next + 2);
    });
}

void DeEsser::Crossover::design (double rate, float cutoff) noexcept
{
    // As the framework designs its Linkwitz–Riley filter.
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    r2 = (float) std::sqrt (2.0);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));

    const double G = g, R2 = r2, H = h;
    designLinearSystem (system, 6, 2, [=] (const double* s, double x, double* next, double* y)
    {
        // One section on its states s[0], s[1]: the high-pass and low-pass outputs.
        const auto section = [=] (double in, const double* state, double* nextState, double& yH, double& yL)
        {
            yH = (in - (R2 + G) * state[0] - state[1]) * H;
            const double yB = G * yH + state[0];
            nextState[0] = G * yH + yB;
            yL = G * yB + state[1];
            nextState[1] = G * yB + yL;
        };
        double yH = 0.0, yL = 0.0, lowHigh = 0.0, highLow = 0.0;
        section (x, s, next, yH, yL);
        section (yL, s + 2, next + 2, lowHigh, y[0]);
        section (yH, s + 4, next + 4, y[1], highLow);
    });
}

void DeEsser::Crossover::reset() noexcept
{
    for (auto& channel : state)
        for (auto& s : channel)
            s = 0.0f;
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
    // The bands and the detector, a stretch at a time; the detector's outputs wait in the
    // envelope channel (channel 0's) and the threshold channel (channel 1's).
    const auto& k = kernels();
    float* const envelopes = detectorBand.getWritePointer (0);
    float* const thresholds = detectorBand.getWritePointer (1);
    for (int c = 0; c < channels; ++c)
    {
        Biquad& first = detectorFilters[(size_t) (2 * c)];
        Biquad& second = detectorFilters[(size_t) (2 * c + 1)];
        float detectorState[LinearSystem::maxStates] { first.s1, first.s2, second.s1, second.s2 };
        const LinearRun run { { &crossover.system, &detectorSystem },
                              { crossover.state[c], detectorState },
                              { { lowBand.getWritePointer (c), highBand.getWritePointer (c) }, { c == 0 ? envelopes : thresholds, nullptr } },
                              2,
                              buffer.getReadPointer (c, start),
                              numSamples };
        k.linearRun (run);
        first.s1 = detectorState[0];
        first.s2 = detectorState[1];
        second.s1 = detectorState[2];
        second.s2 = detectorState[3];
    }

    // The detector's peak over the channels (std::max keeps 0 where an output is NaN).
    const float* const secondChannel = channels > 1 ? thresholds : envelopes;
    for (int i = 0; i < numSamples; ++i)
        envelopes[i] = std::max (std::max (0.0f, std::abs (envelopes[i])), std::abs (secondChannel[i]));

    // The peak follower, alone in its loop: e' = p + (e − p)·(p > e ? attack : release). As the
    // attack coefficient is the smaller, that is the larger of the two steps, a·e + (1 − a)·p and
    // r·e + (1 − r)·p, without a branch. Two steps at once are the largest of three lines in e
    // (slopes a², a·r, r²), so the loop's chain is one multiply-add and two maxima per pair.
    const float a = attackCoefficient, r = releaseCoefficient;
    const float aa = a * a, ar = a * r, rr = r * r, oneMinusA = 1.0f - a, oneMinusR = 1.0f - r;
    float e = envelope;
    int pair = 0;
    for (; pair + 2 <= numSamples; pair += 2)
    {
        const float attack0 = oneMinusA * envelopes[pair], release0 = oneMinusR * envelopes[pair];
        const float attack1 = oneMinusA * envelopes[pair + 1], release1 = oneMinusR * envelopes[pair + 1];
        const float both = std::max (a * release0 + attack1, r * attack0 + release1);
        envelopes[pair] = std::max (a * e + attack0, r * e + release0);
        e = std::max (std::max (aa * e + (a * attack0 + attack1), ar * e + both), rr * e + (r * release0 + release1));
        envelopes[pair + 1] = e;
    }
    if (pair < numSamples)
    {
        e = std::max (a * e + oneMinusA * envelopes[pair], r * e + oneMinusR * envelopes[pair]);
        envelopes[pair] = e;
    }
    envelope = e;

    // A threshold at rest is one value for the whole chunk, and so is its amplitude.
    const bool thresholdAtRest = ! thresholdSmoother.isSmoothing();
    if (thresholdAtRest)
        std::fill (thresholds, thresholds + numSamples, thresholdSmoother.getTargetValue());
    else
        for (int i = 0; i < numSamples; ++i)
            thresholds[i] = thresholdSmoother.getNextValue();

    // The reduction, 90 % of the level's excess over the threshold, at most 16 dB. The level
    // exceeds the threshold exactly where the envelope exceeds the threshold's amplitude, so the
    // logarithm and the power are taken only for a stretch that has such samples.
    bool reduces = false;
    if (thresholdAtRest)
    {
        float limit = 0.0f;
        k.decibelsToGain (thresholds, 1, &limit);
        int above = 0; // a count rather than a flag, so that the loop runs in vectors
        for (int i = 0; i < numSamples; ++i)
            above += envelopes[i] > limit ? 1 : 0;
        reduces = above > 0;
    }
    else
    {
        float limits[64];
        for (int begin = 0; begin < numSamples && ! reduces; begin += 64)
        {
            const int n = std::min (64, numSamples - begin);
            k.decibelsToGain (thresholds + begin, n, limits);
            for (int j = 0; j < n; ++j)
                reduces |= envelopes[begin + j] > limits[j];
        }
    }

    if (reduces)
    {
        for (int begin = 0; begin < numSamples; begin += 64)
        {
            const int n = std::min (64, numSamples - begin);
            float levels[64], gains[64], passes[64];
            for (int i = 0; i < n; ++i)
                levels[i] = std::max (envelopes[begin + i], 0.0f);
            k.amplitudeToDecibels (levels, n, levels);
            // Every value computed everywhere and chosen after, so the loops run without branches;
            // where the band passes (no envelope above 0, or the threshold at the level or above)
            // the gain is not used.
            for (int i = 0; i < n; ++i)
            {
                const float level = std::max (levels[i], -100.0f);
                const float threshold = thresholds[begin + i];
                gains[i] = juce::jlimit (-16.0f, 0.0f, (threshold - level) * 0.9f);
                passes[i] = (! (envelopes[begin + i] > 0.0f)) | (threshold >= level) ? 1.0f : 0.0f;
            }
            k.decibelsToGain (gains, n, gains);
            for (int i = 0; i < n; ++i)
                gains[i] = passes[i] != 0.0f ? 1.0f : gains[i];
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
