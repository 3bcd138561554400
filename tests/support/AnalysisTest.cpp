/*
 * Checks the pitch estimator and the envelope comparison on generated tones, voices and noise
 * whose pitch or formants are set by the test, so each expectation follows from how the signal was
 * made. Pitch runs at three sample rates over seven pitches from about 82 Hz to 659 Hz. The
 * envelope tests set a voice against itself at another pitch, against another vowel and against a
 * formant-free sawtooth. A last test feeds unvoiced input to see the voicing gate at work.
 */
#include "tests/support/Analysis.h"

#include <cmath>
#include <gtest/gtest.h>

// The shared pitch and envelope measurements, checked on signals whose answer is known.
TEST (Analysis, EstimateF0IsWithinHalfAPercentOnCleanTones)
{
    for (double rate : { 22050.0, 44100.0, 48000.0 })
    {
        for (double f0 : { 82.4, 110.0, 146.8, 196.0, 261.6, 440.0, 659.3 })
        {
            // 80 ms per case: at 22050 Hz that is 1764 samples, still about six and a half periods
            // of the lowest pitch, 82.4 Hz.
            const int n = static_cast<int> (0.08 * rate);
            const auto sine = makeSine (f0, rate, n, 0.5f);
            const auto saw = makeSawtooth (f0, rate, n, 0.5f);
            SyntheticVoice v;
            v.f0 = f0;
            v.sampleRate = rate;
            v.numSamples = n;
            const auto voice = makeVoice (v);
            // The half-percent bound of the header: at 440 Hz the estimate must land within ±2.2
            // Hz.
            EXPECT_NEAR (estimateF0 (sine.data(), n, rate), f0, 0.005 * f0) << rate << " sine " << f0;
            EXPECT_NEAR (estimateF0 (saw.data(), n, rate), f0, 0.005 * f0) << rate << " saw " << f0;
            EXPECT_NEAR (estimateF0 (voice.data(), n, rate), f0, 0.005 * f0) << rate << " voice " << f0;
            // A clean synthetic voice must read as strongly periodic, not just land on the right
            // frequency.
            EXPECT_GT (estimatePitch (voice.data(), n, rate).clarity, 0.9);
        }
    }
}

TEST (Analysis, NoiseHasLowClarity)
{
    const auto noise = makeWhiteNoise (4096, 7, 0.3f);
    EXPECT_LT (estimatePitch (noise.data(), 4096, 48000.0).clarity, 0.5);
    const std::vector<float> silence (4096, 0.0f);
    // Silence has no period at all, so the frequency must be exactly the 0 that means nothing was
    // found.
    EXPECT_EQ (estimatePitch (silence.data(), 4096, 48000.0).frequency, 0.0);
}

// The same vocal tract on another pitch matches; a sawtooth or another vowel does not.
TEST (Analysis, EnvelopeComparisonFollowsTheFormantsNotThePitch)
{
    constexpr double rate = 44100.0;
    SyntheticVoice voice;
    voice.f0 = 120.0;
    voice.sampleRate = rate;
    // One second with the default 40 ms frames and half-frame hop gives roughly fifty frames, so
    // over 30 voiced means most of them.
    voice.numSamples = static_cast<int> (rate);
    voice.noiseLevel = 0.02;
    const auto reference = makeVoice (voice);

    SyntheticVoice samePlaceOtherPitch = voice;
    // About five and a half semitones higher with the same formants and a different noise seed, so
    // only pitch and noise differ from the reference.
    samePlaceOtherPitch.f0 = 164.8;
    samePlaceOtherPitch.seed = 5;
    const auto sung = makeVoice (samePlaceOtherPitch);

    SyntheticVoice otherVowel = samePlaceOtherPitch;
    otherVowel.formants = { { 300.0, 60.0 }, { 2300.0, 100.0 }, { 3000.0, 150.0 } }; // "ee" against "ah"
    const auto ee = makeVoice (otherVowel);
    // Same pitch as the sung voice but no vocal tract, so any match would have to come from the
    // pitch alone.
    const auto saw = makeSawtooth (164.8, rate, voice.numSamples, 0.3f);

    const auto same = compareEnvelopes (reference.data(), sung.data(), voice.numSamples, rate);
    EXPECT_GT (same.voicedFrames, 30);
    EXPECT_GT (same.meanCorrelation, 0.9);
    EXPECT_LT (meanEnvelopeCorrelation (reference.data(), saw.data(), voice.numSamples, rate), 0.3);
    EXPECT_LT (meanEnvelopeCorrelation (reference.data(), ee.data(), voice.numSamples, rate), 0.3);
}

TEST (Analysis, UnvoicedReferenceFramesAreLeftOut)
{
    const auto noise = makeWhiteNoise (44100, 3, 0.2f);
    // The noise is compared with itself, a perfect match, yet no frame counts because the
    // reference is never voiced, so the mean stays 0 rather than 1.
    const auto result = compareEnvelopes (noise.data(), noise.data(), 44100, 44100.0);
    EXPECT_GT (result.frames, 0);
    EXPECT_EQ (result.voicedFrames, 0);
    EXPECT_EQ (result.meanCorrelation, 0.0);
}
