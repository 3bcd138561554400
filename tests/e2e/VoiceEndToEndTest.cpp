#include "tests/e2e/EndToEndSupport.h"
#include "tests/e2e/Speech.h"
#include "tests/support/Analysis.h"
#include "tests/support/HostRunner.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The talking carrier end to end: speech rendered by espeak-ng at test time goes through the
// built bundle in murmelio_host, and the output is measured: its pitch, how its spectral
// envelope follows the voice's, the program crossfade, the latency and the dry/wet alignment.

namespace
{
constexpr int speechRate = 44100;

// Formant shift of each program's profile: TALK reads the voice 1.85 semitones
// low, SHINE 2.1 semitones high; the envelope comparison moves the voice's formants to match.
const std::map<std::string, double> formantShift { { "PURE", 0.0 }, { "TALK", -1.85 }, { "SHINE", 2.1 },
                                                   { "RETRO", 0.0 }, { "ROBO", 0.0 } };

// The output follows the voice's envelope when the mean correlation over the voice's voiced
// frames reaches this; a plain sawtooth against the same voice scores about 0.
constexpr double envelopeFollows = 0.45;
constexpr double plainCarrierAtMost = 0.2;


/** Cents from the nearest pitch class of `mask` (bit 0 = C). */
double centsFromScale (double frequency, std::uint16_t mask)
{
    const double note = frequencyNote (frequency);
    double best = 1200.0;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        if ((mask & (1u << pitchClass)) == 0)
            continue;
        const double distance = std::remainder (note - pitchClass, 12.0); // −6 … 6 semitones
        best = std::min (best, 100.0 * std::fabs (distance));
    }
    return best;
}

const std::string& phrase()
{
    static const std::string path = speak ("phrase", "Hello, I am a talking carrier.");
    return path;
}

/** A sung "ah", slow and high (espeak-ng's pitch 70 of 99), gliding down over about a second. */
const std::string& sungVowel()
{
    static const std::string path = speak ("vowel", "aaaaaah", { "-p", "70", "-s", "60" });
    return path;
}

HostRender render (const std::string& name, const std::string& input, std::vector<std::string> options,
                   double tailSeconds = 0.25)
{
    options.insert (options.begin(), { "--in", input, "--tail", std::to_string (tailSeconds) });
    return renderThroughBundle (name, options);
}

/** The voice's voiced frames (40 ms, 20 ms apart), the output's pitch there, its distance from
    a scale, and the envelope comparison over the same frames. */
struct VoiceMeasure
{
    int voiceFrames = 0;        // frames where the voice is voiced and loud
    int voicedOutput = 0;       // … of them, frames where the output is clearly periodic
    int onScale = 0;            // … of those, frames within 30 cents of the scale
    double worstCents = 0.0;
    double medianF0 = 0.0;
    EnvelopeComparison envelope;
};

VoiceMeasure measure (const std::vector<float>& voice, const std::vector<float>& output, double sampleRate,
                      std::uint16_t scaleMask, double shiftSemitones)
{
    VoiceMeasure m;
    const int n = static_cast<int> (std::min (voice.size(), output.size()));
    const int frame = samplesAt (0.04, sampleRate);
    const auto in = trackPitch (voice.data(), n, sampleRate, frame, frame / 2);
    const auto out = trackPitch (output.data(), n, sampleRate, frame, frame / 2);
    double loudest = 0.0;
    for (const auto& f : in)
        loudest = std::max (loudest, f.rms);

    std::vector<double> f0s;
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i].clarity < 0.6 || in[i].rms < 0.03 * loudest)
            continue;
        ++m.voiceFrames;
        if (out[i].clarity < 0.7 || out[i].frequency <= 0.0)
            continue;
        ++m.voicedOutput;
        f0s.push_back (out[i].frequency);
        const double cents = centsFromScale (out[i].frequency, scaleMask);
        m.worstCents = std::max (m.worstCents, cents);
        m.onScale += cents <= 30.0 ? 1 : 0;
    }
    if (! f0s.empty())
    {
        std::nth_element (f0s.begin(), f0s.begin() + static_cast<long> (f0s.size() / 2), f0s.end());
        m.medianF0 = f0s[f0s.size() / 2];
    }

    EnvelopeOptions options;
    options.formantShiftSemitones = shiftSemitones;
    m.envelope = compareEnvelopes (voice.data(), output.data(), n, sampleRate, options);
    return m;
}

double plainSawtoothScore (const std::vector<float>& voice, double sampleRate, double frequency)
{
    const auto saw = makeSawtooth (frequency, sampleRate, static_cast<int> (voice.size()), 0.3f);
    return meanEnvelopeCorrelation (voice.data(), saw.data(), static_cast<int> (voice.size()), sampleRate);
}

void report (const std::string& what, const VoiceMeasure& m)
{
    std::printf ("[ measured ] %s: voiced %d/%d, on scale %d, worst %.1f cents, median f0 %.1f Hz, "
                 "envelope %.3f over %d frames\n",
                 what.c_str(), m.voicedOutput, m.voiceFrames, m.onScale, m.worstCents, m.medianF0,
                 m.envelope.meanCorrelation, m.envelope.voicedFrames);
}

constexpr std::uint16_t cMajor = 0x0AB5;
constexpr std::uint16_t chromatic = 0x0FFF;
} // namespace

// Speech and a sung vowel on the VOICE source, scale MAJOR on C: the carrier sings notes of C
// major and speaks with the voice's formants (moved by the program's formant shift).
TEST (VoiceEndToEnd, SpeechSingsOnTheScaleWithTheVoicesEnvelope)
{
    struct Case
    {
        const char* name;
        const std::string* input;
        const char* program;
    };
    for (const Case& c : { Case { "phrase", &phrase(), "TALK" }, Case { "phrase", &phrase(), "PURE" },
                           Case { "vowel", &sungVowel(), "TALK" } })
    {
        const std::string what = std::string (c.name) + "-" + c.program + "-c-major";
        const auto r = render (what, *c.input, { "--set", "scale=MAJOR", "--set", "key=C", "--set",
                                                  std::string ("program=") + c.program });
        EXPECT_EQ (r.latency, 3528) << what;
        const auto voice = readMono (*c.input);
        const auto m = measure (voice, r.aligned(), speechRate, cMajor, formantShift.at (c.program));
        report (what, m);

        EXPECT_GT (m.voiceFrames, 30) << what;
        EXPECT_GE (m.voicedOutput, 0.8 * m.voiceFrames) << what;
        EXPECT_GE (m.onScale, 0.95 * m.voicedOutput) << what << ": worst " << m.worstCents << " cents";
        EXPECT_GE (m.envelope.meanCorrelation, envelopeFollows) << what;

        // The control: a plain sawtooth on the same notes does not pass for the voice.
        const double control = plainSawtoothScore (voice, speechRate, m.medianF0 > 0.0 ? m.medianF0 : 110.0);
        std::printf ("[ measured ] %s: plain sawtooth envelope %.3f\n", what.c_str(), control);
        EXPECT_LT (control, plainCarrierAtMost) << what;
    }
}

// The default scale AUTO: until a key is found every semitone is allowed, and afterwards the
// detected scale's notes, so the output sits on semitones; the envelope follows as above.
TEST (VoiceEndToEnd, SpeechOnTheDefaultAutoScaleSingsSemitones)
{
    const auto r = render ("phrase-auto", phrase(), {});
    const auto voice = readMono (phrase());
    const auto m = measure (voice, r.aligned(), speechRate, chromatic, formantShift.at ("TALK"));
    report ("phrase-TALK-auto", m);
    EXPECT_GE (m.voicedOutput, 0.8 * m.voiceFrames);
    EXPECT_GE (m.onScale, 0.95 * m.voicedOutput) << "worst " << m.worstCents << " cents";
    EXPECT_GE (m.envelope.meanCorrelation, envelopeFollows);
}

// SIDECHAIN: a sawtooth on the sidechain keeps its pitch and takes the voice's envelope.
TEST (VoiceEndToEnd, SidechainSawtoothKeepsItsPitchAndTakesTheEnvelope)
{
    const auto voice = readMono (phrase());
    constexpr double sawHz = 110.0;
    const auto saw = makeSawtooth (sawHz, speechRate, static_cast<int> (voice.size()) + samplesAt (0.5, speechRate), 0.3f);
    const auto sawPath = workPath ("sidechain-saw.wav");
    writeMono (sawPath, saw, speechRate, 2);

    for (const char* program : { "TALK", "PURE" })
    {
        const std::string what = std::string ("sidechain-") + program;
        const auto r = render (what, phrase(), { "--sidechain", "stereo", "--sidechain-in", sawPath, "--set", "mode=SIDECHAIN",
                                                 "--set", std::string ("program=") + program });
        EXPECT_EQ (r.latency, 0) << what; // no lookahead on an external carrier at the host rate
        const auto m = measure (voice, r.aligned(), speechRate, chromatic, formantShift.at (program));
        report (what, m);
        EXPECT_GE (m.voicedOutput, 0.8 * m.voiceFrames) << what;
        EXPECT_NEAR (m.medianF0, sawHz, 0.005 * sawHz) << what;
        EXPECT_GE (m.envelope.meanCorrelation, envelopeFollows) << what;
    }
    const double control = plainSawtoothScore (voice, speechRate, sawHz);
    std::printf ("[ measured ] sidechain: the sawtooth itself %.3f\n", control);
    EXPECT_LT (control, plainCarrierAtMost);
}

// Every program makes finite sound of the phrase.
TEST (VoiceEndToEnd, EveryProgramRendersFiniteSound)
{
    const auto voice = readMono (phrase());
    for (const char* program : { "PURE", "TALK", "SHINE", "RETRO", "ROBO" })
    {
        const auto r = render (std::string ("program-") + program, phrase(), { "--set", std::string ("program=") + program });
        const auto out = r.aligned();
        const bool finite = std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); });
        const double level = rms (out.data(), static_cast<int> (std::min (out.size(), voice.size())));
        const float peak = std::fabs (*std::max_element (out.begin(), out.end(), [] (float a, float b) {
            return std::fabs (a) < std::fabs (b);
        }));
        std::printf ("[ measured ] program %s: rms %.4f (voice %.4f), peak %.3f\n", program, level,
                     rms (voice.data(), static_cast<int> (voice.size())), peak);
        EXPECT_TRUE (finite) << program;
        EXPECT_GT (level, 0.01) << program;
        EXPECT_LT (peak, 4.0f) << program;
    }
}

// Program changes during the render (host automation through --set-at) crossfade: the largest
// sample-to-sample step around a change stays within that of the signal on either side.
TEST (VoiceEndToEnd, ProgramChangeMidRenderCrossfadesWithoutAClick)
{
    SyntheticVoice v;
    v.f0 = 130.0;
    v.sampleRate = speechRate;
    v.numSamples = samplesAt (2.4, speechRate);
    v.vibratoRateHz = 5.0;
    v.vibratoDepthCents = 30.0;
    const auto input = workPath ("program-change-voice.wav");
    writeMono (input, makeVoice (v), speechRate);

    const double changes[] = { 0.8, 1.6 };
    const auto r = render ("program-change", input,
                           { "--set", "program=TALK", "--set", "scale=MAJOR", "--set-at", "0.8:program=ROBO",
                             "--set-at", "1.6:program=PURE" });
    const auto& out = r.out; // the fade acts at the output's own time
    const auto largestStep = [&out] (double from, double to) {
        float step = 0.0f;
        for (int i = std::max (1, samplesAt (from, speechRate)); i < std::min (samplesAt (to, speechRate), static_cast<int> (out.size())); ++i)
            step = std::max (step, std::fabs (out[static_cast<size_t> (i)] - out[static_cast<size_t> (i - 1)]));
        return step;
    };
    const auto levelOf = [&out] (double from, double to) {
        return rms (out.data() + samplesAt (from, speechRate), samplesAt (to - from, speechRate));
    };
    for (const double t : changes)
    {
        const float before = largestStep (t - 0.3, t - 0.01);
        const float across = largestStep (t - 0.01, t + 0.05);
        const float after = largestStep (t + 0.05, t + 0.35);
        // The wet signal dips to silence within 15 ms, and the new program comes back.
        const double dip = levelOf (t + 0.016, t + 0.022);
        std::printf ("[ measured ] program change at %.1f s: step before %.4f, across %.4f, after %.4f; "
                     "level before %.4f, in the dip %.6f, after %.4f\n",
                     t, before, across, after, levelOf (t - 0.1, t), dip, levelOf (t + 0.1, t + 0.2));
        EXPECT_GT (before, 0.0f);
        EXPECT_LE (across, 1.25f * std::max (before, after)) << t;
        EXPECT_LT (dip, 0.25 * std::min (levelOf (t - 0.1, t), levelOf (t + 0.1, t + 0.2))) << t;
    }
    // Without automation the same render has no dip: the change is what the host asked for.
    const auto steady = render ("program-steady", input, { "--set", "program=TALK", "--set", "scale=MAJOR" });
    EXPECT_GT (rms (steady.out.data() + samplesAt (0.813, speechRate), samplesAt (0.004, speechRate)), 0.25 * levelOf (0.7, 0.8));
}

// At every host rate the reported latency is the lookahead (80 ms at the engine rate) plus the
// rate adapter's delay, and the dry share (mix 0) and the wet share (mix 100) of a sudden
// onset come out at the same time. The onset follows a short pause in the singing (60 ms, so
// the input gate closes but the voice-activity follower stays up): the very first onset after
// silence is later in the wet share by design, since the internal carrier waits 30 ms for
// activity and swells in over another 30 ms (reported, not asserted).
TEST (VoiceEndToEnd, LatencyAndDryWetAlignmentAtEveryHostRate)
{
    const std::map<int, int> expected { { 22050, 1764 }, { 44100, 3528 }, { 48000, 3840 }, { 96000, 7744 }, { 192000, 15550 } };
    for (const auto& [rate, latency] : expected)
    {
        // 0.3 s of silence, 0.5 s of voice, a 60 ms pause, then the voice again at full level:
        // its first pulse is the onset.
        SyntheticVoice v;
        v.f0 = 120.0;
        v.sampleRate = rate;
        v.numSamples = samplesAt (0.5, rate);
        const auto voiced = makeVoice (v);
        std::vector<float> samples (static_cast<size_t> (samplesAt (0.3, rate)), 0.0f);
        samples.insert (samples.end(), voiced.begin(), voiced.end());
        const int pause = static_cast<int> (samples.size());
        samples.resize (samples.size() + static_cast<size_t> (samplesAt (0.06, rate)), 0.0f);
        samples.insert (samples.end(), voiced.begin(), voiced.end());
        const auto input = workPath ("onset-" + std::to_string (rate) + ".wav");
        writeMono (input, samples, rate);

        // First sample from `from` on that reaches a tenth of the signal's peak.
        const auto onsetOf = [] (const std::vector<float>& x, int from) {
            float peak = 0.0f;
            for (float s : x)
                peak = std::max (peak, std::fabs (s));
            for (size_t i = static_cast<size_t> (std::max (0, from)); i < x.size(); ++i)
                if (std::fabs (x[i]) >= 0.1f * peak)
                    return static_cast<int> (i);
            return -1;
        };
        const int firstOnset = onsetOf (samples, 0);
        const int inputOnset = onsetOf (samples, pause);

        const auto dry = render ("onset-dry-" + std::to_string (rate), input, { "--rate", std::to_string (rate), "--set", "mix=0" }, 0.4);
        const auto wet = render ("onset-wet-" + std::to_string (rate), input, { "--rate", std::to_string (rate), "--set", "mix=100" }, 0.4);
        EXPECT_EQ (dry.latency, latency) << rate;
        EXPECT_EQ (wet.latency, latency) << rate;

        // Searched from the middle of the pause, after the first stretch's release.
        const int dryOnset = onsetOf (dry.out, pause + latency + samplesAt (0.04, rate));
        const int wetOnset = onsetOf (wet.out, pause + latency + samplesAt (0.04, rate));
        const double lagMs = 1000.0 * (wetOnset - dryOnset) / rate;
        const double firstLagMs = 1000.0 * (onsetOf (wet.out, 0) - onsetOf (dry.out, 0)) / rate;
        std::printf ("[ measured ] %d Hz: latency %d, dry onset +%d samples, wet onset %+.2f ms from the dry "
                     "(first onset after silence %+.1f ms)\n",
                     rate, wet.latency, dryOnset - inputOnset, lagMs, firstLagMs);
        EXPECT_EQ (onsetOf (dry.out, 0) - firstOnset, latency) << rate;
        EXPECT_NEAR (dryOnset - inputOnset, latency, 1) << rate;
        // The wet share builds up over a few milliseconds (gate envelope, level law): a pulse or so.
        EXPECT_GE (lagMs, -1.0) << rate;
        EXPECT_LE (lagMs, 8.0) << rate;
    }
}

// The rate adapter delays the wet share by exactly the latency it adds, to the sample (the
// onset test above cannot tell one sample from the next). Band-limited voice and sawtooth
// (SIDECHAIN) rendered at 96 and 192 kHz, where the engine runs at 48 kHz inside, and aligned by
// the reported latency, line up with the same signals rendered at 48 kHz within a tenth of a
// host sample. One stage runs at the host rate and so differs between the renders: the
// de-esser's Linkwitz-Riley crossover at 6.5 kHz, whose sum is an all-pass delaying low
// frequencies by 2·√2 / ω′, with ω′ = 2·fs·tan (π·6500 / fs) the cut-off its design warps to.
TEST (VoiceEndToEnd, WetShareAtHigherRatesAlignsToTheSample)
{
    constexpr int baseRate = 48000;
    const auto bandLimited = [] (const std::vector<float>& x) { return resample (resample (x, baseRate, 24000), 24000, baseRate); };
    SyntheticVoice v;
    v.f0 = 120.0;
    v.sampleRate = baseRate;
    v.numSamples = samplesAt (0.9, baseRate);
    const auto voice = bandLimited (makeVoice (v));
    const auto saw = bandLimited (makeSawtooth (97.0, baseRate, v.numSamples, 0.3f));

    const auto renderAt = [&] (int rate)
    {
        const auto name = "align-" + std::to_string (rate);
        const auto voicePath = workPath (name + "-voice.wav");
        const auto sawPath = workPath (name + "-saw.wav");
        writeMono (voicePath, rate == baseRate ? voice : resample (voice, baseRate, rate), rate);
        writeMono (sawPath, rate == baseRate ? saw : resample (saw, baseRate, rate), rate);
        return render (name, voicePath, { "--rate", std::to_string (rate), "--set", "mode=SIDECHAIN", "--sidechain", "mono",
                                          "--sidechain-in", sawPath }, 0.1);
    };
    const auto crossoverDelay = [] (double rate) { return 2.0 * std::sqrt (2.0) / (2.0 * rate * std::tan (M_PI * 6500.0 / rate)); };

    const auto base = renderAt (baseRate);
    EXPECT_EQ (base.latency, 0);
    for (const auto& [rate, latency] : { std::pair { 96000, 64 }, std::pair { 192000, 190 } })
    {
        const auto high = renderAt (rate);
        EXPECT_EQ (high.latency, latency) << rate;
        const auto reference = resample (base.aligned(), baseRate, rate);
        const auto wet = high.aligned();

        // The lag of the wet share from the reference: the peak of their cross-correlation
        // over a steady stretch, refined by a parabola through its neighbours.
        const int from = samplesAt (0.4, rate), to = samplesAt (0.85, rate);
        ASSERT_GT (std::min (wet.size(), reference.size()), static_cast<size_t> (to + 4));
        double correlation[9];
        for (int lag = -4; lag <= 4; ++lag)
        {
            double sum = 0.0;
            for (int i = from; i < to; ++i)
                sum += static_cast<double> (wet[static_cast<size_t> (i + lag)]) * reference[static_cast<size_t> (i)];
            correlation[lag + 4] = sum;
        }
        const int peak = static_cast<int> (std::max_element (std::begin (correlation) + 1, std::end (correlation) - 1) - std::begin (correlation));
        const double a = correlation[peak - 1], b = correlation[peak], c = correlation[peak + 1];
        const double lag = peak - 4 + 0.5 * (a - c) / (a - 2.0 * b + c);
        const double expected = rate * (crossoverDelay (rate) - crossoverDelay (baseRate));
        std::printf ("[ measured ] %d Hz: wet share %+.3f samples from the 48 kHz render (crossover accounts for %+.3f)\n",
                     rate, lag, expected);
        EXPECT_NEAR (lag, expected, 0.1) << rate;
    }
}
