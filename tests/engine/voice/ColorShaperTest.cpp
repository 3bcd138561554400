/*
 * Tests the per-sample colour shaper. Each case prepares it at 48 kHz and pushes signals through
 * run, which feeds every sample with one colour, one VoiceSettings and the fixture's shared noise
 * generator. The checks then read output samples, RMS, spectral magnitudes and the shaper's public
 * state. The cases pin down the colour ranges: at exactly 0.5 the sample passes untouched, below
 * it only the curve gain acts, above it saturation with loudness matching runs, and noise is
 * expected only in the top quarter. Further cases cover prepare versus reset, out-of-range input
 * and allocation-free processing.
 */
#include "engine/voice/ColorShaper.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
constexpr double fs = 48000.0;

struct ColorShaperTest : testing::Test
{
    ColorShaper shaper;
    VoiceSettings flat;                        // all-zero colour curve
    // Profile whose curve gives the non-zero dB gains that the below-the-middle cases expect.
    VoiceSettings pure = makeVoiceProfile (profilePure);
    // Shared by every call within a test, so a test can compare its state to see whether any noise
    // was drawn.
    XorshiftNoise randomState;

    void SetUp() override { shaper.prepare (fs); }

    // Takes the signal by value and overwrites it, so callers keep their input for comparison;
    // shaper state carries over between run calls unless reset is called.
    std::vector<float> run (std::vector<float> signal, float colour, const VoiceSettings& s)
    {
        for (auto& x : signal)
            x = shaper.processSample (x, colour, s, randomState);
        return signal;
    }
};
} // namespace

TEST_F (ColorShaperTest, ColourOneHalfIsNeutralAndTouchesNothing)
{
    run (makeSine (300.0, fs, 4800, 0.5f), 0.9f, pure); // leave some state behind
    // Copies the whole shaper so that each state field can be compared after the neutral pass.
    const ColorShaper before = shaper;
    const std::uint32_t stateBefore = randomState.state;
    const auto input = makeWhiteNoise (4800, 5);
    const auto output = run (input, 0.5f, pure);
    // Exact equality: at colour 0.5 the shaper must not scale the sample or update the power
    // trackers, the DC blocker or the noise state.
    EXPECT_EQ (output, input);
    EXPECT_EQ (shaper.inputPower, before.inputPower);
    EXPECT_EQ (shaper.outputPower, before.outputPower);
    EXPECT_EQ (shaper.dcBlocker.s1, before.dcBlocker.s1);
    EXPECT_EQ (shaper.dcBlocker.s2, before.dcBlocker.s2);
    EXPECT_EQ (randomState.state, stateBefore);

    // Just above the middle (fresh powers) the sample is almost unchanged, times the
    // curve's gain there (0 dB).
    shaper.reset();
    const auto nearly = run (makeSine (300.0, fs, 4800, 0.5f), 0.5001f, pure);
    const auto reference = makeSine (300.0, fs, 4800, 0.5f);
    // Only the second half, from sample 2400 on, is compared, so the fresh power estimates have
    // had time to settle; the tolerance is 2e-3 on a sine of amplitude 0.5.
    for (size_t i = 2400; i < nearly.size(); ++i)
        EXPECT_NEAR (nearly[i], reference[i], 2e-3f);
}

TEST_F (ColorShaperTest, BelowTheMiddleOnlyTheCurveGainActs)
{
    struct Case { float colour; float db; };
    // Each case pairs a colour with the pure profile's expected curve gain in dB; for example 2.35
    // dB at colour 0 means a factor of 10^(2.35/20), about 1.31.
    for (const Case c : { Case { 0.0f, 2.35f }, Case { 0.3125f, 0.955f }, Case { 0.125f, 1.84f } })
    {
        SCOPED_TRACE (c.colour);
        const auto input = makeSine (440.0, fs, 4800, 0.4f);
        const auto output = run (input, c.colour, pure);
        for (size_t i = 0; i < input.size(); i += 97)
            EXPECT_NEAR (output[i], input[i] * std::pow (10.0f, c.db / 20.0f), 1e-5f);
        // Power trackers still at zero show that loudness matching does not run below the middle.
        EXPECT_EQ (shaper.inputPower, 0.0f);
        EXPECT_EQ (shaper.outputPower, 0.0f);
    }
    // A flat curve is unity everywhere.
    const auto input = makeSine (440.0, fs, 480, 0.4f);
    EXPECT_EQ (run (input, 0.2f, flat), input);
}

TEST_F (ColorShaperTest, SaturationAddsHarmonicsAndKeepsTheLoudness)
{
    // Colour 0.75: full-strength drive of 15 dB, no noise yet.
    for (float amplitude : { 0.1f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (amplitude);
        shaper.reset();
        // Three seconds of input with only the last second measured, so the loudness match has
        // settled.
        const auto input = makeSine (200.0, fs, 3 * 48000, amplitude);
        const auto output = run (input, 0.75f, flat);
        const int tail = 48000;
        const float* last = output.data() + output.size() - tail;
        EXPECT_NEAR (rms (last, tail) / rms (input.data(), tail), 1.0, 0.01);
        if (amplitude >= 0.5f) // small signals pass almost clean
        {
            const double fundamental = magnitudeAt (last, tail, 200.0, fs);
            // The second and third harmonics of 200 Hz must rise above -40 dB and -70 dB relative
            // to the fundamental.
            EXPECT_GT (toDb (magnitudeAt (last, tail, 400.0, fs) / fundamental), -40.0);
            EXPECT_GT (toDb (magnitudeAt (last, tail, 600.0, fs) / fundamental), -70.0);
        }
        EXPECT_LT (toDb (magnitudeAt (last, tail, 0.0, fs)), -60.0); // the DC blocker
    }
}

TEST_F (ColorShaperTest, NoiseOnlyInTheTopQuarterAtAnAbsoluteLevel)
{
    const std::vector<float> silence (48000, 0.0f);
    for (float colour : { 0.6f, 0.75f })
    {
        const std::uint32_t stateBefore = randomState.state;
        const auto out = run (silence, colour, flat);
        EXPECT_EQ (rms (out.data(), 48000), 0.0) << colour;
        EXPECT_EQ (randomState.state, stateBefore) << colour;
    }
    struct Case { float colour; double share; };
    // Noise RMS on silence should be the square root of share: 0.025 gives about 0.158, and 0.05
    // about 0.224.
    for (const Case c : { Case { 0.875f, 0.025 }, Case { 1.0f, 0.05 } })
    {
        const auto out = run (silence, c.colour, flat);
        EXPECT_NEAR (rms (out.data(), 48000), std::sqrt (c.share), 0.01) << c.colour;
    }

    // At colour 1 the signal (loudness kept) mixes at √0.95 with the noise at √0.05.
    shaper.reset();
    const auto input = makeSine (200.0, fs, 3 * 48000, 0.5f);
    const auto out = run (input, 1.0f, flat);
    // A sine of amplitude 0.5 has mean power 0.125, so the expected RMS over the third second is
    // sqrt(0.95·0.125 + 0.05) = sqrt(0.16875), about 0.411.
    EXPECT_NEAR (rms (out.data() + 2 * 48000, 48000), std::sqrt (0.95 * 0.125 + 0.05), 0.01);
}

TEST_F (ColorShaperTest, PrepareKeepsStateAndResetClearsIt)
{
    run (makeSine (200.0, fs, 4800, 0.5f), 0.8f, flat);
    const ColorShaper before = shaper;
    // Changing the rate must change only the coefficient; trackers and filter state survive.
    shaper.prepare (96000.0);
    EXPECT_EQ (shaper.inputPower, before.inputPower);
    EXPECT_EQ (shaper.dcBlocker.s1, before.dcBlocker.s1);
    EXPECT_NE (shaper.powerCoefficient, before.powerCoefficient);
    shaper.reset();
    EXPECT_EQ (shaper.inputPower, 0.0f);
    EXPECT_EQ (shaper.outputPower, 0.0f);
    EXPECT_EQ (shaper.dcBlocker.s1, 0.0f);
    EXPECT_EQ (shaper.dcBlocker.s2, 0.0f);
}

TEST_F (ColorShaperTest, HostileColoursAndSamplesStayInBounds)
{
    // Below the range and not a number read as colour 0: the curve's first point, no saturation
    // and no noise; above it the curve's last point.
    const auto fresh = [this] (float colour) {
        // A fresh shaper and noise generator on each call make the result depend only on the
        // colour, so results can be compared exactly.
        ColorShaper s;
        s.prepare (fs);
        XorshiftNoise noise;
        return s.processSample (0.5f, colour, pure, noise);
    };
    for (float colour : { -1.0f, NAN })
        EXPECT_EQ (fresh (colour), fresh (0.0f)) << colour;
    EXPECT_TRUE (std::isfinite (fresh (2.0f)));

    shaper.reset();
    // A 1e30 input at full colour must still give a finite result.
    const float y = shaper.processSample (1e30f, 1.0f, flat, randomState);
    EXPECT_TRUE (std::isfinite (y));
}

TEST_F (ColorShaperTest, ProcessingDoesNotAllocate)
{
    const auto input = makeSine (200.0, fs, 4800, 0.5f);
    float sum = 0.0f;
    AllocationCounter counter;
    for (size_t i = 0; i < input.size(); ++i)
        sum += shaper.processSample (input[i], static_cast<float> (i % 100) * 0.01f, pure, randomState);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
