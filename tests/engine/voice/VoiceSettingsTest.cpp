/*
 * Checks the voice profile tables against the values transcribed here. It covers four things: each
 * of the five programs maps onto its profile number, makeVoiceProfile fills every listed float
 * field, LPC order, flag, EQ band and colour point of each profile, a default-constructed
 * VoiceSettings equals the RETRO column apart from trim, EQ and colour, and assigning a profile
 * through its VoiceProfile base keeps the block's own values. floatRows pairs each field's name
 * with a pointer to the member, so one loop compares every field across all five columns and names
 * the field in each failure.
 */
#include "engine/voice/VoiceSettings.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
// Columns: PURE (7), TALK (8), SHINE (11), RETRO (4), ROBO (5).
constexpr int profiles[5] = { 7, 8, 11, 4, 5 };

// One row of the table: the name printed when a comparison fails, the member it reads, and the
// expected value in each column.
struct FloatRow
{
    const char* name;
    // Applied as s.*row.field, this reads the same member from any VoiceSettings, because
    // VoiceSettings derives from VoiceProfile.
    float VoiceProfile::*field;
    // Indexed by column in the order of profiles, so values[3] is the RETRO value.
    float values[5];
};

// Every row is checked against each profile, and all rows except outputTrimDb are checked against
// the defaults too, so a new VoiceProfile field needs a row here to be covered.
const FloatRow floatRows[] = {
    { "formantShift", &VoiceProfile::formantShift, { 0.0f, -1.85f, 2.1f, 0.0f, 0.0f } },
    { "preEmphasis", &VoiceProfile::preEmphasis, { 0.95f, 0.98f, 0.98f, 0.95f, 0.95f } },
    { "lpcWindowMs", &VoiceProfile::lpcWindowMs, { 15.0f, 25.0f, 15.0f, 30.0f, 30.0f } },
    { "lagWindowHz", &VoiceProfile::lagWindowHz, { 100.0f, 100.0f, 100.0f, 50.0f, 50.0f } },
    { "lpcHopMs", &VoiceProfile::lpcHopMs, { 4.0f, 4.0f, 4.0f, 4.0f, 4.0f } },
    { "windowRise", &VoiceProfile::windowRise, { 0.75f, 0.75f, 0.9f, 0.75f, 0.75f } },
    { "analysisLeadMs", &VoiceProfile::analysisLeadMs, { 18.0f, 18.0f, 18.0f, 0.0f, 0.0f } },
    { "unvoicedDropDb", &VoiceProfile::unvoicedDropDb, { 0.0f, 0.0f, 0.0f, 5.0f, 5.0f } },
    { "lpcHighPassHz", &VoiceProfile::lpcHighPassHz, { 700.0f, 700.0f, 700.0f, 0.0f, 0.0f } },
    { "lowPassHz", &VoiceProfile::lowPassHz, { 7000.0f, 7000.0f, 7000.0f, 0.0f, 0.0f } },
    { "lowPass4Hz", &VoiceProfile::lowPass4Hz, { 11500.0f, 11500.0f, 11500.0f, 0.0f, 0.0f } },
    { "levelThresholdDb", &VoiceProfile::levelThresholdDb, { -22.0f, -22.0f, -34.0f, -50.0f, -50.0f } },
    { "levelRatio", &VoiceProfile::levelRatio, { 20.0f, 20.0f, 20.0f, 3.0f, 3.0f } },
    { "levelSlopeBelow", &VoiceProfile::levelSlopeBelow, { 1.0f, 1.0f, 0.3f, 0.7f, 0.7f } },
    { "levelMakeupDb", &VoiceProfile::levelMakeupDb, { 0.8f, 4.2f, -7.1f, -4.0f, -4.0f } },
    { "powerMatchMs", &VoiceProfile::powerMatchMs, { 10.0f, 10.0f, 10.0f, 0.0f, 0.0f } },
    { "powerMatchExponent", &VoiceProfile::powerMatchExponent, { 0.6f, 0.8f, 0.6f, 0.5f, 0.5f } },
    { "gateOpenDb", &VoiceProfile::gateOpenDb, { -60.0f, -60.0f, -60.0f, -60.0f, -60.0f } },
    { "gateCloseDb", &VoiceProfile::gateCloseDb, { -72.0f, -72.0f, -72.0f, -72.0f, -72.0f } },
    { "gateReleaseMs", &VoiceProfile::gateReleaseMs, { 16.0f, 16.0f, 16.0f, 16.0f, 16.0f } },
    { "gateEnvelopeMs", &VoiceProfile::gateEnvelopeMs, { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f } },
    { "consonantRatio", &VoiceProfile::consonantRatio, { 0.4f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "consonantMinDb", &VoiceProfile::consonantMinDb, { -55.0f, -38.0f, -38.0f, -38.0f, -38.0f } },
    { "consonantMixGain", &VoiceProfile::consonantMixGain, { 0.6f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "consonantHighPassHz", &VoiceProfile::consonantHighPassHz, { 400.0f, 2500.0f, 2500.0f, 2500.0f, 2500.0f } },
    { "consonantLeadMs", &VoiceProfile::consonantLeadMs, { 6.6f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "softenAmount", &VoiceProfile::softenAmount, { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    { "softenLowPassHz", &VoiceProfile::softenLowPassHz, { 800.0f, 1000.0f, 800.0f, 800.0f, 800.0f } },
    { "softenGainDb", &VoiceProfile::softenGainDb, { 0.0f, 12.0f, 0.0f, 0.0f, 0.0f } },
    { "breathNoise", &VoiceProfile::breathNoise, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "glideMs", &VoiceProfile::glideMs, { 6.0f, 6.0f, 6.0f, 6.0f, 6.0f } },
    { "brightLowPassHz", &VoiceProfile::brightLowPassHz, { 5000.0f, 5000.0f, 5000.0f, 5000.0f, 5000.0f } },
    { "darkLowPassHz", &VoiceProfile::darkLowPassHz, { 300.0f, 300.0f, 300.0f, 300.0f, 300.0f } },
    { "addedNoiseDb", &VoiceProfile::addedNoiseDb, { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f } },
    { "levelReferenceDb", &VoiceProfile::levelReferenceDb, { -50.0f, -50.0f, -50.0f, 1.0f, 1.0f } },
    { "carrierGateDb", &VoiceProfile::carrierGateDb, { -50.0f, -50.0f, -50.0f, -200.0f, -200.0f } },
    { "outputTrimDb", &VoiceProfile::outputTrimDb, { -1.36f, -1.25f, 7.56f, 2.18f, -1.34f } },
    { "finalGainDb", &VoiceProfile::finalGainDb, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
};

// One row per column and one gain in dB per band, matching the eleven centre frequencies listed in
// the test.
const float eqGains[5][11] = {
    { 9.7f, 3.4f, 2.9f, 1.7f, 1.7f, 1.5f, 1.1f, 0.4f, 0.2f, -4.1f, 23.5f },
    { 0.0f, -0.1f, 2.2f, 0.1f, 1.4f, 1.9f, 1.7f, 0.7f, -4.2f, -13.9f, 26.0f },
    { 10.5f, 2.9f, 3.6f, 0.2f, 0.4f, -1.4f, -0.5f, -0.3f, -3.2f, -0.7f, 8.7f },
    { 9.0f, 10.1f, -1.7f, 1.6f, -0.1f, 0.6f, -0.7f, 1.8f, -1.4f, -18.0f, 6.0f },
    { 9.0f, 4.7f, 2.0f, 4.9f, 1.5f, 0.6f, -1.6f, -0.3f, -7.1f, -10.6f, -1.9f },
};

// Nine colour points per column; index 4 is zero in every row, and the test checks that again on
// its own.
const float colorCurves[5][9] = {
    { 2.35f, 1.84f, 1.27f, 0.64f, 0.0f, -0.02f, 0.0f, 0.32f, 1.03f },
    { 3.75f, 2.62f, 1.66f, 0.81f, 0.0f, -0.04f, 0.0f, 0.45f, 1.36f },
    { 1.7f, 1.4f, 1.0f, 0.52f, 0.0f, -0.02f, 0.0f, 0.23f, 0.72f },
    { 14.06f, 9.62f, 5.87f, 2.69f, 0.0f, -0.17f, 0.0f, 1.57f, 5.18f },
    { 6.16f, 4.28f, 2.58f, 1.19f, 0.0f, -0.04f, -0.01f, 0.8f, 2.96f },
};
} // namespace

// Program n uses profiles[n]; for example, program 2 maps to profile 11 (SHINE).
TEST (VoiceSettings, ProgramsMapOntoTheirProfiles)
{
    for (int program = 0; program < 5; ++program)
        EXPECT_EQ (voiceProfileOfProgram[program], profiles[program]);
}

TEST (VoiceSettings, EveryProfileHasTheTabledValues)
{
    for (int column = 0; column < 5; ++column)
    {
        // Names the profile number in every failure inside this loop iteration.
        SCOPED_TRACE (profiles[column]);
        const VoiceSettings s = makeVoiceProfile (profiles[column]);
        for (const auto& row : floatRows)
            EXPECT_EQ (s.*row.field, row.values[column]) << row.name;

        // LPC order per column: 45 for PURE and TALK, 35 for SHINE, 30 for RETRO and ROBO.
        const int orders[5] = { 45, 45, 35, 30, 30 };
        EXPECT_EQ (s.lpcOrder, orders[column]);
        // Output is inverted for PURE, TALK and SHINE, the first three columns, and not for RETRO
        // or ROBO.
        EXPECT_EQ (s.invertOutput, column < 3);
        // Only PURE has the consonant pass enabled.
        EXPECT_EQ (s.consonantPassEnabled, column == 0);

        // Every profile uses the same eleven centre frequencies with Q 1.4; the twelfth slot
        // (index 11) must stay empty, as the lines after this loop check.
        const float frequencies[11] = { 125, 200, 315, 500, 800, 1250, 2000, 3150, 5000, 8000, 12500 };
        for (int band = 0; band < 11; ++band)
        {
            EXPECT_EQ (s.eqFrequency[band], frequencies[band]) << band;
            EXPECT_EQ (s.eqGainDb[band], eqGains[column][band]) << band;
            EXPECT_EQ (s.eqQ[band], 1.4f) << band;
        }
        EXPECT_EQ (s.eqFrequency[11], 0.0f);
        EXPECT_EQ (s.eqGainDb[11], 0.0f);

        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (s.colorCurve[i], colorCurves[column][i]) << i;
        EXPECT_EQ (s.colorCurve[4], 0.0f);
    }
}

// A default VoiceSettings carries RETRO's float values, except that trim, EQ and colour stay at
// zero.
TEST (VoiceSettings, DefaultsAreTheRetroColumnWithoutTrimEqOrColour)
{
    const VoiceSettings s;
    for (const auto& row : floatRows)
    {
        // Skipped because RETRO's trim is 2.18 dB while the default is 0 dB, which is checked
        // separately.
        if (row.field != &VoiceProfile::outputTrimDb)
        {
            EXPECT_EQ (s.*row.field, row.values[3]) << row.name;
        }
    }
    EXPECT_EQ (s.outputTrimDb, 0.0f);
    EXPECT_EQ (s.lpcOrder, 30);
    EXPECT_FALSE (s.invertOutput);
    EXPECT_FALSE (s.consonantPassEnabled);
    // All twelve EQ slots are zero, including Q, until a profile is applied.
    for (int band = 0; band < 12; ++band)
    {
        EXPECT_EQ (s.eqFrequency[band], 0.0f);
        EXPECT_EQ (s.eqGainDb[band], 0.0f);
        EXPECT_EQ (s.eqQ[band], 0.0f);
    }
    for (float gain : s.colorCurve)
        EXPECT_EQ (gain, 0.0f);
    // No carrier is attached by default.
    EXPECT_EQ (s.carrier, nullptr);
}

// Settings hold block values as well as profile values; only the profile part is meant to be
// replaced when a profile is loaded.
TEST (VoiceSettings, CopyingTheProfilePartLeavesTheBlockValues)
{
    VoiceSettings block;
    block.micGainDb = 6.0f;
    block.color = 0.8f;
    block.scaleMask = 0x0AB5;
    // Assigning through a VoiceProfile reference copies only the base subobject, so micGainDb,
    // color and scaleMask, which the test expects to lie outside it, must keep their values.
    static_cast<VoiceProfile&> (block) = makeVoiceProfile (profileTalk);
    // -1.85 is TALK's formant shift, which shows that the profile part was copied.
    EXPECT_EQ (block.formantShift, -1.85f);
    EXPECT_EQ (block.micGainDb, 6.0f);
    EXPECT_EQ (block.color, 0.8f);
    EXPECT_EQ (block.scaleMask, 0x0AB5);
}
