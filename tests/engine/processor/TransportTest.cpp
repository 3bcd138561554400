#include "tests/support/Analysis.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmelio;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;                                // 10 ms
constexpr int releaseBlocks = static_cast<int> (0.3 * rate) / block; // stopped blocks until the release

// The MIDI source with a silent voice; the synthesizer's own output is what is looked at.
struct MidiHarness : ProcessorHarness
{
    explicit MidiHarness (int blockSize = block) : blockSize (blockSize)
    {
        set ("mode", 1);
        prepare (rate, blockSize);
    }

    /** One block with the given events at its first sample; returns the synthesizer's output. */
    std::vector<float> step (std::initializer_list<juce::MidiMessage> events = {})
    {
        auto buffer = makeBuffer (blockSize);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, 0);
        process (buffer, midi);
        return { probe.synthOutput(), probe.synthOutput() + blockSize };
    }

    std::vector<float> steps (int count)
    {
        std::vector<float> out;
        for (int i = 0; i < count; ++i)
        {
            const auto b = step();
            out.insert (out.end(), b.begin(), b.end());
        }
        return out;
    }

    int soundingVoices() const
    {
        auto& synth = probe.midiSynth().synth;
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    const int blockSize;
    ProcessorProbe probe { processor };
};

double levelDb (const std::vector<float>& x) { return toDb (rms (x.data(), static_cast<int> (x.size()))); }

juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
} // namespace

TEST (Transport, StoppingRecentresThePitchWheelsAndZeroesTheVibratoControls)
{
    MidiHarness h;
    h.playHead.playing = true;
    h.step ({ on (69), juce::MidiMessage::pitchWheel (1, 16383) });
    const auto bent = h.steps (20);
    EXPECT_NEAR (estimateF0 (bent.data() + 4800, 4800, rate), noteFrequency (69 + 1.99976), 0.5);

    h.step ({ juce::MidiMessage::controllerEvent (1, 1, 127), juce::MidiMessage::channelPressureChange (1, 100) });
    EXPECT_GT (h.probe.midiSynth().modWheel, 0.9f);

    h.playHead.playing = false;
    h.step();
    EXPECT_EQ (h.probe.midiSynth().modWheel, 0.0f);
    EXPECT_EQ (h.probe.midiSynth().pressure, 0.0f);

    // After the 5 ms bend smoothing and the 20 ms fall of the vibrato depth: the plain note.
    h.steps (5);
    const auto centred = h.steps (10);
    EXPECT_NEAR (estimateF0 (centred.data(), static_cast<int> (centred.size()), rate), 440.0, 0.5);
    EXPECT_EQ (h.soundingVoices(), 1);
}

// Once per stop, after 0.3 s of stopped transport, every voice is released with its 0.5 s
// tail; a note played while the transport stays stopped is left alone; playing and stopping
// again repeats the release.
TEST (Transport, VoicesAreReleasedOnceAfterThreeTenthsOfASecondStopped)
{
    MidiHarness h;

    const auto playThenStop = [&h] (std::initializer_list<juce::MidiMessage> notes)
    {
        h.playHead.playing = true;
        h.step (notes);
        const auto playing = h.steps (10);
        h.playHead.playing = false;

        const auto beforeRelease = h.steps (releaseBlocks - 1);
        EXPECT_EQ (h.soundingVoices(), static_cast<int> (notes.size()));
        const std::vector<float> lastHeld (beforeRelease.end() - 10 * block, beforeRelease.end());
        EXPECT_NEAR (levelDb (lastHeld), levelDb (playing), 1.0) << "still held at 0.29 s";

        h.step(); // 0.3 s: the release starts
        const auto tail = h.steps (40);
        EXPECT_EQ (h.soundingVoices(), static_cast<int> (notes.size())) << "released with a tail, not cut";
        const std::vector<float> lateTail (tail.end() - 10 * block, tail.end());
        EXPECT_LT (levelDb (lateTail), levelDb (playing) - 3.0);

        h.steps (12); // past the end of the 0.5 s release
        EXPECT_EQ (h.soundingVoices(), 0);
    };

    playThenStop ({ on (60), on (64), on (67) });

    h.step ({ on (62) }); // still stopped: no second release
    h.steps (2 * releaseBlocks + 60);
    EXPECT_EQ (h.soundingVoices(), 1);
    h.step ({ juce::MidiMessage::noteOff (1, 62) });
    h.steps (60);
    ASSERT_EQ (h.soundingVoices(), 0);

    playThenStop ({ on (57), on (69) });
}

TEST (Transport, NoReleaseWithoutPlayHeadOrPosition)
{
    for (const bool withPlayHead : { false, true })
    {
        SCOPED_TRACE (withPlayHead ? "play head without position" : "no play head");
        MidiHarness h;
        h.playHead.hasPosition = false;
        if (! withPlayHead)
            h.processor.setPlayHead (nullptr);

        h.step ({ on (64) });
        const auto start = h.steps (10);
        const auto later = h.steps (3 * releaseBlocks);
        EXPECT_EQ (h.soundingVoices(), 1);
        const std::vector<float> last (later.end() - 10 * block, later.end());
        EXPECT_NEAR (levelDb (last), levelDb (start), 1.0);
        EXPECT_FALSE (h.probe.notesHeld());
    }
}

// Leaving the MIDI source: the notes keep sounding through the 10 ms fade-out of the whole
// output, and the synthesizer is reset in the block that switches.
TEST (Transport, LeavingMidiResetsTheSynthesizerOnlyAfterTheFadeOut)
{
    MidiHarness h (64);
    h.playHead.playing = true;
    h.step ({ on (60), on (67) });
    h.tickTimer(); // hands the automatic choice (MIDI, as already set) over to `mode`
    h.steps (20);
    ASSERT_EQ (h.soundingVoices(), 2);

    h.set ("mode", 0);
    int fadingBlocks = 0;
    while (h.probe.currentSource() == 1 && fadingBlocks < 100)
    {
        EXPECT_EQ (h.soundingVoices(), 2) << "block " << fadingBlocks;
        h.step();
        ++fadingBlocks;
    }
    EXPECT_EQ (h.probe.currentSource(), 0);
    EXPECT_EQ (h.soundingVoices(), 0);
    const int fadeBlocks = static_cast<int> (std::ceil (0.01 * rate / 64));
    EXPECT_GE (fadingBlocks, fadeBlocks);
    EXPECT_LE (fadingBlocks, fadeBlocks + 1);
}
