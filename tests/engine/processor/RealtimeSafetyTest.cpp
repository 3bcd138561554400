/*
 * Runs the audio processor through a test harness and checks four things. Steady-state blocks in
 * each listed host configuration must not allocate once the first 20 blocks have passed. Random
 * rates, block sizes, hostile samples and parameter moves from a second thread must keep the
 * output finite. Dense random MIDI must leave no voice sounding after everything is released.
 * Blocks larger than prepared, or sent before preparation, must pass the host buffer through
 * unchanged. The helpers at the top build noise and MIDI from a seed or a random engine, so the
 * audio-thread input repeats for a given seed. The threaded tests stop their automation thread
 * through an atomic flag and join it before the final checks.
 */
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using namespace murmelio;

namespace
{
using Set = juce::AudioChannelSet;

// Each sample is drawn independently from -level up to level. The engine advances on every draw,
// so successive calls with the same rng give different noise.
void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng, float level)
{
    std::uniform_real_distribution<float> dist (-level, level);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

// Only the first `channels` channels are scanned; any further channels of the buffer are not
// inspected. The scan stops at the first NaN or infinity.
bool allFinite (const juce::AudioBuffer<float>& buffer, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Builds a fixed pattern per seed: a note-on at sample 0, mod wheel and channel pressure at a
// third, sustain and pitch bend at half, and the note-off on the last sample. For example, seed 5
// gives note 53 on MIDI channel 6, mod wheel 5, pressure 155 % 128 = 27, sustain up (5 % 3 != 0)
// and bend 4985. With numSamples 1, every event lands on sample 0.
juce::MidiBuffer notes (int numSamples, int seed)
{
    juce::MidiBuffer midi;
    const int note = 48 + seed % 24;
    midi.addEvent (juce::MidiMessage::noteOn (1 + seed % 16, note, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, seed % 128), numSamples / 3);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, (seed * 31) % 128), numSamples / 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1 + seed % 16, 64, seed % 3 == 0 ? 127 : 0), numSamples / 2);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (seed * 997) % 16384), numSamples / 2);
    midi.addEvent (juce::MidiMessage::noteOff (1 + seed % 16, note), numSamples - 1);
    return midi;
}

// Dense MIDI on every channel: notes (velocity 0 included), every controller the synthesizer
// reads (modulation, sustain, sostenuto, reset and all-notes-off), channel pressure and pitch
// bend, half of it at the wheel's ends.
juce::MidiBuffer denseMidi (int numSamples, std::mt19937& rng)
{
    juce::MidiBuffer midi;
    // Returns 0 .. count - 1 by taking the raw engine output modulo count, so count must be above
    // zero.
    const auto pick = [&rng] (int count) { return static_cast<int> (rng() % static_cast<unsigned> (count)); };
    // Gives from 0 up to 47 events per block.
    const int events = pick (48);
    // The numSamples > 0 test keeps pick (numSamples) from being called with zero, so a block of
    // no samples yields an empty buffer.
    for (int e = 0; e < events && numSamples > 0; ++e)
    {
        const int channel = 1 + pick (16);
        const int position = pick (numSamples);
        // Of the eight branches, two make note-ons, and cases 6 and 7 both fall through to the
        // pitch bend.
        switch (pick (8))
        {
            case 0:
            // A velocity of 0 can come up here, and MIDI reads that as a note-off.
            case 1: midi.addEvent (juce::MidiMessage::noteOn (channel, pick (128), static_cast<juce::uint8> (pick (128))), position); break;
            case 2: midi.addEvent (juce::MidiMessage::noteOff (channel, pick (128)), position); break;
            case 3:
            {
                static constexpr int controllers[] { 1, 64, 66, 121, 123, 120 };
                const int number = controllers[pick (static_cast<int> (std::size (controllers)))];
                // Half the controller values are 127, so the pedals often go fully down.
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, pick (2) == 0 ? 127 : pick (128)), position);
                break;
            }
            case 4: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, pick (128)), position); break;
            case 5: midi.addEvent (juce::MidiMessage::aftertouchChange (channel, pick (128), pick (128)), position); break;
            default:
            {
                // Half the bends sit at one of the wheel's two ends, 0 or 16383; the rest are
                // uniform over the whole 14-bit range.
                const int wheel = pick (2) == 0 ? (pick (2) == 0 ? 0 : 16383) : pick (16384);
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, wheel), position);
                break;
            }
        }
    }
    return midi;
}
} // namespace

// Every steady-state block, in every configuration a host can put the processor in,
// must run without touching the heap.
TEST (RealtimeSafety, SteadyStateBlocksDoNotAllocate)
{
    // The de-esser runs with clarity above 0.5 %, the sidechain colour path with colour above
    // 0 (its noise above 50 %); "transport stops" releases the notes twice.
    const struct { const char* what; Set sidechain; int mode; float clarity, mix, on, color; bool midi, stops; } configurations[] = {
        { "voice, defaults", Set::disabled(), 0, 0, 100, 1, 50, false, false },
        { "voice, clarity, half mix", Set::disabled(), 0, 60, 50, 1, 50, false, false },
        { "voice, off", Set::disabled(), 0, 20, 100, 0, 50, false, false },
        { "sidechain", Set::stereo(), 2, 0, 100, 1, 50, false, false },
        { "sidechain, full colour and clarity", Set::stereo(), 2, 100, 100, 1, 100, false, false },
        { "midi", Set::disabled(), 1, 30, 80, 1, 50, true, false },
        { "midi, transport stops", Set::disabled(), 1, 100, 100, 1, 100, true, true },
    };
    // Each configuration gets a fresh harness, so no state carries over from the previous one.
    for (const auto& c : configurations)
    {
        SCOPED_TRACE (c.what);
        // The main bus is stereo in and out; the sidechain bus is enabled only in the two
        // sidechain configurations.
        ProcessorHarness h (Set::stereo(), Set::stereo(), c.sidechain);
        h.set ("mode", static_cast<float> (c.mode));
        h.prepare (48000, 512);
        h.set ("clarity", c.clarity);
        h.set ("mix", c.mix);
        h.set ("on", c.on);
        h.set ("color", c.color);
        h.playHead.playing = true;

        // Every configuration uses the same seed, so each sees the same noise sequence.
        std::mt19937 rng (7);
        auto buffer = h.makeBuffer (512);
        // Let ramps and the source fade settle, with a mid-run parameter move and a program change.
        for (int block = 0; block < 200; ++block)
        {
            // Both the parameter move at block 50 and the program change at block 80 fall after
            // the 20-block warm-up, so the allocation check covers them.
            if (block == 50)
                h.set ("mic", 6);
            if (block == 80)
                h.set ("program", 3);
            if (c.stops)
                h.playHead.playing = (block / 60) % 2 == 0; // stops at blocks 60 and 180
            fillNoise (buffer, rng, 0.3f);
            auto midi = c.midi ? notes (512, block) : juce::MidiBuffer();
            // Some hosts send MIDI in calls of no samples between the blocks.
            auto empty = h.makeBuffer (0);
            // In the MIDI configurations every fourth block sends notes (1, block + 7) in the call
            // of no samples, so all its events sit on sample 0.
            auto emptyMidi = c.midi && block % 4 == 0 ? notes (1, block + 7) : juce::MidiBuffer();

            // The counter is built after the buffers and MIDI are filled. What it counts is
            // therefore what the two process calls do.
            AllocationCounter counter;
            h.process (empty, emptyMidi);
            h.process (buffer, midi);
            // The first 20 blocks are not checked, so allocations while the processor settles do
            // not fail the test.
            if (block >= 20)
            {
                EXPECT_EQ (counter.count(), 0u) << "block " << block;
            }
        }
    }
}

// Hostile hosts: odd block sizes, hostile samples, parameters moved from another thread,
// repeated re-preparation. Nothing may crash and the output must stay finite.
TEST (RealtimeSafety, StressKeepsOutputFinite)
{
    // The sidechain bus is enabled too, so all three buses are live.
    ProcessorHarness h (Set::stereo(), Set::stereo(), Set::stereo());
    std::atomic<bool> running { true };
    // The automation thread keeps setting a random parameter to a random normalised value until
    // running is cleared, racing the process calls made on this thread.
    std::thread automation ([&]
    {
        std::mt19937 rng (3);
        auto& params = h.processor.getParameters();
        while (running.load())
        {
            // Any parameter can be picked here, the mode included.
            auto* p = params[static_cast<int> (rng() % static_cast<unsigned> (params.size()))];
            p->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            std::this_thread::yield();
        }
    });

    // Rates cycle with round % 9 and maximum block sizes with round % 6, so the pairs change from
    // round to round. Round 7, for example, gives 192000 Hz with blocks of at most 7.
    const double rates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };
    const int maxBlocks[] = { 1, 7, 64, 480, 2048, 8192 };
    // The hostile values are NaN, both infinities, a subnormal (1e-40 lies below float's smallest
    // normal value), full scale of either sign, and the largest float.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e-40f, 1.0f, -1.0f,
                              std::numeric_limits<float>::max() };
    std::mt19937 rng (11);
    int checkedBlocks = 0;

    for (int round = 0; round < 24; ++round)
    {
        const double rate = rates[static_cast<size_t> (round) % std::size (rates)];
        const int maxBlock = maxBlocks[static_cast<size_t> (round) % std::size (maxBlocks)];
        // Preparation runs 24 times while the automation thread keeps running.
        h.prepare (rate, maxBlock);
        // The transport is stopped in every third round, starting with round 0.
        h.playHead.playing = round % 3 != 0;

        for (int block = 0; block < 40; ++block)
        {
            // Block sizes run from 0 to maxBlock + 1, so some blocks are empty and some are one
            // sample larger than prepared.
            const int n = static_cast<int> (rng() % static_cast<unsigned> (maxBlock + 2)); // 0 .. max + 1
            auto buffer = h.makeBuffer (n);
            fillNoise (buffer, rng, 1.0f);
            // Every fourth non-empty block gets three hostile samples at random positions, which
            // may coincide.
            if (n > 0 && block % 4 == 0)
                for (int k = 0; k < 3; ++k)
                    buffer.setSample (static_cast<int> (rng() % static_cast<unsigned> (buffer.getNumChannels())),
                                      static_cast<int> (rng() % static_cast<unsigned> (n)),
                                      hostile[rng() % std::size (hostile)]);
            // Oversized blocks are left out of the finite check: the processor leaves them as the
            // host gave them (see the last test), hostile samples included.
            const bool oversized = n > maxBlock;
            // std::max keeps the pattern valid for n == 0, where every event falls on sample 0.
            auto midi = notes (std::max (n, 1), block);
            h.process (buffer, midi);
            if (block % 3 == 0) // MIDI in a call of no samples, as some hosts send it
            {
                auto empty = h.makeBuffer (0);
                auto more = notes (1, block + 5);
                h.process (empty, more);
            }
            if (! oversized)
            {
                ASSERT_TRUE (allFinite (buffer, h.processor.getMainBusNumOutputChannels()))
                    << "rate " << rate << " block " << n;
                ++checkedBlocks;
            }
        }
    }
    running = false;
    automation.join();
    // This makes sure at least one block was checked, so the test cannot pass with nothing
    // checked.
    EXPECT_GT (checkedBlocks, 0);
}

// The synthesizer under dense random MIDI on all channels while another thread moves every
// parameter but the source: finite output, and once all notes are off no voice is left sounding.
TEST (RealtimeSafety, DenseRandomMidiAgainstParameterChangesLeavesNoStuckNotes)
{
    ProcessorHarness h;
    // Mode 1 is the source that currentSource() must still report after the run.
    h.set ("mode", 1);
    h.prepare (48000, 512);
    h.playHead.playing = true;
    ProcessorProbe probe { h.processor };

    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        std::mt19937 rng (5);
        auto& params = h.processor.getParameters();
        // The mode parameter is never moved, so the source stays the synthesizer throughout.
        auto* mode = h.processor.parameters.getParameter ("mode");
        while (running.load())
        {
            auto* p = params[static_cast<int> (rng() % static_cast<unsigned> (params.size()))];
            if (p != mode)
                p->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            std::this_thread::yield();
        }
    });

    std::mt19937 rng (17);
    for (int block = 0; block < 600; ++block)
    {
        // Block sizes run from 1 to 512: never empty and never larger than prepared.
        const int n = 1 + static_cast<int> (rng() % 512u);
        auto buffer = h.makeBuffer (n);
        fillNoise (buffer, rng, 0.3f);
        auto midi = denseMidi (n, rng);
        h.process (buffer, midi);
        ASSERT_TRUE (allFinite (buffer, h.processor.getMainBusNumOutputChannels())) << "block " << block;
    }
    running = false;
    automation.join();
    ASSERT_EQ (probe.currentSource(), 1);

    // All notes off (with their tails) and pedals up on every channel, then 0.6 s of silence.
    juce::MidiBuffer allOff;
    // Sustain (64) and sostenuto (66) are lifted before all-notes-off, so voices held by either
    // pedal are released as well.
    for (int channel = 1; channel <= 16; ++channel)
    {
        allOff.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
        allOff.addEvent (juce::MidiMessage::controllerEvent (channel, 66, 0), 0);
        allOff.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    }
    auto buffer = h.makeBuffer (512);
    h.process (buffer, allOff);
    // With the block that carries the messages, this is 58 blocks of 512 samples, 29696 samples or
    // about 0.62 s at 48 kHz.
    for (int block = 0; block < 57; ++block)
    {
        // The buffer is cleared before each block, so only silence goes in.
        buffer.clear();
        h.process (buffer);
    }
    auto& synth = probe.midiSynth().synth;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        EXPECT_FALSE (synth.getVoice (i)->isVoiceActive()) << "voice " << i;
}

// Covers a processor that was never prepared and a block larger than the prepared maximum. In both
// cases the sample written by the test must survive and the input peak must stay at zero.
TEST (RealtimeSafety, OversizedOrUnpreparedBlocksLeaveTheHostBufferUntouched)
{
    ProcessorHarness unprepared;
    auto buffer = unprepared.makeBuffer (64);
    buffer.setSample (0, 3, 0.75f);
    unprepared.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 3), 0.75f);
    EXPECT_EQ (unprepared.processor.inputPeak.load(), 0.0f);
    auto empty = unprepared.makeBuffer (0);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    unprepared.process (empty, note);
    // A count of zero shows the unprepared processor did not count the note sent in the call of no
    // samples.
    EXPECT_EQ (unprepared.processor.midiEventCount.load(), 0);

    ProcessorHarness h;
    h.prepare (44100, 128);
    // 129 samples is one more than the prepared 128.
    auto oversized = h.makeBuffer (129);
    oversized.setSample (1, 100, -0.5f);
    h.process (oversized);
    EXPECT_EQ (oversized.getSample (1, 100), -0.5f);
    EXPECT_EQ (h.processor.inputPeak.load(), 0.0f);
}
