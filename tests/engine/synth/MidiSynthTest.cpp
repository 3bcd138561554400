/*
 * Tests the MIDI synthesizer on its own, without the processor: pitch, loudness across voices,
 * bend, vibrato, pedals, glide, stopping, block-size independence, allocation and random input.
 * Most checks measure pitch from linearly interpolated upward zero crossings, as a mean frequency
 * over a span or as one reading per cycle. The fixture renders in blocks of the prepared size and
 * moves each event into the block that holds its sample, so one render call stands for many host
 * blocks. Later render calls continue from the state the earlier ones left, unless a test resets
 * the synthesizer. The final test fills the synthesizer's voice allocator with silent tail voices
 * and compares its stealing choice with juce::Synthesiser's.
 */
#include "engine/synth/MidiSynth.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace murmelio;

namespace
{
// Holds the event's sample, counted from the first sample of the render call it is passed to.
struct Event
{
    int sample;
    juce::MidiMessage message;
};

// Upward zero crossings, linearly interpolated, in samples. A single voice gives exactly
// one per cycle: its rising ramp is monotonic and the low-pass barely rings.
std::vector<double> upwardCrossings (const std::vector<float>& x, int from, int to)
{
    std::vector<double> times;
    // The loop starts at max (from, 1) so that x[i - 1] exists. A sample at exactly zero after a
    // negative one counts as a crossing. The crossing time is i - 1 + x[i-1] / (x[i-1] - x[i]);
    // for example, -0.2 followed by 0.6 gives i - 1 + 0.25.
    for (int i = std::max (from, 1); i < to; ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
            times.push_back (i - 1 + x[(size_t) i - 1] / (double) (x[(size_t) i - 1] - x[(size_t) i]));
    return times;
}

double meanFrequency (const std::vector<float>& x, int from, int to, double sampleRate)
{
    const auto t = upwardCrossings (x, from, to);
    // With fewer than two crossings there is no whole cycle to measure, so the result is 0.
    if (t.size() < 2)
        return 0.0;
    // This is (count - 1) cycles divided by the span from the first crossing to the last. For
    // example, 11 crossings spread over 1000 samples at 48 kHz give 10 / 1000 · 48000 = 480 Hz.
    return (double) (t.size() - 1) / (t.back() - t.front()) * sampleRate;
}

// One pitch reading per cycle: (time of the cycle's middle in samples, MIDI note).
struct PitchPoint
{
    double time, note;
};

std::vector<PitchPoint> pitchTrack (const std::vector<float>& x, int from, int to, double sampleRate)
{
    const auto t = upwardCrossings (x, from, to);
    std::vector<PitchPoint> track;
    for (size_t k = 1; k < t.size(); ++k)
        track.push_back ({ 0.5 * (t[k] + t[k - 1]), frequencyNote (sampleRate / (t[k] - t[k - 1])) });
    return track;
}

const PitchPoint& pointNear (const std::vector<PitchPoint>& track, double time)
{
    // Picks the point whose time is closest to the given time. The track must hold at least one
    // point, since an empty one would dereference its end.
    return *std::min_element (track.begin(), track.end(), [time] (const PitchPoint& a, const PitchPoint& b)
                              { return std::abs (a.time - time) < std::abs (b.time - time); });
}

class MidiSynthTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0); }

    // Stores the rate and block size for samples() and render() before preparing the synthesizer
    // with them.
    void prepare (double rate, int block = 512)
    {
        sampleRate = rate;
        blockSize = block;
        synth.prepare (rate, block);
    }

    // Converts seconds to samples with rounding; 0.02 s at 48 kHz is 960 samples.
    int samples (double seconds) const { return (int) std::lround (seconds * sampleRate); }

    // Renders in blocks of the prepared size; event times count from the first sample rendered.
    std::vector<float> render (int numSamples, const std::vector<Event>& events = {})
    {
        std::vector<float> out ((size_t) numSamples);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter than blockSize.
            const int n = std::min (blockSize, numSamples - start);
            midi.clear();
            // Events outside 0 .. numSamples - 1 are never delivered. With blocks of 512, an event
            // at sample 1205 goes into the block starting at 1024, at offset 181.
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (e.message, e.sample - start);
            // colour and settings are read on every block, so changing them between render calls
            // takes effect at the next call.
            synth.render (midi, out.data() + start, n, colour, settings);
        }
        return out;
    }

    int soundingVoices() const
    {
        int count = 0;
        for (int i = 0; i < synth.synth.getNumVoices(); ++i)
            count += synth.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    MidiSynth synth;
    VoiceSettings settings;
    float colour = 0.5f; // the colour shaper's neutral setting: the voice sum passes unchanged
    double sampleRate = 48000.0;
    int blockSize = 512;
};

juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage cc (int number, int value, int channel = 1) { return juce::MidiMessage::controllerEvent (channel, number, value); }
} // namespace

TEST_F (MidiSynthTest, NotesSoundAtTheirPitches)
{
    struct Case
    {
        double rate;
        int note;
    };

    // Middle C, concert A and notes from 36 to 96 at 48 kHz, plus other rates. The 0.1 s onset is
    // skipped, and a tolerance of 3e-4 is ±0.13 Hz at 440 Hz.
    for (const auto& c : { Case { 48000.0, 36 }, Case { 48000.0, 45 }, Case { 48000.0, 57 }, Case { 48000.0, 60 },
                           Case { 48000.0, 69 }, Case { 48000.0, 76 }, Case { 48000.0, 84 }, Case { 48000.0, 96 },
                           Case { 44100.0, 69 }, Case { 96000.0, 69 }, Case { 22050.0, 81 } })
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " at " << c.rate << " Hz");
        prepare (c.rate);
        const auto out = render (samples (0.5), { { 0, on (c.note) } });
        EXPECT_NEAR (meanFrequency (out, samples (0.1), samples (0.5), sampleRate) / noteFrequency (c.note), 1.0, 3e-4);
    }
}

TEST_F (MidiSynthTest, SilentWithoutNotesAndVelocityDoesNotChangeTheSound)
{
    // Before any note the output must be exactly zero throughout.
    const auto silence = render (samples (0.1));
    EXPECT_EQ (*std::max_element (silence.begin(), silence.end()), 0.0f);
    EXPECT_EQ (*std::min_element (silence.begin(), silence.end()), 0.0f);

    synth.reset();
    // Velocities 1 and 127, each after a reset, must give identical samples.
    const auto soft = render (samples (0.2), { { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1) } });
    synth.reset();
    const auto hard = render (samples (0.2), { { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127) } });
    EXPECT_EQ (soft, hard);
    // This keeps the equality from passing with both renders silent.
    EXPECT_GT (rms (soft.data(), (int) soft.size()), 0.01);
}

TEST_F (MidiSynthTest, TenNotesSoundTogetherAndTheEleventhStealsTheOldestUnprotectedOne)
{
    // All within one octave, so no fundamental coincides with another note's harmonic.
    // 62 starts first; 60 and 69 are the lowest and highest, which stealing protects.
    const std::vector<int> notes { 62, 60, 69, 61, 63, 64, 65, 66, 67, 68 };
    std::vector<Event> events;
    // Note k starts at 960 · k samples, so the last starts at 0.18 s.
    for (size_t k = 0; k < notes.size(); ++k)
        events.push_back ({ samples (0.02 * (double) k), on (notes[k]) });

    const int window = samples (0.5);
    // The level window is the last 0.5 s, which starts at 0.3 s, after all ten notes have begun.
    const auto ten = render (samples (0.3) + window, events);
    ASSERT_EQ (soundingVoices(), 10);

    auto level = [&] (const std::vector<float>& x, int note)
    { return magnitudeAt (x.data() + x.size() - (size_t) window, window, noteFrequency (note), sampleRate); };

    double loudest = 0.0;
    for (const int note : notes)
        loudest = std::max (loudest, level (ten, note));
    for (const int note : notes)
        EXPECT_GT (level (ten, note), 0.7 * loudest) << "note " << note;

    // This render continues from the ten sounding voices, so note 71 at its start must take a
    // voice from one of them.
    const auto eleven = render (samples (0.3) + window, { { 0, on (71) } });
    EXPECT_EQ (soundingVoices(), 10);
    // Note 62, the oldest voice and neither the lowest nor the highest note, must drop below 1 %
    // of the loudest level.
    EXPECT_LT (level (eleven, 62), 0.01 * loudest);
    for (const int note : { 60, 61, 63, 64, 65, 66, 67, 68, 69, 71 })
        EXPECT_GT (level (eleven, note), 0.7 * loudest) << "note " << note;

    // The voice sum is normalised by the summed envelopes: ten voices are about as loud as one.
    synth.reset();
    const auto one = render (samples (0.3) + window, { { 0, on (64) } });
    const double ratioDb = toDb (rms (ten.data() + ten.size() - (size_t) window, window)
                                 / rms (one.data() + one.size() - (size_t) window, window));
    // Ten voices must come within ±1.5 dB of one voice.
    EXPECT_NEAR (ratioDb, 0.0, 1.5);
}

TEST_F (MidiSynthTest, PitchWheelBendsTwoSemitonesAtOnceOnAFreshNote)
{
    struct Case
    {
        int wheel;
        double semitones;
    };

    // The wheel centres at 8192, and 4096 steps give one semitone. The top value gives (16383 -
    // 8192) / 4096 = 1.99976 semitones.
    for (const auto& c : { Case { 0, -2.0 }, Case { 4096, -1.0 }, Case { 8192, 0.0 }, Case { 12288, 1.0 }, Case { 16383, 1.99976 } })
    {
        SCOPED_TRACE (testing::Message() << "wheel " << c.wheel);
        synth.reset();
        // The bend comes before the note-on at the same sample, so it is in place when the note
        // starts.
        const auto out = render (samples (0.3), { { 0, juce::MidiMessage::pitchWheel (1, c.wheel) }, { 0, on (69) } });
        const double expected = noteFrequency (69.0 + c.semitones);
        // The 6–30 ms window must already be at the bent pitch within 1e-3, which rules out a
        // slide from the centre; the later window is held to 2e-4.
        EXPECT_NEAR (meanFrequency (out, samples (0.006), samples (0.03), sampleRate) / expected, 1.0, 1e-3);
        EXPECT_NEAR (meanFrequency (out, samples (0.1), samples (0.3), sampleRate) / expected, 1.0, 2e-4);
    }
}

TEST_F (MidiSynthTest, PitchWheelActsPerChannelWhileSoundingAndResetCentresIt)
{
    // The note is on channel 3. The wheel at 0 on channel 4 must leave it alone; the same value on
    // channel 3 lowers it two semitones, to note 67.
    const auto out = render (samples (0.6), { { 0, on (69, 3) },
                                               { samples (0.1), juce::MidiMessage::pitchWheel (4, 0) },
                                               { samples (0.3), juce::MidiMessage::pitchWheel (3, 0) } });
    EXPECT_NEAR (meanFrequency (out, samples (0.05), samples (0.3), sampleRate), 440.0, 0.1);
    // Measuring starts 20 ms after the bend.
    EXPECT_NEAR (meanFrequency (out, samples (0.32), samples (0.6), sampleRate), noteFrequency (67.0), 0.1);

    synth.resetPitchWheels();
    const auto centred = render (samples (0.3));
    EXPECT_NEAR (meanFrequency (centred, samples (0.05), samples (0.3), sampleRate), 440.0, 0.1);

    // The channel's stored wheel is centred too: the next note starts unbent.
    synth.synth.allNotesOff (0, false);
    const auto next = render (samples (0.2), { { 0, on (69, 3) } });
    EXPECT_NEAR (meanFrequency (next, samples (0.05), samples (0.2), sampleRate), 440.0, 0.1);
}

TEST_F (MidiSynthTest, ModulationWheelAndChannelPressureGiveVibratoAtFiveAndAHalfHertz)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> controllers;
        double depth;
    };

    // Depth is half the peak-to-peak swing in semitones. A full wheel gives 0.5, and 64 gives 0.5
    // · 64 / 127, about 0.252. Pressure sent on channel 5 still sets the depth for a note on
    // channel 1.
    const std::vector<Case> cases {
        { "full wheel", { cc (1, 127) }, 0.5 },
        { "half wheel", { cc (1, 64) }, 0.5 * 64.0 / 127.0 },
        { "full pressure", { juce::MidiMessage::channelPressureChange (1, 127) }, 0.5 },
        { "the larger of both", { cc (1, 32), juce::MidiMessage::channelPressureChange (5, 100) }, 0.5 * 100.0 / 127.0 },
        { "only the block's last value counts", { cc (1, 127), cc (1, 0) }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        synth.reset();
        std::vector<Event> events { { 0, on (69) } };
        for (const auto& m : c.controllers)
            events.push_back ({ 100, m });
        const auto out = render (samples (1.5), events);

        // Only 0.5–1.5 s is measured, so the onset is excluded.
        const auto track = pitchTrack (out, samples (0.5), samples (1.5), sampleRate);
        const auto [low, high] = std::minmax_element (track.begin(), track.end(), [] (auto& a, auto& b) { return a.note < b.note; });
        // The allowed error grows with depth: 0.01 plus 2 % of it.
        EXPECT_NEAR (0.5 * (high->note - low->note), c.depth, 0.01 + 0.02 * c.depth);
        // The midpoint of the swing must stay on note 69.
        EXPECT_NEAR (0.5 * (high->note + low->note), 69.0, 0.01);

        if (c.depth > 0.0)
        {
            // Rate from the upward passes of the pitch through its centre.
            std::vector<double> passes;
            // Each upward pass of the pitch through 69 marks one vibrato cycle, and the rate is
            // (passes - 1) over their span.
            for (size_t k = 1; k < track.size(); ++k)
                if (track[k - 1].note < 69.0 && track[k].note >= 69.0)
                    passes.push_back (track[k].time);
            // About 5.5 passes are expected in the one-second window.
            ASSERT_GE (passes.size(), 3u);
            EXPECT_NEAR ((double) (passes.size() - 1) / (passes.back() - passes.front()) * sampleRate, 5.5, 0.05);
        }
    }
}

TEST_F (MidiSynthTest, ResetAllControllersStopsTheVibrato)
{
    // This render leaves the note with full vibrato; the next one sends reset-all-controllers at
    // its start.
    render (samples (0.5), { { 0, on (69) }, { 0, cc (1, 127) }, { 0, juce::MidiMessage::channelPressureChange (1, 127) } });
    const auto out = render (samples (1.0), { { 0, cc (121, 0) } });
    // From 0.4 s on, every cycle must be within 0.005 semitones of 69.
    const auto track = pitchTrack (out, samples (0.4), samples (1.0), sampleRate);
    for (const auto& p : track)
        ASSERT_NEAR (p.note, 69.0, 0.005);
}

TEST_F (MidiSynthTest, SustainPedalHoldsNotesPastTheirNoteOff)
{
    // The pedal goes down at 50 ms and the note-off comes at 100 ms. The level over 0.8–1.0 s must
    // match the 20–100 ms level within 0.3 dB.
    const auto held = render (samples (1.0), { { 0, on (69) }, { samples (0.05), cc (64, 127) }, { samples (0.1), off (69) } });
    const double before = rms (held.data() + samples (0.02), samples (0.08));
    EXPECT_NEAR (toDb (rms (held.data() + samples (0.8), samples (0.2)) / before), 0.0, 0.3);
    EXPECT_EQ (soundingVoices(), 1);

    // Pedal up: the note is released and has faded 0.5 s later.
    const auto released = render (samples (0.7), { { 0, cc (64, 0) } });
    EXPECT_EQ (soundingVoices(), 0);
    EXPECT_LT (toDb (rms (released.data() + samples (0.25), samples (0.05)) / before), -10.0);
    // From 0.55 s the output is exactly zero.
    EXPECT_EQ (rms (released.data() + samples (0.55), samples (0.15)), 0.0);

    // Without the pedal the note-off releases at once.
    synth.reset();
    const auto plain = render (samples (0.7), { { 0, on (69) }, { samples (0.1), off (69) } });
    // Silence is required from 0.62 s, 0.52 s after the note-off.
    EXPECT_EQ (rms (plain.data() + samples (0.62), samples (0.08)), 0.0);
}

TEST_F (MidiSynthTest, GlidesFromTheNearestSoundingPitchButNotWithinAChord)
{
    // Pitch of the second note alone: with both voices at full envelope the output is the
    // voice sum over sqrt(2), so sqrt(2)·(both) − (first alone) leaves the second voice.
    settings.glideMs = 40.0f;
    // tau is 1920 samples at 48 kHz. The expected pitch 72 - 12·exp(-t / tau) gives about 63.11 at
    // 12 ms, 67.59 at 40 ms and 71.40 at 120 ms.
    const double tau = 0.04 * sampleRate;

    struct Case
    {
        const char* name;
        int secondStart;
        bool releaseFirst; // the first note is released as the second starts: legato on its voice
        bool glides;
    };

    for (const auto& c : { Case { "legato in the released voice", samples (0.2), true, true },
                           Case { "a new voice after a pause", samples (0.2), false, true },
                           Case { "a chord within one block", 100, false, false } })
    {
        SCOPED_TRACE (c.name);
        const int n = c.secondStart + samples (0.3);

        synth.reset();
        // Renders the first note alone, for the subtraction below.
        const auto first = render (n, { { 0, on (60) } });

        synth.reset();
        std::vector<Event> events { { 0, on (60) } };
        if (c.releaseFirst)
            events.push_back ({ c.secondStart, off (60) });
        events.push_back ({ c.secondStart, on (72) });
        auto second = render (n, events);

        // In the legato case the second note is the only sound, so nothing is subtracted.
        if (! c.releaseFirst)
            for (size_t i = 0; i < second.size(); ++i)
                second[i] = std::sqrt (2.0f) * second[i] - first[i];

        // The first cycles of the first note after a reset (past the 5 ms attack, during which
        // the moving low-pass shifts the crossings) are at its own pitch.
        EXPECT_NEAR (frequencyNote (meanFrequency (first, samples (0.006), samples (0.03), sampleRate)), 60.0, 0.02);

        // The track starts 6 ms after the second note.
        const auto track = pitchTrack (second, c.secondStart + samples (0.006), n, sampleRate);
        for (const double t : { 0.012, 0.04, 0.12 })
        {
            const auto& point = pointNear (track, c.secondStart + t * sampleRate);
            // point.time is the cycle's own midpoint, so the expected pitch follows where the
            // reading really sits.
            const double expected = c.glides ? 72.0 - 12.0 * std::exp (-(point.time - c.secondStart) / tau) : 72.0;
            EXPECT_NEAR (point.note, expected, 0.1) << "at " << t << " s";
        }
    }
}

TEST_F (MidiSynthTest, AllNotesOffLeavesNoStuckNotes)
{
    enum class Stop { controller123, controller120, allNotesOffWithTail, reset };

    for (const auto stop : { Stop::controller123, Stop::controller120, Stop::allNotesOffWithTail, Stop::reset })
    {
        SCOPED_TRACE ((int) stop);
        synth.reset();

        // Ten notes on two channels under the sustain pedal, some already let go.
        std::vector<Event> events { { 0, cc (64, 127, 1) }, { 0, cc (64, 127, 2) } };
        // Notes 60 to 69 start 10 samples apart, alternating channels 1 and 2.
        for (int k = 0; k < 10; ++k)
            events.push_back ({ 10 * k, on (60 + k, 1 + k % 2) });
        // Notes 60, 63, 66 and 69 get a note-off at 0.1 s; the pedal keeps them sounding, hence
        // ten voices.
        for (int k = 0; k < 10; k += 3)
            events.push_back ({ samples (0.1), off (60 + k, 1 + k % 2) });
        render (samples (0.2), events);
        ASSERT_EQ (soundingVoices(), 10);

        std::vector<Event> stopEvents;
        // Controller 123 is all-notes-off and 120 all-sound-off, both sent on both channels. The
        // other two ways act on the synthesizer directly before rendering.
        if (stop == Stop::controller123 || stop == Stop::controller120)
            for (const int channel : { 1, 2 })
                stopEvents.push_back ({ 0, cc (stop == Stop::controller123 ? 123 : 120, 0, channel) });
        else if (stop == Stop::allNotesOffWithTail)
            synth.synth.allNotesOff (0, true);
        else
            synth.reset();

        const auto after = render (samples (0.7), stopEvents);
        EXPECT_EQ (soundingVoices(), 0);
        // In every case the output is exactly zero from 0.55 s.
        EXPECT_EQ (rms (after.data() + samples (0.55), samples (0.15)), 0.0);
        if (stop == Stop::reset)
        {
            // After a reset the whole render is silent, with no tail.
            EXPECT_EQ (rms (after.data(), (int) after.size()), 0.0);
        }

        // The pedal memory went with the notes: a plain note-off releases again.
        const auto next = render (samples (0.7), { { 0, on (64, 1) }, { samples (0.05), off (64, 1) } });
        EXPECT_EQ (soundingVoices(), 0);
        EXPECT_EQ (rms (next.data() + samples (0.6), samples (0.1)), 0.0);
    }
}

TEST_F (MidiSynthTest, RendersAtMostThePreparedBlockAndLeavesTheRestUntouched)
{
    prepare (48000.0, 256);
    // Every sample starts at 7, so any sample written by the render can be told apart.
    std::vector<float> out (512, 7.0f);
    juce::MidiBuffer midi;
    midi.addEvent (on (69), 0);
    // This asks for 512 samples from a synthesizer prepared for 256.
    synth.render (midi, out.data(), 512, colour, settings);

    EXPECT_TRUE (std::none_of (out.begin(), out.begin() + 256, [] (float x) { return x == 7.0f; }));
    EXPECT_TRUE (std::all_of (out.begin() + 256, out.end(), [] (float x) { return x == 7.0f; }));
}

// The host's block size does not change the sound: voices that started at different samples
// (a note's glide source depends on the block it starts in, so they start far enough apart),
// released, gliding and freed again, with both waveforms, played in blocks of 512 and in blocks
// too short for a voice's pitch and cutoff to change in every block.
TEST_F (MidiSynthTest, TheBlockSizeDoesNotChangeTheSound)
{
    // Notes start at samples 0, 3, 1205 and 5500, a note-off comes at 2000 and all-notes-off at
    // 3001.
    const std::vector<Event> events { { 0, on (48) }, { 3, on (55) }, { 1205, on (67) }, { 2000, off (55) },
                                      { 3001, cc (123, 0) }, { 5500, on (62) } };
    for (const float c : { 0.3f, 0.7f })
    {
        // Colours 0.3 and 0.7 lie on either side of the neutral 0.5.
        colour = c;
        prepare (48000.0, 512);
        const auto expected = render (6000, events);
        for (const int block : { 5, 13 })
        {
            prepare (48000.0, block);
            // Exact equality relies on each prepare call leaving the synthesizer in the same
            // starting state.
            EXPECT_EQ (render (6000, events), expected) << "colour " << c << ", blocks of " << block;
        }
    }
}

TEST_F (MidiSynthTest, RenderingNeverAllocates)
{
    prepare (48000.0, 256);
    settings.breathNoise = 0.3f;
    colour = 0.9f; // saturation, colour noise and breath noise all in use

    // Built beforehand: filling a MIDI buffer allocates, rendering from it must not.
    std::vector<juce::MidiBuffer> blocks (40);
    for (int k = 0; k < 12; ++k) // more notes than voices: stealing
        blocks[(size_t) k].addEvent (on (48 + 3 * k, 1 + k % 3), 17 * k);
    blocks[2].addEvent (cc (64, 127), 5);
    blocks[3].addEvent (cc (1, 100), 0);
    blocks[4].addEvent (juce::MidiMessage::channelPressureChange (2, 90), 30);
    blocks[5].addEvent (juce::MidiMessage::pitchWheel (1, 0), 3);
    blocks[6].addEvent (juce::MidiMessage::pitchWheel (2, 16383), 200);
    blocks[8].addEvent (cc (66, 127, 3), 0);
    for (int k = 0; k < 12; ++k)
        blocks[14].addEvent (off (48 + 3 * k, 1 + k % 3), 10 * k);
    blocks[16].addEvent (cc (64, 0), 100);
    blocks[17].addEvent (cc (121, 0), 0);
    blocks[18].addEvent (cc (66, 0, 3), 0);
    blocks[20].addEvent (on (60), 0);
    blocks[24].addEvent (cc (123, 0), 0);
    blocks[26].addEvent (on (61, 5), 0);
    blocks[28].addEvent (cc (120, 0, 5), 0);

    std::vector<float> out (256);
    // The counter covers every render as well as the direct resets and all-notes-off below.
    AllocationCounter allocations;
    for (size_t k = 0; k < blocks.size(); ++k)
    {
        synth.render (blocks[k], out.data(), 256, colour, settings);
        // The extra calls come after block 30 has rendered, while voices may still be tailing.
        if (k == 30)
        {
            synth.resetPitchWheels();
            synth.synth.allNotesOff (0, true);
        }
    }
    synth.reset();
    EXPECT_EQ (allocations.count(), 0u);
}

TEST_F (MidiSynthTest, DenseRandomMidiGivesFiniteOutput)
{
    std::mt19937 random (1234);
    auto uniform = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    // This list adds volume (7) and controller 67 to the pedals and resets.
    const int controllers[] = { 1, 7, 64, 66, 67, 120, 121, 123 };

    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate, 512);
        std::vector<float> out (1024);
        juce::MidiBuffer midi;

        for (int block = 0; block < 1500; ++block)
        {
            // One block in ten asks for 513–1024 samples, more than the prepared 512; out is sized
            // for that.
            const int n = uniform (0, 9) == 0 ? uniform (513, 1024) : uniform (1, 512);
            midi.clear();
            for (int e = uniform (0, 40); e > 0; --e)
            {
                const int channel = uniform (1, 16);
                // Events may sit up to four samples past the block's end.
                const int at = uniform (0, n + 4);
                switch (uniform (0, 8))
                {
                    case 0: case 1: midi.addEvent (juce::MidiMessage::noteOn (channel, uniform (0, 127), (juce::uint8) uniform (0, 127)), at); break;
                    case 2: midi.addEvent (juce::MidiMessage::noteOff (channel, uniform (0, 127)), at); break;
                    case 3: midi.addEvent (cc (controllers[uniform (0, 7)], uniform (0, 127), channel), at); break;
                    case 4: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, uniform (0, 127)), at); break;
                    case 5: midi.addEvent (juce::MidiMessage::pitchWheel (channel, uniform (0, 1) == 0 ? 0 : 16383), at); break;
                    case 6: midi.addEvent (juce::MidiMessage::pitchWheel (channel, uniform (0, 16383)), at); break;
                    case 7: midi.addEvent (juce::MidiMessage::aftertouchChange (channel, uniform (0, 127), uniform (0, 127)), at); break;
                    default:
                    {
                        // Raw bytes as a careless host might send them, data bytes above 127 included.
                        const juce::uint8 raw[] = { (juce::uint8) uniform (0x80, 0xef), (juce::uint8) uniform (0, 255), (juce::uint8) uniform (0, 255) };
                        midi.addEvent (raw, 3, at);
                        break;
                    }
                }
            }

            // Values are drawn outside their normal ranges: negative glide, breath noise from -0.5
            // to 1.5. colorCurve must hold at least nine entries.
            settings.glideMs = (float) uniform (-5, 300);
            settings.breathNoise = (float) uniform (-50, 150) * 0.01f;
            settings.colorCurve[uniform (0, 8)] = (float) uniform (-12, 12);
            colour = (float) uniform (0, 100) * 0.01f;

            synth.render (midi, out.data(), n, colour, settings);
            // Only the first 512 samples are checked, since a longer request renders only the
            // prepared size.
            for (int i = 0; i < std::min (n, 512); ++i)
                ASSERT_TRUE (std::isfinite (out[(size_t) i]) && std::abs (out[(size_t) i]) < 8.0f)
                    << "block " << block << " sample " << i << ": " << out[(size_t) i];

            // Each of the three resets fires with a chance of about 1 in 61 per block.
            switch (uniform (0, 60))
            {
                // The modulation wheel and pressure are public fields written directly.
                case 0: synth.resetPitchWheels(); synth.modWheel = synth.pressure = 0.0f; break;
                case 1: synth.synth.allNotesOff (0, true); break;
                case 2: synth.reset(); break;
                default: break;
            }
        }

        // Everything stops: no note is left stuck.
        synth.synth.allNotesOff (0, true);
        midi.clear();
        // This is (0.6 · rate) / 512 + 2 blocks. At 8 kHz that is 11 blocks, about 0.70 s; at 192
        // kHz, 227 blocks, about 0.61 s.
        for (int block = 0; block < (int) (0.6 * rate) / 512 + 2; ++block)
            synth.render (midi, out.data(), 512, 0.5f, settings);
        EXPECT_EQ (soundingVoices(), 0);
    }
}

namespace
{
// Voices that keep sounding after their note-off (a tail), so that released, held and
// pedal-held voices all occur; only the framework's bookkeeping matters for stealing.
struct TailVoice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    // A note-off with a tail never clears the note, so such a voice stays active until a note-off
    // without a tail or a steal.
    void stopNote (float, bool allowTailOff) override
    {
        if (! allowTailOff)
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
};

struct AnyNote : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// Subclassing the allocator makes both its own findVoiceToSteal and the base version callable.
// addVoice and addSound pass ownership to the synthesiser.
struct StealingProbe : MidiSynth::VoiceAllocator
{
    StealingProbe()
    {
        for (int i = 0; i < MidiSynth::numVoices; ++i)
            addVoice (new TailVoice());
        addSound (new AnyNote());
    }
    // Queries are made for channel 1 only.
    juce::SynthesiserVoice* ours (int note) const { return findVoiceToSteal (getSound (0).get(), 1, note); }
    // The qualified call bypasses the override and runs juce::Synthesiser's own choice.
    juce::SynthesiserVoice* framework (int note) const { return juce::Synthesiser::findVoiceToSteal (getSound (0).get(), 1, note); }
};
} // namespace

// The stealing rule is the framework's: in every state random playing reaches (held, released,
// sustained and sostenuto-held voices, notes repeated on other channels), it picks the same voice.
TEST (MidiSynthStealing, ChoosesTheVoiceTheFrameworkWould)
{
    StealingProbe probe;
    std::mt19937 rng (23);
    const auto pick = [&rng] (int count) { return (int) (rng() % (unsigned) count); };
    int compared = 0;
    for (int step = 0; step < 4000; ++step)
    {
        // Channels 1–3 and notes 48–71 keep repeats and pedal overlaps frequent.
        const int channel = 1 + pick (3);
        const int note = 48 + pick (24);
        switch (pick (10))
        {
            case 0: probe.handleSustainPedal (channel, pick (2) == 0); break;
            case 1: probe.handleSostenutoPedal (channel, pick (2) == 0); break;
            case 2:
            // Three in four note-offs allow a tail, and a TailVoice then stays active.
            case 3: probe.noteOff (channel, note, 0.5f, pick (4) != 0); break;
            default: probe.noteOn (channel, note, 0.8f); break;
        }
        bool allSounding = true; // the only state in which a voice is stolen
        for (int i = 0; i < probe.getNumVoices(); ++i)
            allSounding = allSounding && probe.getVoice (i)->isVoiceActive();
        if (allSounding)
        {
            const int wanted = 48 + pick (24);
            // The pointers are compared, so both must pick the very same voice object.
            ASSERT_EQ (probe.ours (wanted), probe.framework (wanted)) << "step " << step << ", note " << wanted;
            ++compared;
        }
    }
    // The voices must be full, and so compared, in more than half the 4000 steps.
    EXPECT_GT (compared, 2000);
}
