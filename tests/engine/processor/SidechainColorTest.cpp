#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmelio;

namespace
{
using Set = juce::AudioChannelSet;

constexpr double rate = 48000.0;
constexpr int block = 480;

struct Harness : ProcessorHarness
{
    explicit Harness (float colour) : ProcessorHarness (Set::stereo(), Set::stereo(), Set::stereo())
    {
        set ("color", colour);
        prepare (rate, block);
    }

    std::vector<float> shape (std::vector<float> samples)
    {
        probe.runSidechainColor (samples.data(), static_cast<int> (samples.size()));
        return samples;
    }

    ProcessorProbe probe { processor };
};

double power (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return sum / n;
}

// Splits a signal with an integer period into its periodic part (the average cycle) and the
// rest, which is the added noise once the followers have settled.
struct PeriodicSplit
{
    double totalPower = 0.0;
    double periodicPower = 0.0;
    double residualPower = 0.0;
};

PeriodicSplit splitPeriodic (const float* x, int n, int period)
{
    const int cycles = n / period;
    std::vector<double> cycle (static_cast<size_t> (period), 0.0);
    for (int i = 0; i < cycles * period; ++i)
        cycle[static_cast<size_t> (i % period)] += x[i] / cycles;

    PeriodicSplit split;
    for (int i = 0; i < cycles * period; ++i)
    {
        const double p = cycle[static_cast<size_t> (i % period)];
        split.totalPower += static_cast<double> (x[i]) * x[i];
        split.periodicPower += p * p;
        split.residualPower += (x[i] - p) * (x[i] - p);
    }
    const double count = cycles * period;
    split.totalPower /= count;
    split.periodicPower /= count;
    // The average cycle keeps 1/cycles of the noise; undo that bias.
    split.residualPower *= static_cast<double> (cycles) / (cycles - 1) / count;
    return split;
}
} // namespace

TEST (SidechainColor, ColourZeroWithoutRampLeavesTheCarrierBitForBit)
{
    Harness h (0.0f);
    const auto carrier = makeSawtooth (150.0, rate, 4 * block, 0.5f);
    EXPECT_EQ (h.shape (carrier), carrier);
    EXPECT_EQ (h.probe.sidechainInputPower(), 0.0f);
    EXPECT_EQ (h.probe.sidechainShapedPower(), 0.0f);
    EXPECT_EQ (h.probe.sidechainNoisePower(), 0.0f);
}

// A colour ramp toward 0 keeps shaping to its last sample; only the block after it is idle.
TEST (SidechainColor, ShapesUntilTheRampToZeroEndsThenGoesIdle)
{
    Harness h (20.0f);
    h.shape (makeSawtooth (150.0, rate, static_cast<int> (0.5 * rate), 0.5f));
    ASSERT_GT (h.probe.sidechainShapedPower(), 0.0f);

    h.set ("color", 0.0f);
    const auto carrier = makeSawtooth (150.0, rate, block, 0.5f);
    const int rampBlocks = static_cast<int> (0.05 * rate) / block;
    for (int b = 0; b < rampBlocks; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_NE (h.shape (carrier), carrier);
        EXPECT_GT (h.probe.sidechainInputPower(), 0.0f);
    }
    EXPECT_FALSE (h.probe.colorSidechainRamping());

    EXPECT_EQ (h.shape (carrier), carrier);
    EXPECT_EQ (h.probe.sidechainInputPower(), 0.0f);
    EXPECT_EQ (h.probe.sidechainShapedPower(), 0.0f);
    EXPECT_EQ (h.probe.sidechainNoisePower(), 0.0f);
}

// A steady 1 kHz sine (a period of 48 samples). Once the 300 ms followers have settled the
// power match restores the input power, so the output power is the input's times the curve
// gain squared; the noise, which keeps the power, is 5 % of it at colour 1 and absent below
// 0.5. Colour 0.5 and 1 both shape at full depth: their harmonics are the same.
TEST (SidechainColor, CurveGainNoiseShareAndDepthOfAFullyShapedSine)
{
    struct Case { float colour; double curveDb; double noiseShare; };
    const Case cases[] = {
        { 25.0f,  0.05, 0.0 },  // half depth
        { 50.0f,  1.18, 0.0 },
        { 75.0f,  1.26, 0.025 },
        { 100.0f, 1.39, 0.05 },
    };

    const int period = 48;
    const int settled = static_cast<int> (1.5 * rate);
    const int measured = static_cast<int> (0.5 * rate);
    const auto sine = makeSine (rate / period, rate, settled + measured, 0.25f);
    const double inputPower = power (sine.data() + settled, measured);

    const auto harmonicRatioDb = [&] (const std::vector<float>& y)
    {
        double harmonics = 0.0;
        for (int k = 2; k <= 6; ++k)
            harmonics += std::pow (magnitudeAt (y.data() + settled, measured, k * rate / period, rate), 2.0);
        return 10.0 * std::log10 (harmonics) - 20.0 * std::log10 (magnitudeAt (y.data() + settled, measured, rate / period, rate));
    };

    std::vector<double> harmonicsDb;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.colour);
        Harness h (c.colour);
        const auto y = h.shape (sine);
        const auto split = splitPeriodic (y.data() + settled, measured, period);

        EXPECT_NEAR (10.0 * std::log10 (split.totalPower / inputPower), c.curveDb, 0.01);
        if (c.noiseShare > 0.0)
        {
            EXPECT_NEAR (split.residualPower / split.totalPower, c.noiseShare, 0.05 * c.noiseShare);
            // Before the noise the signal carried the whole curve gain.
            EXPECT_NEAR (10.0 * std::log10 (split.periodicPower / (1.0 - c.noiseShare) / inputPower), c.curveDb, 0.01);
        }
        else
        {
            EXPECT_LT (split.residualPower / split.totalPower, 1e-8);
        }
        harmonicsDb.push_back (harmonicRatioDb (y));
    }

    EXPECT_NEAR (harmonicsDb[1], harmonicsDb[3], 0.05) << "colour 0.5 and 1 shape alike";
    EXPECT_NEAR (harmonicsDb[2], harmonicsDb[3], 0.05);
    EXPECT_LT (harmonicsDb[0], harmonicsDb[1] - 3.0) << "colour 0.25 is half depth";
}

TEST (SidechainColor, SameSeedAfterPreparationGivesTheSameNoise)
{
    Harness h (100.0f);
    const auto carrier = makeSawtooth (110.0, rate, 8 * block, 0.3f);
    const auto first = h.shape (carrier);
    h.prepare (rate, block);
    EXPECT_EQ (h.shape (carrier), first);
}

// The de-esser's settings as the road derives them from clarity, block by block.
TEST (DeEsserSettings, ClarityEnablesItAndSetsAThresholdOfMinusPointSevenDbPerPercent)
{
    ProcessorHarness h;
    h.prepare (rate, block);
    ProcessorProbe probe { h.processor };
    auto buffer = h.makeBuffer (block);

    struct Step { float clarity; bool enabled; float thresholdDb; };
    const Step steps[] = {
        { 0.0f,   false, -20.0f },  // the de-esser's own default stays untouched
        { 1.0f,   true,  -0.7f },
        { 100.0f, true,  -70.0f },
        { 0.0f,   false, -70.0f },  // disabled: the last threshold is kept
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.clarity);
        h.set ("clarity", s.clarity);
        h.process (buffer);
        EXPECT_EQ (probe.deEsserEnabled(), s.enabled);
        EXPECT_NEAR (probe.deEsserThresholdDb(), s.thresholdDb, 1e-4f);
    }
}
