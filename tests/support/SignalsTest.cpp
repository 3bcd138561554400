/*
 * Checks each shared signal helper against what its declaration promises: Goertzel accuracy and
 * rejection, sawtooth harmonic amplitudes and band limit, repeatable seeded noise with uniform
 * RMS, and a synthetic voice whose level, harmonic balance and envelope peaks match its settings.
 */
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

// The shared generators and measurements, checked against what they claim.
TEST (Signals, MagnitudeAtReadsASineAndRejectsItsNeighbours)
{
    const auto sine = makeSine (1000.0, 48000.0, 8192, 0.5f);
    EXPECT_NEAR (magnitudeAt (sine.data(), 8192, 1000.0, 48000.0), 0.5, 1e-3);
    // At 8192 points and 48 kHz, 1100 Hz is about 17 bins from the sine, well past the four bins
    // where rejection reaches about 90 dB.
    EXPECT_LT (toDb (magnitudeAt (sine.data(), 8192, 1100.0, 48000.0)), -90.0);
}

TEST (Signals, SawtoothHasHarmonicsOfTwoOverPiKBelowNyquistOnly)
{
    const auto saw = makeSawtooth (1000.0, 48000.0, 8192);
    // Harmonic 23 is the highest below Nyquist for 1000 Hz at 48 kHz.
    for (int k : { 1, 2, 5, 23 })
        EXPECT_NEAR (magnitudeAt (saw.data(), 8192, 1000.0 * k, 48000.0), 2.0 / (M_PI * k), 2e-3) << k;
    // An ideal ramp has RMS 1/√3 ≈ 0.577; dropping the partials above Nyquist lowers it slightly,
    // hence 0.55.
    EXPECT_GT (rms (saw.data(), 8192), 0.55);
}

TEST (Signals, NoiseIsSeededAndUniform)
{
    const auto a = makeWhiteNoise (10000, 3), b = makeWhiteNoise (10000, 3), c = makeWhiteNoise (10000, 4);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    // Uniform noise on [−1, 1] has RMS 1/√3 ≈ 0.577.
    EXPECT_NEAR (rms (a.data(), 10000), 1.0 / std::sqrt (3.0), 0.01);
}

TEST (Signals, VoiceHasItsLevelPitchAndFormants)
{
    SyntheticVoice voice;
    voice.f0 = 120.0;
    const auto v = makeVoice (voice);
    EXPECT_NEAR (rms (v.data(), voice.numSamples), voice.rmsLevel, 1e-4);

    // Harmonics follow the formant filter.
    const double h1 = toDb (magnitudeAt (v.data(), voice.numSamples, 120.0, 48000.0));
    // The sixth harmonic, 720 Hz, lies near the first formant, so its gain relative to h1 is large
    // and a good check on the filter.
    const double h6 = toDb (magnitudeAt (v.data(), voice.numSamples, 720.0, 48000.0));
    EXPECT_NEAR (h6 - h1, formantResponseDb (voice, 720.0) - formantResponseDb (voice, 120.0), 0.5);

    // A 2048-sample frame starting 0.1 s in, past the resonators' start-up, analysed at order 24
    // should show exactly the three formants within 4 %.
    const auto peaks = envelopePeaks (v.data() + 4800, 2048, 48000.0, 24, 200.0, 4000.0);
    ASSERT_EQ (peaks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (peaks[i], voice.formants[i].frequency, 0.04 * voice.formants[i].frequency);
}
