/*
 * Builds the VoiceSettings for one sound program, starting from the struct defaults. PURE, TALK
 * and SHINE first get a shared block of analysis, filter and level values, and then their own
 * overrides. After that, the table row with a matching index sets the output trim, the EQ gains
 * and the colour curve. Any other index returns the defaults untouched.
 */
#include "engine/voice/VoiceSettings.h"

namespace murmelio
{

namespace
{
// One row per profile, found by its index field. eqGainDb lines up band by band with
// eqBandFrequencies.
struct ProfileTables
{
    int index;
    float outputTrimDb;
    float eqGainDb[11];
    // dB values at colour 0, 1/8 … 1, copied unchanged into colorCurve.
    float colorCurve[9];
};

// Centre frequencies in Hz for EQ slots 0 to 10. Slot 11 keeps frequency 0, which turns it off.
constexpr float eqBandFrequencies[11] = { 125.0f, 200.0f, 315.0f, 500.0f, 800.0f, 1250.0f,
                                          2000.0f, 3150.0f, 5000.0f, 8000.0f, 12500.0f };

constexpr ProfileTables profileTables[] = {
    { profilePure, -1.36f, { 9.7f, 3.4f, 2.9f, 1.7f, 1.7f, 1.5f, 1.1f, 0.4f, 0.2f, -4.1f, 23.5f },
      { 2.35f, 1.84f, 1.27f, 0.64f, 0.0f, -0.02f, 0.0f, 0.32f, 1.03f } },
    { profileTalk, -1.25f, { 0.0f, -0.1f, 2.2f, 0.1f, 1.4f, 1.9f, 1.7f, 0.7f, -4.2f, -13.9f, 26.0f },
      { 3.75f, 2.62f, 1.66f, 0.81f, 0.0f, -0.04f, 0.0f, 0.45f, 1.36f } },
    { profileShine, 7.56f, { 10.5f, 2.9f, 3.6f, 0.2f, 0.4f, -1.4f, -0.5f, -0.3f, -3.2f, -0.7f, 8.7f },
      { 1.7f, 1.4f, 1.0f, 0.52f, 0.0f, -0.02f, 0.0f, 0.23f, 0.72f } },
    { profileRetro, 2.18f, { 9.0f, 10.1f, -1.7f, 1.6f, -0.1f, 0.6f, -0.7f, 1.8f, -1.4f, -18.0f, 6.0f },
      { 14.06f, 9.62f, 5.87f, 2.69f, 0.0f, -0.17f, 0.0f, 1.57f, 5.18f } },
    { profileRobo, -1.34f, { 9.0f, 4.7f, 2.0f, 4.9f, 1.5f, 0.6f, -1.6f, -0.3f, -7.1f, -10.6f, -1.9f },
      { 6.16f, 4.28f, 2.58f, 1.19f, 0.0f, -0.04f, -0.01f, 0.8f, 2.96f } },
};
} // namespace

VoiceSettings makeVoiceProfile (int profileIndex)
{
    VoiceSettings s;
    // RETRO and ROBO skip this block. Their settings differ from the defaults only through their
    // table rows.
    const bool shared = profileIndex == profilePure || profileIndex == profileTalk || profileIndex == profileShine;

    if (shared)
    {
        s.lpcHighPassHz = 700.0f;
        s.lowPassHz = 7000.0f;
        s.lowPass4Hz = 11500.0f;
        s.levelRatio = 20.0f;
        // For example, TALK gets 4.2 dB of makeup and SHINE gets −7.1 dB.
        s.levelMakeupDb = profileIndex == profilePure ? 0.8f : (profileIndex == profileTalk ? 4.2f : -7.1f);
        s.carrierGateDb = -50.0f;
        s.levelReferenceDb = -50.0f;
        s.analysisLeadMs = 18.0f;
        s.unvoicedDropDb = 0.0f;
        s.lpcOrder = 45;
        s.lpcWindowMs = 25.0f;
        s.lpcHopMs = 4.0f;
        s.preEmphasis = 0.98f;
        s.lagWindowHz = 100.0f;
        s.levelThresholdDb = -22.0f;
        s.levelSlopeBelow = 1.0f;
        s.powerMatchMs = 10.0f;
        s.powerMatchExponent = 0.8f;

        // These overrides must come after the shared values so that they win. For example, PURE
        // ends with preEmphasis 0.95 rather than 0.98.
        if (profileIndex == profilePure)
        {
            s.preEmphasis = 0.95f;
            s.consonantRatio = 0.4f;
            s.consonantMinDb = -55.0f;
            s.consonantHighPassHz = 400.0f;
            s.consonantMixGain = 0.6f;
            s.consonantLeadMs = 6.6f;
            s.powerMatchExponent = 0.6f;
            s.lpcWindowMs = 15.0f;
        }
        else if (profileIndex == profileTalk)
        {
            s.softenAmount = 1.0f;
            s.softenLowPassHz = 1000.0f;
            s.softenGainDb = 12.0f;
        }
        else
        {
            s.lpcOrder = 35;
            s.windowRise = 0.9f;
            s.levelThresholdDb = -34.0f;
            s.levelSlopeBelow = 0.3f;
            s.powerMatchExponent = 0.6f;
            s.lpcWindowMs = 15.0f;
        }

        s.invertOutput = true;
        // PURE falls through to 0 semitones, so its formants are not shifted.
        s.formantShift = profileIndex == profileTalk ? -1.85f : (profileIndex == profileShine ? 2.1f : 0.0f);
        s.consonantPassEnabled = profileIndex == profilePure;
    }

    // A linear scan. If two rows had the same index, the later one would overwrite the earlier. An
    // unknown index leaves the EQ zeroed, so every slot is off.
    for (const auto& table : profileTables)
    {
        if (table.index != profileIndex)
            continue;
        s.outputTrimDb = table.outputTrimDb;
        for (int band = 0; band < 11; ++band)
        {
            s.eqFrequency[band] = eqBandFrequencies[band];
            s.eqGainDb[band] = table.eqGainDb[band];
            // Every band uses the same Q.
            s.eqQ[band] = 1.4f;
        }
        for (int i = 0; i < 9; ++i)
            s.colorCurve[i] = table.colorCurve[i];
    }
    return s;
}

} // namespace murmelio
