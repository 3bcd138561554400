/*
 * Pins the decibel conversions: gain uses 20·log10 and power 10·log10, the floored gain forms
 * clamp at −100 dB, and the unfloored form follows the law further down.
 */
#include "engine/dsp/Levels.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

TEST (Levels, DecibelsToGainFollowsTheLawAndSilencesAtMinus100)
{
    EXPECT_FLOAT_EQ (decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (-6.0f), 0.501187f, 1e-6f);
    EXPECT_NEAR (decibelsToGain (24.0f), 15.848932f, 1e-4f);
    // −100 dB maps to exactly zero, not to 1e-5.
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-150.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-99.9f), 0.0f);
}

TEST (Levels, GainToDecibelsFloorsAtMinus100)
{
    EXPECT_FLOAT_EQ (gainToDecibels (1.0f), 0.0f);
    EXPECT_NEAR (gainToDecibels (0.5f), -6.0206f, 1e-4f);
    EXPECT_EQ (gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (-1.0f), -100.0f);
    // 1e-7 would be −140 dB, below the floor.
    EXPECT_EQ (gainToDecibels (1e-7f), -100.0f);
    EXPECT_EQ (gainToDecibels (std::nanf ("")), -100.0f);
}

TEST (Levels, UnflooredGainAndPowerLevelsReachBelowMinus100)
{
    EXPECT_FLOAT_EQ (decibelsToGainUnfloored (-6.0f), decibelsToGain (-6.0f));
    EXPECT_NEAR (decibelsToGainUnfloored (-120.0f), 1e-6f, 1e-9f);
    EXPECT_FLOAT_EQ (decibelsToGainUnfloored (-200.0f) / decibelsToGainUnfloored (-180.0f), 0.1f);
    EXPECT_FLOAT_EQ (powerToDecibels (1.0f), 0.0f);
    EXPECT_NEAR (powerToDecibels (0.5f), -3.0103f, 1e-4f);
    // Zero power reads as −140 dB, a lower floor than the gain forms use.
    EXPECT_FLOAT_EQ (powerToDecibels (0.0f), -140.0f);
}
