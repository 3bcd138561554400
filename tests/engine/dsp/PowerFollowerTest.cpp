/*
 * Checks the two power smoothers against a steady sine, and the gain that matches one power to
 * another.
 */
#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/TimeConstants.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

using namespace murmelio;

TEST (PowerFollower, BothFormsSettleOnTheMeanSquare)
{
    constexpr double fs = 48000.0;
    const auto sine = makeSine (440.0, fs, 48000, 0.5f);
    const float coefficient = timeCoefficient (0.05, fs);
    const float step = smoothingStep (0.05, fs);
    float followed = 0.0f, smoothed = 0.0f;
    for (float x : sine)
    {
        followed = followPower (followed, x, coefficient);
        smoothed = smoothPower (smoothed, x, step);
    }
    // A sine of amplitude 0.5 has mean square 0.5²/2 = 0.125; one second is twenty 50 ms time
    // constants, ample for settling.
    EXPECT_NEAR (followed, 0.125f, 0.005f);
    EXPECT_NEAR (smoothed, 0.125f, 0.005f);
}

TEST (PowerFollower, MatchGainIsTheAmplitudeRatioWithinItsLimits)
{
    struct Case { float reference, shaped, gain; };
    // Gain is sqrt(reference / shaped), e.g. sqrt(0.04 / 0.01) = 2, held within 0.25 to 4; two
    // silent inputs give 1.
    for (const Case c : { Case { 0.04f, 0.01f, 2.0f }, Case { 0.01f, 0.04f, 0.5f }, Case { 1.0f, 1e-6f, 4.0f },
                          Case { 1e-6f, 1.0f, 0.25f }, Case { 0.0f, 0.0f, 1.0f } })
        EXPECT_NEAR (powerMatchGain (c.reference, c.shaped), c.gain, 1e-4f) << c.reference << " " << c.shaped;
}
