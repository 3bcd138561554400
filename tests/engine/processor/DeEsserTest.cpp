/*
 * Tests for the de-esser, which splits a signal at a crossover and lowers only the high band by an
 * amount driven by an 8 kHz-centred detector. Each test processes a signal in place, then checks
 * it against the two halves from a separate pair of Linkwitz-Riley filters. The checks cover the
 * all-pass sum below the crossover, the gain law, the enable ramp, linked channels, internal block
 * splitting, live frequency changes without allocation, and recovery from NaN or infinite input.
 */
#include "engine/processor/DeEsser.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace murmelio;

namespace
{
// Written to the de-esser after every prepare, so the reference filters and the detector centre
// agree with what it runs.
constexpr float crossover = 6500.0f;
constexpr float detector = 8000.0f;

std::vector<float> makeCosine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = amplitude * (float) std::cos (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    return x;
}

// The unreduced halves of the crossover, from filters of the same design fed the same input.
struct Bands
{
    std::vector<float> low, high;
};

// A fresh filter pair for each call, so the bands start from zero state just as a freshly prepared
// de-esser does.
Bands crossoverBands (const std::vector<float>& x, double sampleRate, float cut)
{
    juce::dsp::LinkwitzRileyFilter<float> lowPass, highPass;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) x.size(), 1 };
    lowPass.prepare (spec);
    highPass.prepare (spec);
    lowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    lowPass.setCutoffFrequency (cut);
    highPass.setCutoffFrequency (cut);

    // Both vectors start as copies of x only to get the right size; every sample is then
    // overwritten.
    Bands bands { x, x };
    for (size_t i = 0; i < x.size(); ++i)
    {
        bands.low[i] = lowPass.processSample (0, x[i]);
        bands.high[i] = highPass.processSample (0, x[i]);
    }
    return bands;
}

// Least-squares gain of the high band in out = low + g·high over [from, to), in dB.
double highBandGainDb (const std::vector<float>& out, const Bands& bands, int from, int to)
{
    double num = 0.0, den = 0.0;
    for (int i = from; i < to; ++i)
    {
        num += (double) (out[(size_t) i] - bands.low[(size_t) i]) * bands.high[(size_t) i];
        den += (double) bands.high[(size_t) i] * bands.high[(size_t) i];
    }
    // The least-squares g is sum((out−low)·high) / sum(high²). If out = low + 0.5·high, then g =
    // 0.5, which gives about −6.02 dB.
    return 20.0 * std::log10 (num / den);
}

void processInBlocks (DeEsser& deEsser, std::vector<float>& signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* channel = signal.data() + start;
        // The buffer points into the vector without copying, so processing writes straight back
        // into signal. The last piece may be short: 9600 samples make 18 blocks of 512 and one of
        // 384.
        juce::AudioBuffer<float> view (&channel, 1, (int) std::min ((size_t) blockSize, signal.size() - start));
        deEsser.process (view);
    }
}

class DeEsserTest : public ::testing::Test
{
protected:
    void prepare (double rate, int blockSize = 512)
    {
        sampleRate = rate;
        deEsser.prepare (rate, blockSize);
        // Set after prepare; the NewFrequencies test shows these fields are read again at each
        // block.
        deEsser.crossoverHz = crossover;
        deEsser.detectorHz = detector;
    }

    void enable (float threshold)
    {
        deEsser.enabled = true;
        deEsser.thresholdDb = threshold;
    }

    DeEsser deEsser;
    double sampleRate = 48000.0;
};
} // namespace

TEST_F (DeEsserTest, ToneBelowTheCrossoverPassesAsTheAllPassSumAtAnyLevelAndRate)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float amplitude : { 1.0f, 0.01f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, amplitude " << amplitude);
            prepare (rate);
            enable (-70.0f); // clarity 100: the most eager setting

            const int n = (int) (0.25 * rate);
            auto signal = makeSine (1000.0, rate, n, amplitude);
            // At 8 kHz, 0.45·rate is 3600 Hz, below 6500, so the reference crossover is lowered
            // the same way the test expects the de-esser to do.
            const auto bands = crossoverBands (signal, rate, std::min (0.45f * (float) rate, crossover));
            processInBlocks (deEsser, signal, 512);

            // After the switch-on transient of the tone has passed.
            double maxError = 0.0;
            // Skipping the first quarter lets the filters' start-up transient die away before the
            // sum is compared.
            for (int i = n / 4; i < n; ++i)
                maxError = std::max (maxError, (double) std::abs (signal[(size_t) i] - (bands.low[(size_t) i] + bands.high[(size_t) i])));
            EXPECT_LT (maxError, 0.01 * amplitude);

            const auto input = makeSine (1000.0, rate, n, amplitude);
            const int settled = n / 2;
            // The level is compared only over the second half, where the all-pass phase has
            // settled, and must be within 0.05 dB of the input.
            EXPECT_NEAR (toDb (rms (signal.data() + settled, n - settled) / rms (input.data() + settled, n - settled)), 0.0, 0.05);
        }
}

TEST_F (DeEsserTest, SibilanceTurnsTheHighBandDownByNinetyPercentOfTheExcessAtMost16Db)
{
    struct Case
    {
        double excessDb, expectedGainDb;
    };

    // An 8 kHz tone sits at the detector's centre, where the detector passes it unchanged.
    const float amplitude = 0.5f;
    // 20·log10(0.5) ≈ −6.02 dB, the cosine's peak level, from which each threshold is set.
    const double levelDb = 20.0 * std::log10 (amplitude);

    // The expected gain is −0.9·excess, limited to −16 dB. For example, 17 dB gives −15.3, while
    // 30 dB would give −27 and is held at −16. A threshold above the level, as with −6, leaves the
    // band untouched.
    for (const auto& c : { Case { -6.0, 0.0 }, Case { 5.0, -4.5 }, Case { 10.0, -9.0 }, Case { 17.0, -15.3 },
                           Case { 30.0, -16.0 }, Case { 60.0, -16.0 } })
    {
        SCOPED_TRACE (testing::Message() << "excess " << c.excessDb << " dB");
        prepare (48000.0);
        enable ((float) (levelDb - c.excessDb));

        const int n = 9600;
        auto signal = makeCosine (detector, sampleRate, n, amplitude);
        const auto bands = crossoverBands (signal, sampleRate, crossover);
        processInBlocks (deEsser, signal, 512);

        // Only the second half is measured, after attack and release have settled.
        EXPECT_NEAR (highBandGainDb (signal, bands, n / 2, n), c.expectedGainDb, 0.2);
    }
}

TEST_F (DeEsserTest, EnablingGlidesTheThresholdDownOver30Ms)
{
    prepare (48000.0);
    const int n = 48000;
    auto signal = makeCosine (detector, sampleRate, n, 0.5f);
    const auto bands = crossoverBands (signal, sampleRate, crossover);

    // Half a second disabled, then clarity 100: the threshold moves from 40 dB to −70 dB in
    // 1440 samples and crosses the −6 dB detector level about 600 samples in.
    const int enableAt = 24000;
    std::vector<float> first (signal.begin(), signal.begin() + enableAt);
    processInBlocks (deEsser, first, 512);
    enable (-70.0f);
    std::vector<float> second (signal.begin() + enableAt, signal.end());
    processInBlocks (deEsser, second, 512);
    std::copy (first.begin(), first.end(), signal.begin());
    std::copy (second.begin(), second.end(), signal.begin() + enableAt);

    EXPECT_NEAR (highBandGainDb (signal, bands, 12000, enableAt), 0.0, 0.01);
    // At 480 samples the threshold is 40 − 110·480/1440 ≈ 3.3 dB, still above the −6 dB level, so
    // no cut has started yet.
    EXPECT_NEAR (highBandGainDb (signal, bands, enableAt, enableAt + 480), 0.0, 0.01);
    const double midRamp = highBandGainDb (signal, bands, enableAt + 620, enableAt + 820);
    EXPECT_LT (midRamp, -1.0);
    EXPECT_GT (midRamp, -15.0);
    // By 1000 samples the threshold is about −36 dB, about 30 dB of excess, so the cut is at its
    // −16 dB limit.
    EXPECT_NEAR (highBandGainDb (signal, bands, enableAt + 1000, enableAt + 2000), -16.0, 0.2);
}

TEST_F (DeEsserTest, TheLoudestOfTwoChannelsDrivesBothAndFurtherChannelsPassUntouched)
{
    prepare (48000.0);
    enable (-70.0f);

    const int n = 9600;
    const auto quietHigh = makeSine (11000.0, sampleRate, n, 0.01f);
    const auto sibilant = makeCosine (detector, sampleRate, n, 0.5f);
    const auto third = makeSine (9000.0, sampleRate, n, 0.7f);
    // Reference bands come from channel 0 alone, so the fit measures only what was done to channel
    // 0's high band.
    const auto bands = crossoverBands (quietHigh, sampleRate, crossover);

    juce::AudioBuffer<float> buffer (3, n);
    buffer.copyFrom (0, 0, quietHigh.data(), n);
    buffer.copyFrom (1, 0, sibilant.data(), n);
    buffer.copyFrom (2, 0, third.data(), n);

    // One call over the whole signal, longer than the prepared block: worked through in pieces.
    deEsser.process (buffer);

    std::vector<float> left (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    EXPECT_NEAR (highBandGainDb (left, bands, n / 2, n), -16.0, 0.2);
    // Channel 2 must be bit-identical to its input, not merely close.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (buffer.getSample (2, i), third[(size_t) i]);
}

TEST_F (DeEsserTest, LongBuffersGiveTheSameResultAsPreparedBlocks)
{
    const int n = 3000;
    auto whole = makeWhiteNoise (n, 7, 0.5f);
    auto pieces = whole;

    prepare (48000.0, n);
    enable (-40.0f);
    // Both de-essers see one 3000-sample call. The second was prepared for 64, so it must work
    // through 46 pieces of 64 and one of 56, and still match exactly.
    processInBlocks (deEsser, whole, n);

    DeEsser small;
    small.prepare (48000.0, 64);
    small.crossoverHz = crossover;
    small.detectorHz = detector;
    small.enabled = true;
    small.thresholdDb = -40.0f;
    float* channel = pieces.data();
    juce::AudioBuffer<float> view (&channel, 1, n);
    small.process (view);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (whole[(size_t) i], pieces[(size_t) i]) << "sample " << i;
}

TEST_F (DeEsserTest, NewFrequenciesTakeEffectAtTheNextBlockWithoutAllocating)
{
    prepare (48000.0);

    // Crossover and detector moved to 3 and 4 kHz after preparation: a 4 kHz tone now sits
    // at the detector's centre and in the high band.
    deEsser.crossoverHz = 3000.0f;
    deEsser.detectorHz = 4000.0f;
    // The threshold sits 10 dB under the 0.5 cosine's level, so the expected cut is 0.9·10 = 9 dB.
    enable (-6.02f - 10.0f);

    const int n = 9600;
    auto signal = makeCosine (4000.0, sampleRate, n, 0.5f);
    const auto bands = crossoverBands (signal, sampleRate, 3000.0f);

    {
        AllocationCounter allocations;
        processInBlocks (deEsser, signal, 512);
        // The counter covers only the processing, so any allocation caused by the changed
        // frequencies would show up here.
        EXPECT_EQ (allocations.count(), 0u);
    }

    EXPECT_NEAR (highBandGainDb (signal, bands, n / 2, n), -9.0, 0.2);
}

TEST_F (DeEsserTest, RecoversFromNonFiniteInput)
{
    prepare (48000.0);
    enable (-30.0f);

    auto signal = makeWhiteNoise (2048, 3, 0.5f);
    signal[100] = std::numeric_limits<float>::quiet_NaN();
    signal[700] = std::numeric_limits<float>::infinity();
    // NaN at sample 100 and infinity at 700, both within the first two 512-sample blocks.
    processInBlocks (deEsser, signal, 512);

    auto after = makeWhiteNoise (2048, 4, 0.5f);
    // Fresh noise after the bad samples must come out finite and still audible, so no filter or
    // detector state can stay stuck at a non-finite value.
    processInBlocks (deEsser, after, 512);
    for (const float x : after)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (rms (after.data(), (int) after.size()), 0.1);
}
