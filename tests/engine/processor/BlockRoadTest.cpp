#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace murmelio;

namespace
{
using Set = juce::AudioChannelSet;

juce::MidiBuffer noteOn (int velocity)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage (0x90, 60, velocity), 0);
    return midi;
}

// Runs silent blocks until the source fade has settled, ticking the timer as the message thread would.
void runBlocks (ProcessorHarness& h, int blocks, int blockSize = 256)
{
    for (int i = 0; i < blocks; ++i)
    {
        auto buffer = h.makeBuffer (blockSize);
        h.process (buffer);
    }
}
} // namespace

TEST (BlockRoad, VoiceMixAveragesTheInputChannelsAndMetersItsPeak)
{
    ProcessorHarness h;
    h.prepare (44100, 64);

    auto cancelling = h.makeBuffer (64);
    for (int i = 0; i < 64; ++i)
    {
        cancelling.setSample (0, i, 1.0f);
        cancelling.setSample (1, i, -1.0f);
    }
    h.process (cancelling);
    EXPECT_EQ (h.processor.inputPeak.load(), 0.0f);

    auto loud = h.makeBuffer (64);
    loud.setSample (0, 5, 0.8f);
    h.process (loud);
    EXPECT_FLOAT_EQ (h.processor.inputPeak.load(), 0.4f);

    const auto processQuiet = [&h]
    {
        auto quiet = h.makeBuffer (64);
        quiet.setSample (1, 9, 0.2f);
        h.process (quiet);
    };
    processQuiet();
    EXPECT_FLOAT_EQ (h.processor.inputPeak.exchange (0.0f), 0.4f); // only grows until read

    processQuiet();
    EXPECT_FLOAT_EQ (h.processor.inputPeak.load(), 0.1f);
}

TEST (BlockRoad, NoInputChannelsIsSilence)
{
    ProcessorHarness h (Set::mono(), Set::stereo());
    h.prepare (48000, 32);
    juce::AudioBuffer<float> buffer (0, 32); // a host that hands over no channels at all
    h.process (buffer);
    EXPECT_EQ (h.processor.inputPeak.load(), 0.0f);
}

TEST (BlockRoad, SidechainSignalDetectionThreshold)
{
    const struct { float level; bool seen; } cases[] = { { 0.0003f, false }, { 0.00031f, true } };
    for (const auto& c : cases)
    {
        ProcessorHarness h (Set::stereo(), Set::stereo(), Set::stereo());
        h.prepare (48000, 64);
        auto buffer = h.makeBuffer (64);
        buffer.setSample (2, 10, c.level);
        buffer.setSample (3, 10, c.level);
        h.process (buffer);
        EXPECT_EQ (ProcessorProbe { h.processor }.sidechainSignalSeen(), c.seen) << c.level;
        EXPECT_EQ (h.processor.pendingSourceSwitch.load(), c.seen ? 2 : -1);
    }
}

TEST (BlockRoad, AutomaticSourceChoiceHappensOnceAndReachesTheParameter)
{
    ProcessorHarness h (Set::stereo(), Set::stereo(), Set::stereo());
    h.prepare (48000, 256);

    // A note-off disguised as a velocity-0 note-on is counted but chooses nothing.
    {
        auto buffer = h.makeBuffer (256);
        auto midi = noteOn (0);
        h.process (buffer, midi);
        EXPECT_EQ (h.processor.midiEventCount.load(), 1);
        EXPECT_FALSE (h.processor.userChoseSource.load());
    }

    // Sidechain signal and a note-on in the same block: SIDECHAIN wins.
    {
        auto buffer = h.makeBuffer (256);
        buffer.setSample (2, 0, 0.5f);
        auto midi = noteOn (100);
        h.process (buffer, midi);
    }
    EXPECT_TRUE (h.processor.userChoseSource.load());
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), 2);
    EXPECT_EQ (ProcessorProbe { h.processor }.effectiveSource(), 2);
    EXPECT_EQ (h.get ("mode"), 0.0f);

    // The source moves once the output has faded out (10 ms), then the timer tells the host.
    runBlocks (h, 3);
    EXPECT_EQ (ProcessorProbe { h.processor }.currentSource(), 2);
    EXPECT_EQ (h.processor.pendingLatency.load(), 0);
    h.tickTimer();
    EXPECT_EQ (h.get ("mode"), 2.0f);
    EXPECT_EQ (h.processor.getLatencySamples(), 0);
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), -1);

    // Later notes do not move it again, not even after a new preparation.
    h.prepare (48000, 256);
    auto buffer = h.makeBuffer (256);
    auto midi = noteOn (90);
    h.process (buffer, midi);
    EXPECT_EQ (ProcessorProbe { h.processor }.effectiveSource(), 2);
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), -1);
}

TEST (BlockRoad, MenuChoiceForbidsAnyLaterAutomaticChoice)
{
    ProcessorHarness h (Set::stereo(), Set::stereo(), Set::stereo());
    h.prepare (48000, 256);
    // What the window does when the user picks VOICE in the menu.
    h.processor.userChoseSource = true;
    h.processor.pendingSourceSwitch = -1;
    h.set ("mode", 0);

    auto buffer = h.makeBuffer (256);
    buffer.setSample (2, 0, 0.5f);
    auto midi = noteOn (100);
    h.process (buffer, midi);
    runBlocks (h, 3);
    EXPECT_EQ (ProcessorProbe { h.processor }.currentSource(), 0);
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), -1);
}

TEST (BlockRoad, SourceSwitchWaitsForTheFadeAndRecomputesTheLatency)
{
    ProcessorHarness h;
    h.prepare (96000, 128);
    ASSERT_EQ (h.processor.getLatencySamples(), 7744);

    h.set ("mode", 1);
    const int fadeSamples = 960; // 10 ms at 96 kHz
    int processed = 0;
    while (ProcessorProbe { h.processor }.currentSource() == 0)
    {
        const ProcessorProbe probe { h.processor };
        if (processed > 0)
        {
            EXPECT_EQ (probe.effectiveSource(), 1);
            EXPECT_LT (probe.sourceFade(), 1.0f);
        }
        runBlocks (h, 1, 128);
        processed += 128;
        ASSERT_LE (processed, fadeSamples + 256);
    }
    // The switch is taken at the first block that starts faded out.
    EXPECT_EQ (processed, (fadeSamples + 127) / 128 * 128 + 128);
    EXPECT_EQ (h.processor.pendingLatency.load(), 64);
    h.tickTimer();
    EXPECT_EQ (h.processor.getLatencySamples(), 64);

    // After the switch the output fades back in over the same 10 ms.
    runBlocks (h, 8, 128);
    EXPECT_EQ (ProcessorProbe { h.processor }.sourceFade(), 1.0f);
}

// A dry-only mix is the input delayed by exactly the latency the host is told.
TEST (BlockRoad, DryShareIsDelayedByTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int source : { 0, 2 })
        {
            ProcessorHarness h;
            h.set ("mode", static_cast<float> (source));
            h.set ("mix", 0);
            h.prepare (rate, 512);
            const int latency = h.processor.getLatencySamples();

            std::vector<float> in (static_cast<size_t> (latency + 2048), 0.0f);
            in[100] = 1.0f;
            const auto out = h.render (in, 512);
            const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - out.begin(), 100 + latency) << rate << " source " << source;
            EXPECT_FLOAT_EQ (*peak, 1.0f);
        }
    }
}

// Hosts deliver MIDI in process calls of no samples too: the road runs for them, so such a
// note-on chooses the source and starts the synthesizer, such a note-off stops it, and the
// events are counted.
TEST (BlockRoad, ZeroLengthBlocksKeepTheirMidi)
{
    ProcessorHarness h;
    h.prepare (48000, 256);
    h.playHead.playing = true;
    ProcessorProbe probe { h.processor };
    const auto synthLevel = [&probe]
    {
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i)
            peak = std::max (peak, std::abs (probe.synthOutput()[i]));
        return peak;
    };
    const auto emptyBlockWith = [&h] (const juce::MidiMessage& message)
    {
        auto empty = h.makeBuffer (0);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        h.process (empty, midi);
    };

    emptyBlockWith (juce::MidiMessage::noteOn (1, 69, 0.8f));
    EXPECT_EQ (h.processor.midiEventCount.load(), 1);
    EXPECT_TRUE (h.processor.userChoseSource.load());
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), 1);
    EXPECT_EQ (probe.effectiveSource(), 1);

    runBlocks (h, 10); // past the source fade
    EXPECT_EQ (probe.currentSource(), 1);
    EXPECT_GT (synthLevel(), 0.01f) << "the note sounds";

    emptyBlockWith (juce::MidiMessage::noteOff (1, 69));
    EXPECT_EQ (h.processor.midiEventCount.load(), 2);
    runBlocks (h, 150); // 0.8 s: past the release
    EXPECT_EQ (synthLevel(), 0.0f) << "the note has stopped";
    for (int i = 0; i < probe.midiSynth().synth.getNumVoices(); ++i)
        EXPECT_FALSE (probe.midiSynth().synth.getVoice (i)->isVoiceActive()) << "voice " << i;
}
