#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace murmelio;

// Host bypass: each main input channel comes out unchanged, delayed by the latency reported
// to the host; output channels beyond the main input's are silent.

namespace
{
using Set = juce::AudioChannelSet;

/** A different, exactly reproducible value for every channel and sample. */
float inputAt (int channel, juce::int64 t)
{
    return 0.5f * std::sin (0.0137f * static_cast<float> (t) * static_cast<float> (channel + 1))
           + 0.001f * static_cast<float> (t % 11);
}

struct Run
{
    std::vector<std::vector<float>> out; // every output channel of the host buffer
    size_t heapCalls = 0;                // made by the processor's calls
};

/** numSamples from sample `start` on, in blocks of blockSize, bypassed or processed. Every
    channel that is not a main input holds 0.25, which no output may keep. */
Run run (ProcessorHarness& h, juce::int64 start, int numSamples, int blockSize, bool bypassed)
{
    const int inputs = h.processor.getMainBusNumInputChannels();
    Run r;
    r.out.resize (static_cast<size_t> (h.processor.getTotalNumOutputChannels()));
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        auto buffer = h.makeBuffer (n);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, ch < inputs ? inputAt (ch, start + pos + i) : 0.25f);
        juce::MidiBuffer midi;
        {
            AllocationCounter counter;
            if (bypassed)
                h.processor.processBlockBypassed (buffer, midi);
            else
                h.process (buffer, midi);
            r.heapCalls += counter.count();
        }
        for (size_t ch = 0; ch < r.out.size(); ++ch)
            r.out[ch].insert (r.out[ch].end(), buffer.getReadPointer (static_cast<int> (ch)),
                              buffer.getReadPointer (static_cast<int> (ch)) + n);
    }
    return r;
}

/** Samples of channel `ch`, a stretch from sample `start` on, that are not the input of `delay` samples earlier. */
int mismatches (const std::vector<float>& out, int ch, juce::int64 start, int delay)
{
    int wrong = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto source = start + static_cast<juce::int64> (i) - delay;
        wrong += out[i] != (source >= 0 ? inputAt (ch, source) : 0.0f) ? 1 : 0;
    }
    return wrong;
}

void expectDelayedInputs (const ProcessorHarness& h, const Run& r, juce::int64 start, int delay)
{
    const int inputs = h.processor.getMainBusNumInputChannels();
    for (int ch = 0; ch < static_cast<int> (r.out.size()); ++ch)
    {
        const auto& out = r.out[static_cast<size_t> (ch)];
        if (ch < inputs)
            EXPECT_EQ (mismatches (out, ch, start, delay), 0) << "channel " << ch;
        else
            EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f) << "channel " << ch;
    }
}
} // namespace

// Processed blocks first, then bypassed ones: the bypassed output continues with the input of
// one latency earlier, without allocating; also in bypassed blocks longer than the delay line.
TEST (Bypass, EachMainInputChannelComesOutDelayedByTheReportedLatency)
{
    const struct { const char* what; Set in, out, sidechain; int mode; double rate; int latency; int bypassBlock; } cases[] = {
        { "VOICE, stereo", Set::stereo(), Set::stereo(), Set::disabled(), 0, 48000, 3840, 300 },
        { "VOICE, mono in, stereo out", Set::mono(), Set::stereo(), Set::disabled(), 0, 44100, 3528, 300 },
        { "VOICE, bypassed blocks longer than the line", Set::stereo(), Set::stereo(), Set::disabled(), 0, 48000, 3840, 20000 },
        { "SIDECHAIN at 96 kHz, sidechain on", Set::stereo(), Set::stereo(), Set::stereo(), 2, 96000, 64, 300 },
        { "MIDI, stereo in, mono out", Set::stereo(), Set::mono(), Set::disabled(), 1, 48000, 0, 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness h (c.in, c.out, c.sidechain);
        h.set ("mode", static_cast<float> (c.mode));
        h.prepare (c.rate, 512);
        ASSERT_EQ (h.processor.getLatencySamples(), c.latency);

        run (h, 0, 4096, 512, false);
        const auto bypassed = run (h, 4096, c.latency + 3000 + 2 * c.bypassBlock, c.bypassBlock, true);
        expectDelayedInputs (h, bypassed, 4096, c.latency);
        EXPECT_EQ (bypassed.heapCalls, 0u);
    }
}

// A source switch changes the latency; once the host is told, the bypass delays by the new one.
TEST (Bypass, FollowsALatencyChange)
{
    ProcessorHarness h;
    h.prepare (48000, 256);
    run (h, 0, 2560, 256, false);
    h.set ("mode", 1); // MIDI: no lookahead
    run (h, 2560, 2560, 256, false); // past the source fade
    ASSERT_EQ (ProcessorProbe { h.processor }.currentLatency(), 0);

    // Not yet reported: the host still compensates 3840 samples.
    expectDelayedInputs (h, run (h, 5120, 1024, 256, true), 5120, 3840);
    h.tickTimer();
    ASSERT_EQ (h.processor.getLatencySamples(), 0);
    expectDelayedInputs (h, run (h, 6144, 1024, 256, true), 6144, 0);
}

// While bypassed the window is told what the road would tell it for silent output: no voice,
// the block's worth of zeros for the display (as much as the FIFO takes), and no level, so the
// mouth and the lights fall by their own laws. Processing again publishes the road's values.
TEST (Bypass, TellsTheWindowWhatTheRoadWouldForSilence)
{
    ProcessorHarness h;
    h.prepare (44100, 512);
    SyntheticVoice sung;
    sung.f0 = 196.0;
    sung.sampleRate = 44100.0;
    sung.numSamples = 22050;
    const auto vowel = makeVoice (sung);
    auto& fifo = h.processor.sampleFifo;
    const auto drain = [&]
    {
        std::vector<float> samples (static_cast<size_t> (fifo.getNumReady()));
        int start1, size1, start2, size2;
        fifo.prepareToRead (static_cast<int> (samples.size()), start1, size1, start2, size2);
        const auto ring = h.processor.sampleFifoBuffer.begin();
        std::copy (ring + start1, ring + start1 + size1, samples.begin());
        std::copy (ring + start2, ring + start2 + size2, samples.begin() + size1);
        fifo.finishedRead (size1 + size2);
        return samples;
    };
    const auto bypass = [&] (int n) { h.renderBypassed (std::vector<float> (vowel.begin(), vowel.begin() + n), n); };

    h.render (vowel, 512);
    ASSERT_TRUE (h.processor.voiceActive.load());
    drain();
    h.processor.inputPeak = 0.0f;

    for (const int n : { 300, 512, 20000 })
    {
        SCOPED_TRACE (n);
        bypass (n);
        EXPECT_FALSE (h.processor.voiceActive.load());
        EXPECT_EQ (h.processor.inputPeak.load(), 0.0f);
        const auto pushed = drain();
        EXPECT_EQ (pushed.size(), static_cast<size_t> (std::min (n, MurmelioProcessor::sampleFifoSize - 1)));
        EXPECT_EQ (std::count (pushed.begin(), pushed.end(), 0.0f), static_cast<long> (pushed.size()));
    }

    const auto out = h.render (vowel, 512);
    EXPECT_TRUE (h.processor.voiceActive.load());
    EXPECT_EQ (drain(), std::vector<float> (out.begin(), out.begin() + (MurmelioProcessor::sampleFifoSize - 1)));
}
