#include "engine/pitch/YinPitchDetector.h"
#include "engine/pitch/NoteTracker.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NoteTrackerTestAccess.h"
#include "tests/support/Signals.h"
#include "tests/support/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <unistd.h>

using namespace murmelio;

namespace
{
struct Analysis
{
    int sample; // engine sample that completed it
    float f0, aperiodicity, octaveDip, energyDb;
};

std::vector<Analysis> analyse (YinPitchDetector& detector, const std::vector<float>& signal)
{
    std::vector<Analysis> out;
    for (size_t i = 0; i < signal.size(); ++i)
        if (detector.pushSample (signal[i]))
            out.push_back ({ static_cast<int> (i), detector.f0, detector.aperiodicity, detector.octaveDip, detector.energyDb });
    return out;
}

std::vector<Analysis> analyse (double rate, const std::vector<float>& signal)
{
    YinPitchDetector detector;
    detector.prepare (rate);
    return analyse (detector, signal);
}

// The voice engine's voicing rule for a frame, without its hold.
bool voiced (const Analysis& a)
{
    return a.energyDb > -50.0f && a.aperiodicity < 0.2f && a.octaveDip < 0.15f;
}

double cents (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

// Analyses whose window lies wholly inside the signal (ring full: window plus longest lag).
std::vector<Analysis> settled (const std::vector<Analysis>& all, double rate)
{
    std::vector<Analysis> out;
    for (const auto& a : all)
        if (a.sample > static_cast<int> (0.06 * rate))
            out.push_back (a);
    return out;
}

struct Tracked
{
    float smoothedNote;
    int note;
    bool inPhrase;      // the tracker has left its phrase start
    bool afterUnvoiced; // the first frame taken after an unvoiced one
};

// The frames as the voice engine hands them to its note tracker: its voicing rule with the
// hysteresis and the hold. One entry per frame the tracker took.
std::vector<Tracked> track (const std::vector<Analysis>& frames)
{
    NoteTracker tracker;
    std::vector<Tracked> out;
    bool isVoiced = false, sinceUnvoiced = false;
    int held = 0;
    for (const auto& a : frames)
    {
        const bool octaveTest = a.octaveDip < 0.0f || a.octaveDip < (isVoiced ? 0.3f : 0.15f);
        if (a.energyDb > -50.0f && octaveTest && a.aperiodicity < (isVoiced ? 0.3f : 0.2f))
        {
            isVoiced = true;
            held = 0;
            tracker.update (a.f0, a.energyDb);
            out.push_back ({ tracker.getSmoothedNote(), tracker.getNote(), ! NoteTrackerTestAccess::onset (tracker), sinceUnvoiced });
            sinceUnvoiced = false;
        }
        else if (isVoiced && held < 3 && a.energyDb > -46.0f && a.aperiodicity < 0.45f && octaveTest)
        {
            ++held;
        }
        else
        {
            isVoiced = false;
            sinceUnvoiced = true;
            tracker.markUnvoiced();
        }
    }
    return out;
}

// Frames off by an octave may number at most `allowed` and must lie in one unbroken stretch,
// which the note tracker's octave folding takes back.
void expectAtMostOneShortSlip (const std::vector<int>& wrongFrames, int allowed, const std::string& what)
{
    EXPECT_LE (static_cast<int> (wrongFrames.size()), allowed) << what;
    if (! wrongFrames.empty())
    {
        EXPECT_EQ (wrongFrames.back() - wrongFrames.front() + 1, static_cast<int> (wrongFrames.size()))
            << what << ": the wrong frames are not one stretch";
    }
}
} // namespace

TEST (YinPitchDetector, SizesFollowTheEngineRate)
{
    struct Case
    {
        double rate;
        int decimation, windowLength, minLag, maxLag, ringLength, hop;
    };
    const Case cases[] = {
        { 44100.0, 4, 265, 10, 170, 435, 88 },
        { 48000.0, 4, 288, 10, 185, 473, 96 },
        { 22050.0, 2, 265, 10, 170, 435, 88 },
        { 32000.0, 3, 256, 9, 165, 421, 85 },
        { 96000.0, 9, 256, 9, 165, 421, 85 },
    };
    for (const auto& c : cases)
    {
        YinPitchDetector detector;
        detector.prepare (c.rate);
        EXPECT_EQ (detector.decimation, c.decimation) << c.rate;
        EXPECT_EQ (detector.windowLength, c.windowLength) << c.rate;
        EXPECT_EQ (detector.minLag, c.minLag) << c.rate;
        EXPECT_EQ (detector.maxLag, c.maxLag) << c.rate;
        EXPECT_EQ (detector.ringLength, c.ringLength) << c.rate;
        EXPECT_EQ (detector.hop, c.hop) << c.rate;
    }
}

TEST (YinPitchDetector, SilenceGivesTheShortestLagAndNoEnergy)
{
    YinPitchDetector detector;
    detector.prepare (44100.0);
    const auto frames = analyse (detector, std::vector<float> (44100, 0.0f));
    ASSERT_FALSE (frames.empty());
    EXPECT_EQ (frames.front().sample + 1, 4 * 88);
    for (const auto& a : frames)
    {
        EXPECT_FLOAT_EQ (a.f0, 1102.5f);
        EXPECT_EQ (a.aperiodicity, 1.0f);
        EXPECT_EQ (a.octaveDip, 1.0f);
        EXPECT_EQ (a.energyDb, -120.0f);
    }
}

TEST (YinPitchDetector, SinesAtTheDetectorRate)
{
    // At 11025 Hz nothing is decimated: the lags of the analysis are those of the sine itself.
    const auto at220 = settled (analyse (11025.0, makeSine (220.0, 11025.0, 11025, 0.5f)), 11025.0);
    ASSERT_FALSE (at220.empty());
    for (const auto& a : at220)
    {
        EXPECT_NEAR (a.f0, 220.0f, 0.1f);
        EXPECT_LT (a.aperiodicity, 0.01f);
        EXPECT_GE (a.octaveDip, 0.0f);
        EXPECT_LT (a.octaveDip, 0.01f);
        EXPECT_NEAR (a.energyDb, 10.0f * std::log10 (0.125f), 0.2f);
    }
    const auto at110 = settled (analyse (11025.0, makeSine (110.0, 11025.0, 11025, 0.5f)), 11025.0);
    for (const auto& a : at110)
    {
        EXPECT_NEAR (a.f0, 110.0f, 0.1f);
        EXPECT_EQ (a.octaveDip, -1.0f); // 2 · 100 + 3 is past the longest lag
    }
}

TEST (YinPitchDetector, SteadyVoicesWithinOnePercentAtEveryEngineRate)
{
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 50000.0 })
    {
        for (double f0 : { 70.0, 82.0, 110.0, 147.0, 220.0, 311.0, 440.0, 622.0, 880.0, 1000.0 })
        {
            SyntheticVoice voice;
            voice.f0 = f0;
            voice.sampleRate = rate;
            voice.numSamples = static_cast<int> (0.5 * rate);
            for (const auto* kind : { "pulse", "saw" })
            {
                const auto signal = std::string (kind) == "pulse" ? makeVoice (voice)
                                                                   : makeSawtooth (f0, rate, voice.numSamples, 0.3f);
                const auto frames = settled (analyse (rate, signal), rate);
                ASSERT_GE (frames.size(), 40u);
                int worst = 0;
                double worstCents = 0.0;
                for (const auto& a : frames)
                {
                    const double c = cents (a.f0, f0);
                    if (std::abs (c) > std::abs (worstCents))
                        worstCents = c;
                    worst += voiced (a) ? 0 : 1;
                }
                // 1 % is 17.2 cents.
                EXPECT_LT (std::abs (worstCents), 17.2) << kind << " " << f0 << " Hz at " << rate;
                EXPECT_EQ (worst, 0) << "unvoiced frames: " << kind << " " << f0 << " Hz at " << rate;
            }
        }
    }
}

TEST (YinPitchDetector, NoOctaveErrorsOnVibratoJitterAndBreath)
{
    struct Case
    {
        double vibratoCents, jitter, noise;
        const char* what;
        int voicedPercent; // frames the engine's voicing rule accepts
        // Frames the detector itself may put an octave off, in one stretch. Breath noise rung by
        // a formant near 1.5 f0 repeats at twice the period; on the all-three signal one frame's
        // double-period dip comes out just over twice as deep, which the octave correction takes
        // for a sub-harmonic, as it should. The note tracker must fold it back.
        int octaveSlip;
    };
    const Case cases[] = {
        { 50.0, 0.0, 0.0, "vibrato", 90, 0 },
        { 0.0, 0.005, 0.0, "jitter", 90, 0 },
        { 0.0, 0.0, 0.05, "breath", 90, 0 },
        { 60.0, 0.005, 0.05, "all three", 60, 1 },
    };
    const std::vector<std::vector<Formant>> vowels = {
        { { 700.0, 90.0 }, { 1200.0, 100.0 }, { 2600.0, 140.0 } }, // a
        { { 300.0, 60.0 }, { 2300.0, 100.0 }, { 3000.0, 150.0 } }, // i
        { { 320.0, 60.0 }, { 800.0, 80.0 }, { 2400.0, 140.0 } },   // u
    };
    for (double rate : { 22050.0, 44100.0, 48000.0 })
        for (double f0 : { 75.0, 100.0, 150.0, 220.0, 330.0, 500.0, 800.0 })
            for (const auto& formants : vowels)
                for (const auto& c : cases)
                {
                    SyntheticVoice voice;
                    voice.f0 = f0;
                    voice.sampleRate = rate;
                    voice.numSamples = static_cast<int> (1.0 * rate);
                    voice.formants = formants;
                    // Singers raise the first formant above a high fundamental.
                    voice.formants[0].frequency = std::max (formants[0].frequency, 1.2 * f0);
                    voice.vibratoRateHz = 5.5;
                    voice.vibratoDepthCents = c.vibratoCents;
                    voice.jitter = c.jitter;
                    voice.noiseLevel = c.noise;
                    voice.seed = static_cast<std::uint32_t> (f0);
                    const std::string what = std::string (c.what) + " " + std::to_string (static_cast<int> (f0)) + " Hz at "
                                             + std::to_string (static_cast<int> (rate)) + " F1 "
                                             + std::to_string (static_cast<int> (voice.formants[0].frequency));

                    const auto frames = settled (analyse (rate, makeVoice (voice)), rate);
                    std::vector<int> octaveErrors;
                    int voicedFrames = 0;
                    for (size_t i = 0; i < frames.size(); ++i)
                    {
                        voicedFrames += voiced (frames[i]) ? 1 : 0;
                        // Beyond the vibrato's swing by more than a semitone is a wrong period.
                        if (std::abs (cents (frames[i].f0, f0)) > c.vibratoCents + 100.0)
                            octaveErrors.push_back (static_cast<int> (i));
                    }
                    expectAtMostOneShortSlip (octaveErrors, c.octaveSlip, what);
                    EXPECT_GE (voicedFrames * 100, static_cast<int> (frames.size()) * c.voicedPercent) << what;

                    // What the voice oscillator follows stays within the same bound.
                    const float bound = static_cast<float> ((c.vibratoCents + 100.0) / 100.0);
                    const float nominal = static_cast<float> (frequencyNote (f0));
                    for (const auto& t : track (frames))
                    {
                        EXPECT_LE (std::abs (t.smoothedNote - nominal), bound) << what;
                        if (t.inPhrase)
                        {
                            EXPECT_LE (std::abs (static_cast<float> (t.note) - nominal), bound) << what;
                        }
                    }
                }
}

TEST (YinPitchDetector, NoiseIsAperiodic)
{
    for (double rate : { 22050.0, 44100.0, 48000.0 })
    {
        YinPitchDetector detector;
        detector.prepare (rate);
        const auto frames = settled (analyse (detector, makeWhiteNoise (static_cast<int> (rate), 7, 0.5f)), rate);
        ASSERT_FALSE (frames.empty());
        for (const auto& a : frames)
        {
            EXPECT_GT (a.aperiodicity, 0.3f) << rate; // fails the voicing rule, held frames included
            EXPECT_TRUE (std::isfinite (a.f0));
            EXPECT_GE (a.f0, detector.sampleRate / (detector.maxLag + 1)) << rate;
            EXPECT_LE (a.f0, detector.sampleRate / (std::max (detector.minLag, 2) - 1)) << rate;
            EXPECT_GT (a.energyDb, -30.0f);
        }
    }
}

TEST (YinPitchDetector, ResetRestartsTheCountersAndClearsTheRing)
{
    YinPitchDetector detector;
    detector.prepare (48000.0);
    analyse (detector, makeSine (200.0, 48000.0, 5000, 0.5f));
    const float dip = detector.octaveDip;
    detector.reset();
    EXPECT_EQ (detector.f0, 0.0f);
    EXPECT_EQ (detector.aperiodicity, 1.0f);
    EXPECT_EQ (detector.energyDb, -120.0f);
    EXPECT_EQ (detector.octaveDip, dip);
    const auto frames = analyse (detector, std::vector<float> (4 * 96, 0.0f));
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].sample + 1, 4 * 96);
    EXPECT_EQ (frames[0].energyDb, -120.0f); // nothing of the sine is left
}

TEST (YinPitchDetector, VeryLowRatesStillScanFromLagTwo)
{
    // At 2000 Hz the shortest lag would be 1.
    YinPitchDetector detector;
    detector.prepare (2000.0);
    EXPECT_EQ (detector.decimation, 1);
    EXPECT_EQ (detector.minLag, 1);
    const auto frames = settled (analyse (detector, makeSine (100.0, 2000.0, 2000, 0.5f)), 2000.0);
    ASSERT_FALSE (frames.empty());
    EXPECT_NEAR (frames.back().f0, 100.0f, 1.0f);
}

TEST (YinPitchDetector, UnusableInputAndRatesDoNotBreakIt)
{
    YinPitchDetector detector;
    for (double rate : { 0.0, -44100.0, std::nan (""), static_cast<double> (INFINITY), 1.0 })
    {
        detector.prepare (rate);
        EXPECT_GE (detector.maxLag, 2) << rate;
        EXPECT_GT (detector.hop, 0) << rate;
        EXPECT_GT (detector.windowLength, 0) << rate;
        analyse (detector, makeSine (150.0, 44100.0, 2000, 0.5f));
    }
    detector.prepare (44100.0);
    std::vector<float> bad (20000, std::nanf (""));
    bad[100] = INFINITY;
    const auto frames = analyse (detector, bad);
    ASSERT_FALSE (frames.empty());
    detector.prepare (44100.0); // the engine's guard prepares it afresh
    const auto recovered = settled (analyse (detector, makeSine (220.0, 44100.0, 22050, 0.5f)), 44100.0);
    ASSERT_FALSE (recovered.empty());
    EXPECT_NEAR (recovered.back().f0, 220.0f, 1.0f);
}

TEST (YinPitchDetector, PushAndAnalyseDoNotAllocate)
{
    YinPitchDetector detector;
    detector.prepare (44100.0);
    const auto voice = makeVoice (SyntheticVoice {});
    AllocationCounter counter;
    int analyses = 0;
    for (float x : voice)
        analyses += detector.pushSample (x) ? 1 : 0;
    detector.analyse();
    detector.reset();
    EXPECT_GT (analyses, 100);
    EXPECT_EQ (counter.count(), 0u);
}

namespace
{
// Speech synthesis renders real speech into a scratch file of the system's temporary folder,
// removed once read; skipped where espeak-ng is missing.
bool renderSpeech (const std::string& voiceName, const std::string& text, std::vector<float>& out, double& rate)
{
    // The process id keeps runs in parallel apart.
    const auto path = (std::filesystem::temp_directory_path()
                       / ("murmelio-pitch-speech-" + voiceName + "-" + std::to_string (::getpid()) + ".wav")).string();
    const std::string command = "espeak-ng -v " + voiceName + " -w '" + path + "' '" + text + "' >/dev/null 2>&1";
    const bool spoken = std::system (command.c_str()) == 0;
    WavData wav;
    const bool read = spoken && readWav (path, wav);
    std::error_code ignored;
    std::filesystem::remove (path, ignored);
    if (! read || wav.numChannels() < 1)
        return false;
    out = wav.channels[0];
    rate = wav.sampleRate;
    return true;
}
} // namespace

TEST (YinPitchDetector, RealSpeechHasNoOctaveJumps)
{
    struct Case
    {
        const char* voice;
        double lowest, highest; // where the synthesised voice's pitch can lie
        // Frames the detector itself may put an octave off, in one stretch. The female voice
        // doubles its period for about 25 ms: there the waveform repeats every two cycles far
        // better than every cycle, so the detector reports the longer period, and the note
        // tracker must fold it back.
        int octaveSlip;
    };
    const Case cases[] = { { "en", 60.0, 250.0, 0 }, { "en+f3", 100.0, 500.0, 3 }, { "de", 60.0, 250.0, 0 } };
    const std::string text = "We were away a year ago. Are you aware of all the lovely melodies we know?";
    for (const auto& c : cases)
    {
        std::vector<float> speech;
        double rate = 0.0;
        if (! renderSpeech (c.voice, text, speech, rate))
            GTEST_SKIP() << "espeak-ng is not available";

        for (double engineRate : { rate, 2.0 * rate })
        {
            const std::string what = std::string (c.voice) + " at " + std::to_string (static_cast<int> (engineRate));
            std::vector<float> signal = speech;
            if (engineRate != rate) // the same speech at twice the rate: linear interpolation is enough below 1.8 kHz
            {
                signal.assign (speech.size() * 2, 0.0f);
                for (size_t i = 0; i + 1 < speech.size(); ++i)
                {
                    signal[2 * i] = speech[i];
                    signal[2 * i + 1] = 0.5f * (speech[i] + speech[i + 1]);
                }
            }
            const auto frames = analyse (engineRate, signal);
            int voicedFrames = 0;
            std::vector<int> octaveErrors;
            for (size_t i = 0; i < frames.size(); ++i)
            {
                const auto& a = frames[i];
                if (! voiced (a))
                    continue;
                ++voicedFrames;
                EXPECT_GE (a.f0, c.lowest) << what << " frame at " << a.sample;
                EXPECT_LE (a.f0, c.highest) << what << " frame at " << a.sample;
                // Intonation moves a few cents per 8 ms; an octave error lies about 1200 cents
                // from the voiced frames within 64 ms around it.
                std::vector<float> around;
                for (size_t j = i < 8 ? 0 : i - 8; j <= std::min (i + 8, frames.size() - 1); ++j)
                    if (voiced (frames[j]))
                        around.push_back (frames[j].f0);
                std::nth_element (around.begin(), around.begin() + static_cast<long> (around.size() / 2), around.end());
                if (std::abs (cents (a.f0, around[around.size() / 2])) > 500.0)
                    octaveErrors.push_back (static_cast<int> (i));
            }
            EXPECT_GE (voicedFrames, static_cast<int> (frames.size()) / 3) << what;
            expectAtMostOneShortSlip (octaveErrors, c.octaveSlip, what);

            // Nor does the note tracker jump between frames of one voiced stretch.
            const auto notes = track (frames);
            for (size_t i = 1; i < notes.size(); ++i)
            {
                if (notes[i].afterUnvoiced)
                    continue;
                EXPECT_LT (std::abs (notes[i].smoothedNote - notes[i - 1].smoothedNote), 5.0f) << what;
                if (notes[i - 1].inPhrase)
                {
                    EXPECT_LT (std::abs (notes[i].note - notes[i - 1].note), 5) << what;
                }
            }
        }
    }
}
