#include "tests/e2e/EndToEndSupport.h"
#include "tests/support/Analysis.h"
#include "tests/support/HostRunner.h"
#include "tests/support/MidiFile.h"
#include "tests/support/Signals.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// The MIDI source played through the built bundle: murmelio_host renders a voice on the main
// input with a MIDI file, and the output is measured. The voice shapes the synthesizer's
// notes, so a steady vowel on the input lets the notes' pitches be read from the output.

namespace
{
constexpr int rate = 48000;

/** A steady sung "ah" on a low pitch, well below the notes played. */
std::string writeVowel (double seconds)
{
    const auto path = workPath ("midi-vowel-" + std::to_string (samplesAt (seconds, rate)) + ".wav");
    if (! std::filesystem::exists (path))
    {
        SyntheticVoice voice;
        voice.f0 = 82.0;
        voice.sampleRate = rate;
        voice.numSamples = samplesAt (seconds, rate);
        WavData wav;
        wav.sampleRate = rate;
        wav.channels.push_back (makeVoice (voice));
        EXPECT_TRUE (writeWav (path, wav, WavFormat::float32));
    }
    return path;
}

// The synthesizer's notes, as the output's pitch shows them.
struct Render : HostRender
{
    double f0 (double from, double to, double minHz = 150.0, double maxHz = 1200.0) const
    {
        return HostRender::f0 (from, to, minHz, maxHz);
    }
    double note (double from, double to) const { return frequencyNote (f0 (from, to)); }
};

/** Renders `input` with the MIDI file through the bundle; options follow the defaults. */
Render render (const std::string& name, const std::string& input, const MidiFileWriter& midi,
               std::vector<std::string> options = { "--set", "Source=MIDI" })
{
    const auto midiPath = workPath (name + ".mid");
    EXPECT_TRUE (midi.write (midiPath));
    options.insert (options.begin(), { "--in", input, "--midi", midiPath });
    return { renderThroughBundle (name, options) };
}

/** Pitch excursion of a stretch, from frames of 20 ms every 5 ms: peak-to-peak in semitones
    and the rate of its oscillation from the crossings of its mean. */
struct Vibrato
{
    double depth = 0.0;
    double rateHz = 0.0;
};

Vibrato measureVibrato (const Render& r, double from, double to)
{
    const auto frames = trackPitch (r.out.data() + samplesAt (from, r.sampleRate), samplesAt (to - from, r.sampleRate), r.sampleRate,
                                    samplesAt (0.02, r.sampleRate), samplesAt (0.005, r.sampleRate), 150.0, 1200.0);
    std::vector<double> notes;
    for (const auto& f : frames)
        if (f.frequency > 0.0)
            notes.push_back (frequencyNote (f.frequency));
    if (notes.size() < 10)
        return {};

    Vibrato v;
    const auto [low, high] = std::minmax_element (notes.begin(), notes.end());
    v.depth = *high - *low;
    double mean = 0.0;
    for (const double n : notes)
        mean += n / static_cast<double> (notes.size());
    int crossings = 0;
    int first = -1, last = -1;
    for (size_t i = 1; i < notes.size(); ++i)
        if ((notes[i - 1] < mean) != (notes[i] < mean))
        {
            ++crossings;
            last = static_cast<int> (i);
            if (first < 0)
                first = static_cast<int> (i);
        }
    if (crossings >= 3)
        v.rateHz = 0.5 * (crossings - 1) / ((last - first) * 0.005);
    return v;
}
} // namespace

TEST (MidiEndToEnd, NotesPlayAtTheirPitches)
{
    MidiFileWriter midi;
    const int notes[] = { 57, 64, 69, 76 };
    for (int k = 0; k < 4; ++k)
        midi.note (0.3 * k, 0.3 * k + 0.28, notes[k]);

    const auto r = render ("pitches", writeVowel (1.2), midi);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (r.note (0.3 * k + 0.08, 0.3 * k + 0.26), notes[k], 0.03) << "note " << notes[k];
}

// Ten held notes all sound; the eleventh takes the voice of the oldest note that is neither
// the lowest nor the highest (the framework's stealing rule), and the other nine sound on.
TEST (MidiEndToEnd, TenVoicesSoundTogetherAndTheEleventhNoteStealsOne)
{
    // Within one octave, so that no fundamental is another note's harmonic. 62 starts first;
    // 60 and 69, the lowest and highest, are protected from stealing.
    const int ten[] = { 62, 60, 69, 61, 63, 64, 65, 66, 67, 68 };
    MidiFileWriter midi;
    for (int k = 0; k < 10; ++k)
        midi.noteOn (0.02 * k, ten[k]);
    midi.noteOn (0.8, 71);

    const auto r = render ("polyphony", writeVowel (1.6), midi);
    const auto before = [&r] (int note) { return r.levelAtDb (0.3, 0.75, noteFrequency (note)); };
    const auto after = [&r] (int note) { return r.levelAtDb (1.1, 1.55, noteFrequency (note)); };

    double quietest = 0.0;
    for (const int note : ten)
        quietest = std::min (quietest, before (note));
    EXPECT_LT (before (71), quietest - 20.0) << "not yet played";
    EXPECT_GT (after (71), quietest);
    EXPECT_LT (after (62), before (62) - 20.0) << "the stolen note";
    for (const int note : ten)
    {
        if (note != 62)
        {
            EXPECT_NEAR (after (note), before (note), 1.5) << "note " << note;
        }
    }
}

TEST (MidiEndToEnd, PitchWheelBendsTwoSemitonesEachWay)
{
    MidiFileWriter midi;
    midi.note (0.0, 1.2, 64);
    midi.pitchBend (0.3, 0);
    midi.pitchBend (0.6, 16383);
    midi.pitchBend (0.9, 8192);

    const auto r = render ("bend", writeVowel (1.2), midi);
    EXPECT_NEAR (r.note (0.05, 0.28), 64.0, 0.03);
    EXPECT_NEAR (r.note (0.35, 0.58), 62.0, 0.03);
    EXPECT_NEAR (r.note (0.65, 0.88), 64.0 + 1.99976, 0.03);
    EXPECT_NEAR (r.note (0.95, 1.18), 64.0, 0.03);
}

// Full modulation wheel or channel pressure: ±0.5 semitone at 5.5 Hz (the 20 ms pitch frames
// shave about 2 % off the swing); half the wheel, half the depth.
TEST (MidiEndToEnd, ModulationWheelAndChannelPressureGiveVibrato)
{
    struct Case { const char* what; int controller; int value; double depth; };
    const Case cases[] = {
        { "none", 1, 0, 0.0 },
        { "wheel", 1, 127, 1.0 },
        { "half wheel", 1, 64, 64.0 / 127.0 },
        { "pressure", -1, 127, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiFileWriter midi;
        midi.note (0.0, 1.2, 69);
        if (c.controller > 0)
            midi.controller (0.0, c.controller, c.value);
        else
            midi.channelPressure (0.0, c.value);

        const auto r = render (std::string ("vibrato-") + c.what, writeVowel (1.2), midi);
        const auto v = measureVibrato (r, 0.2, 1.15);
        if (c.depth == 0.0)
        {
            EXPECT_LT (v.depth, 0.05);
        }
        else
        {
            EXPECT_NEAR (v.depth, 0.98 * c.depth, 0.05);
            EXPECT_NEAR (v.rateHz, 5.5, 0.2);
        }
    }
}

TEST (MidiEndToEnd, SustainPedalHoldsANotePastItsNoteOff)
{
    const auto vowel = writeVowel (1.8);
    for (const bool pedal : { false, true })
    {
        SCOPED_TRACE (pedal ? "pedal" : "no pedal");
        MidiFileWriter midi;
        midi.note (0.0, 0.2, 64);
        if (pedal)
        {
            midi.controller (0.1, 64, 127);
            midi.controller (0.9, 64, 0);
        }

        const auto r = render (pedal ? "sustain" : "no-sustain", vowel, midi);
        const double f = noteFrequency (64);
        const double held = r.levelAtDb (0.05, 0.19, f);
        if (pedal)
        {
            EXPECT_NEAR (r.levelAtDb (0.5, 0.85, f), held, 1.0);
        }
        else
        {
            EXPECT_LT (r.levelAtDb (0.5, 0.85, f), held - 40.0);
        }
        // The pedal up at 0.9 s releases the note with its 0.5 s tail.
        EXPECT_LT (r.levelAtDb (1.45, 1.75, f), held - 60.0);
    }
}

// The first note of a render starts on its own pitch; a later one glides from the last
// pitch that sounded (a 6 ms time constant in every program), here an octave below.
TEST (MidiEndToEnd, NotesGlideFromTheLastSoundingPitch)
{
    const auto vowel = writeVowel (0.8);
    MidiFileWriter fresh;
    fresh.note (0.4, 0.7, 69);
    MidiFileWriter after;
    after.note (0.0, 0.3, 57);
    after.note (0.4, 0.7, 69);

    const auto a = render ("glide-fresh", vowel, fresh);
    const auto b = render ("glide-after", vowel, after);
    const auto onset = [] (const Render& r, double t) { return frequencyNote (r.f0 (t, t + 0.01, 200.0, 1200.0)); };

    EXPECT_NEAR (onset (a, 0.4), 69.0, 0.6);
    EXPECT_LT (onset (b, 0.4), 66.0);
    EXPECT_GT (onset (b, 0.4), 58.0);
    EXPECT_GT (onset (b, 0.41), onset (b, 0.4));
    EXPECT_NEAR (a.note (0.45, 0.65), 69.0, 0.03);
    EXPECT_NEAR (b.note (0.45, 0.65), 69.0, 0.03);
}

// At the stop the wheels return to rest at once (bend and vibrato gone); 0.3 s later every
// note is released with its 0.5 s tail. Without the stop, nothing changes.
TEST (MidiEndToEnd, StoppingTheTransportCentresTheWheelsAndReleasesTheNotes)
{
    const auto vowel = writeVowel (1.6);
    MidiFileWriter midi;
    midi.noteOn (0.0, 64);
    midi.pitchBend (0.05, 16383);
    midi.controller (0.05, 1, 127);

    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "stopped at 0.5 s" : "playing");
        std::vector<std::string> options { "--set", "Source=MIDI" };
        if (stop)
            options.insert (options.end(), { "--stop-at", "0.5" });
        const auto r = render (stop ? "stop" : "no-stop", vowel, midi, options);

        EXPECT_NEAR (r.note (0.15, 0.48), 66.0, 0.1);
        EXPECT_NEAR (measureVibrato (r, 0.15, 0.48).depth, 0.98, 0.05);
        const double sounding = r.levelDb (0.15, 0.48);
        if (stop)
        {
            EXPECT_NEAR (r.note (0.56, 0.78), 64.0, 0.03);
            EXPECT_LT (measureVibrato (r, 0.56, 0.78).depth, 0.05);
            EXPECT_NEAR (r.levelDb (0.56, 0.78), sounding, 1.0) << "still held until 0.8 s";
            EXPECT_LT (r.levelDb (0.85, 1.0), sounding - 2.0) << "in its release";
            EXPECT_GT (r.levelDb (0.85, 1.0), sounding - 20.0) << "in its release";
            EXPECT_LT (r.levelDb (1.35, 1.55), sounding - 60.0);
        }
        else
        {
            EXPECT_NEAR (r.note (0.56, 0.78), 66.0, 0.1);
            EXPECT_NEAR (r.levelDb (1.35, 1.55), sounding, 1.0);
        }
    }
}

// A spoken sentence on the main input makes the held note speak: the output carries the
// sentence's formants frame by frame (a different sentence's output does not), at the
// note's pitch rather than the speaker's.
TEST (MidiEndToEnd, ASpokenVoiceMakesTheMidiSourceSpeak)
{
    const auto speak = [] (const std::string& name, const std::string& text)
    {
        const auto path = workPath (name);
        const auto run = runProgram ("/usr/bin/env", { "espeak-ng", "-w", path, text });
        WavData wav;
        return run.exitCode == 0 && readWav (path, wav) && wav.numFrames() > 0 ? wav : WavData {};
    };
    const auto sentence = speak ("speech-away.wav", "We were away a year ago. Are you aware of all the lovely melodies?");
    const auto other = speak ("speech-other.wav", "Mother knew his music. She sells sea shells, they said.");
    if (sentence.numFrames() == 0 || other.numFrames() == 0)
        GTEST_SKIP() << "espeak-ng is not available";
    ASSERT_EQ (sentence.sampleRate, other.sampleRate);
    const double seconds = std::max (sentence.numFrames(), other.numFrames()) / static_cast<double> (sentence.sampleRate);

    MidiFileWriter midi;
    midi.note (0.0, seconds, 57);
    const auto shaped = render ("speech-away", workPath ("speech-away.wav"), midi);
    const auto control = render ("speech-other", workPath ("speech-other.wav"), midi);

    const auto& voice = sentence.channels[0];
    const int n = std::min ({ static_cast<int> (voice.size()), static_cast<int> (other.channels[0].size()),
                              static_cast<int> (shaped.out.size()), static_cast<int> (control.out.size()) });
    const double fs = sentence.sampleRate;
    const auto match = compareEnvelopes (voice.data(), shaped.out.data(), n, fs);
    const auto mismatch = compareEnvelopes (voice.data(), control.out.data(), n, fs);
    EXPECT_GT (match.voicedFrames, match.frames / 2);
    EXPECT_GT (match.meanCorrelation, 0.28);
    EXPECT_LT (mismatch.meanCorrelation, match.meanCorrelation - 0.25);

    const auto frames = trackPitch (shaped.out.data(), n, fs, samplesAt (0.04, fs), samplesAt (0.02, fs), 70.0, 800.0);
    std::vector<double> pitches;
    for (const auto& f : frames)
        if (f.clarity > 0.8 && f.rms > 0.01)
            pitches.push_back (f.frequency);
    ASSERT_GT (pitches.size(), frames.size() / 2);
    std::sort (pitches.begin(), pitches.end());
    EXPECT_NEAR (pitches[pitches.size() / 2], noteFrequency (57), 1.0);
    EXPECT_NEAR (pitches[pitches.size() / 10], noteFrequency (57), 3.0);
    EXPECT_NEAR (pitches[pitches.size() * 9 / 10], noteFrequency (57), 3.0);
}

// A fresh instance decides its source by itself, once: the first MIDI note chooses MIDI, the
// first sidechain signal SIDECHAIN (also when both come at once). A host reading `mode` after
// the processor's next timer tick sees the choice, and the latency follows it.
TEST (MidiEndToEnd, AFreshInstanceChoosesItsSourceAndTheHostSeesIt)
{
    const auto vowel = writeVowel (0.6);
    const auto carrier = workPath ("auto-sidechain.wav");
    {
        WavData wav;
        wav.sampleRate = rate;
        wav.channels.push_back (makeSawtooth (110.0, rate, samplesAt (0.6, rate), 0.3f));
        ASSERT_TRUE (writeWav (carrier, wav, WavFormat::float32));
    }

    struct Case { const char* what; bool notes; bool sidechain; const char* source; int latency; };
    const Case cases[] = {
        { "neither", false, false, "VOICE", 3840 },
        { "notes", true, false, "MIDI", 0 },
        { "sidechain", false, true, "SIDECHAIN", 0 },
        { "both in the first block", true, true, "SIDECHAIN", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiFileWriter midi;
        if (c.notes)
            midi.note (0.0, 0.6, 64);
        std::vector<std::string> options;
        if (c.sidechain)
            options = { "--sidechain-in", carrier, "--sidechain", "mono" };

        const auto r = render (std::string ("auto-") + c.what, vowel, midi, options);
        EXPECT_EQ (r.run.value ("final Source"), c.source);
        EXPECT_EQ (r.run.value ("latency"), std::to_string (c.latency) + " samples");
        // What sounds: the note, the sidechain's 110 Hz, or the voice's own 82 Hz.
        const double expected = c.sidechain ? 110.0 : (c.notes ? noteFrequency (64) : 82.0);
        EXPECT_NEAR (r.f0 (0.2, 0.55, 70.0, 800.0), expected, 0.01 * expected);
    }
}

// Hosts may send MIDI in process calls of no samples: delivered that way, the notes of a
// fresh instance choose the MIDI source, play at their pitches and stop at their note-offs.
TEST (MidiEndToEnd, NotesInCallsOfNoSamplesPlayAndStop)
{
    MidiFileWriter midi;
    midi.note (0.1, 0.5, 64);
    midi.note (0.6, 0.9, 69);
    const auto r = render ("empty-blocks", writeVowel (1.7), midi, { "--midi-in-empty-blocks" });

    EXPECT_EQ (r.run.value ("final Source"), "MIDI");
    EXPECT_NEAR (r.note (0.2, 0.45), 64.0, 0.03);
    EXPECT_NEAR (r.note (0.7, 0.88), 69.0, 0.03);
    const double sounding = r.levelDb (0.7, 0.88);
    EXPECT_LT (r.levelDb (1.5, 1.7), sounding - 60.0) << "the last note's release is over";
}
