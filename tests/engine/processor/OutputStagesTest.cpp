/*
 * Tests the processor's output stages by rendering audio through ProcessorHarness and reading
 * internal state through ProcessorProbe. It covers the clarity low-cut's response and bypass, the
 * fades when switching off or changing program, the mix-zero dry path, the mapping to output
 * channels and what the sample FIFO keeps on overflow. Parameters are set before prepare wherever
 * the prepared state depends on them. Expected values are timings derived from the sample rate.
 */
#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmelio;

namespace
{
using Set = juce::AudioChannelSet;

// Ideal Butterworth high-pass magnitude in dB, from |H|² = 1 / (1 + (cutoff/f)^(2·order)). For f =
// 70, cutoff = 140 and order 8, r = 2^16 = 65536, which gives about −48.2 dB. At f = cutoff r = 1,
// which gives −3.01 dB.
double butterworthHighPassDb (double f, double cutoff, int order)
{
    const double r = std::pow (cutoff / f, 2 * order);
    return -10.0 * std::log10 (1.0 + r);
}
} // namespace

// Clarity's low-cut is an eighth-order Butterworth high-pass at clarity × 1.4 Hz.
TEST (OutputStages, ClarityLowCutIsAnEighthOrderButterworthHighPass)
{
    const double rate = 48000;
    ProcessorHarness h;
    h.set ("clarity", 100); // 140 Hz
    h.prepare (rate, 512);
    ProcessorProbe probe { h.processor };

    for (const double f : { 70.0, 105.0, 140.0, 200.0, 400.0, 1000.0 })
    {
        auto tone = makeSine (f, rate, 48000);
        probe.runClarityLowCut (tone.data(), static_cast<int> (tone.size()));
        // Only the second half second is measured, after the filter's start-up transient. The √0.5
        // reference is the RMS of a sine of amplitude 1.
        const double gainDb = 20.0 * std::log10 (rms (tone.data() + 24000, 24000) / std::sqrt (0.5));
        // Near −48 dB small absolute errors move the dB value a lot, so below 100 Hz the tolerance
        // widens to 1 dB.
        EXPECT_NEAR (gainDb, butterworthHighPassDb (f, 140.0, 8), f < 100 ? 1.0 : 0.2) << f << " Hz";
    }
}

TEST (OutputStages, ClarityZeroPassesBitForBitOnceTheRampHasEnded)
{
    ProcessorHarness h;
    h.set ("clarity", 40);
    h.prepare (44100, 256);
    ProcessorProbe probe { h.processor };

    auto signal = makeSine (50.0, 44100, 256);
    probe.runClarityLowCut (signal.data(), 256);
    EXPECT_TRUE (probe.clarityFilterActive());

    h.set ("clarity", 0);
    std::vector<float> ramp (2205, 0.1f); // the 50 ms ramp down; the cutoff never goes below 1 Hz
    probe.runClarityLowCut (ramp.data(), static_cast<int> (ramp.size()));
    // The block that carries the ramp still runs the filter; bypass is only checked on the next
    // block.
    EXPECT_TRUE (probe.clarityFilterActive());

    auto clean = makeSine (50.0, 44100, 256);
    auto copy = clean;
    probe.runClarityLowCut (copy.data(), 256);
    EXPECT_FALSE (probe.clarityFilterActive());
    EXPECT_EQ (copy, clean);
}

TEST (OutputStages, SwitchingOffFadesToTheDelayedDryInputIn20Milliseconds)
{
    ProcessorHarness h;
    h.set ("output", -12); // the output gain must not apply to the dry share when off
    h.set ("mode", 2);      // latency 0 at 44.1 kHz keeps the comparison simple
    h.prepare (44100, 441);
    const auto in = makeSine (300.0, 44100, 44100, 0.5f);
    h.render (std::vector<float> (in.begin(), in.begin() + 4410), 441); // settle

    h.set ("on", 0);
    // This re-renders the input from its start, so with zero latency the dry signal lines up with
    // in[i]. 882 samples is 20 ms at 44.1 kHz, two 441-sample blocks.
    const auto out = h.render (in, 441);
    // 882 samples of ramp, then exactly the dry input.
    for (size_t i = 882; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], in[i]) << i;
    EXPECT_NE (out[400], in[400]);
}

TEST (OutputStages, MixZeroIsTheDelayedInputTimesTheOutputGainFromTheFirstBlock)
{
    ProcessorHarness h;
    h.set ("mix", 0);
    h.set ("output", -6);
    h.prepare (48000, 128);
    const int latency = h.processor.getLatencySamples();
    const auto in = makeSine (440.0, 48000, latency + 512, 0.5f);
    const auto out = h.render (in, 128);
    // −6 dB as a linear factor, about 0.501.
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (latency + i)], g * in[static_cast<size_t> (i)], 1e-6f) << i;
}

TEST (OutputStages, ProgramChangeFadesTheWetSignalOutIn15MillisecondsThenSwitches)
{
    ProcessorHarness h;
    h.prepare (44100, 64);
    h.render (std::vector<float> (640, 0.0f), 64);
    ProcessorProbe probe { h.processor };
    ASSERT_EQ (probe.currentProgram(), 1);

    h.set ("program", 0);
    int samples = 0;
    while (probe.currentProgram() == 1)
    {
        h.render (std::vector<float> (64, 0.0f), 64);
        samples += 64;
        ASSERT_LE (samples, 2000);
    }
    // 661 samples of fade: the first block that starts at 0 takes the new program.
    EXPECT_EQ (samples, (661 + 63) / 64 * 64 + 64);
    h.render (std::vector<float> (704, 0.0f), 64);
    EXPECT_EQ (probe.programGain(), 1.0f);
}

TEST (OutputStages, EveryOutputChannelCarriesTheMonoSignalAndTheRestIsCleared)
{
    ProcessorHarness h (Set::stereo(), Set::mono(), Set::stereo());
    h.set ("mix", 0);
    h.set ("mode", 2);
    h.prepare (44100, 64);
    auto buffer = h.makeBuffer (64);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.25f * static_cast<float> (ch + 1));
    // Channels 0 and 1 are the main input and 2 and 3 the sidechain; only the main pair is
    // averaged into the mono output.
    h.process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.375f); // (0.25 + 0.5) / 2
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 64), 0.0f) << ch;

    ProcessorHarness stereo (Set::mono(), Set::stereo());
    stereo.set ("mix", 0);
    stereo.set ("mode", 2);
    stereo.prepare (44100, 64);
    auto two = stereo.makeBuffer (64);
    two.setSample (0, 3, 0.5f);
    stereo.process (two);
    EXPECT_EQ (two.getSample (0, 3), 0.5f);
    EXPECT_EQ (two.getSample (1, 3), 0.5f);
}

TEST (OutputStages, FullSampleFifoKeepsTheOldestSamplesAndDropsTheNewest)
{
    ProcessorHarness h;
    h.set ("mix", 0);
    h.set ("mode", 2);
    h.prepare (44100, 1000);
    std::vector<float> in (10000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (i % 1000) * 0.001f;
    const auto out = h.render (in, 1000);

    // Ten 1000-sample blocks offer 10000 samples, but the FIFO reports at most 8191 ready: the
    // first 8191 stay and the later ones are dropped.
    EXPECT_EQ (h.processor.sampleFifo.getNumReady(), 8191);
    int start1, size1, start2, size2;
    // One contiguous run from position 0 means the FIFO never wrapped, so sampleFifoBuffer[i]
    // pairs directly with out[i].
    h.processor.sampleFifo.prepareToRead (8191, start1, size1, start2, size2);
    ASSERT_EQ (start1, 0);
    ASSERT_EQ (size1, 8191);
    for (int i = 0; i < 8191; ++i)
        ASSERT_EQ (h.processor.sampleFifoBuffer[static_cast<size_t> (i)], out[static_cast<size_t> (i)]) << i;
}
