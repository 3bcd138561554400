#pragma once

#include "engine/pitch/ScaleMasks.h"

#include <cstdint>

namespace murmelio
{

// What defines a sound program: analysis, level law, gate, consonant paths, carrier,
// output filters, EQ and colour curve. The voice engine keeps a copy of this part to
// notice when a program change needs new coefficients.
struct VoiceProfile
{
    int lpcOrder = 30;               // at a reference rate of 31 250 Hz
    float formantShift = 0.0f;       // semitones
    float preEmphasis = 0.95f;
    float lpcWindowMs = 30.0f;
    float lagWindowHz = 50.0f;
    float lpcHopMs = 4.0f;
    float windowRise = 0.75f;        // share of the analysis window that rises
    float analysisLeadMs = 0.0f;
    float unvoicedDropDb = 5.0f;     // 0 never holds a frame
    bool invertOutput = false;
    float lpcHighPassHz = 0.0f;      // 0 is off
    float lowPassHz = 0.0f;          // 0 is off
    float lowPass4Hz = 0.0f;         // 0 is off
    float levelThresholdDb = -50.0f;
    float levelRatio = 3.0f;
    float levelSlopeBelow = 0.7f;
    float levelMakeupDb = -4.0f;
    float powerMatchMs = 0.0f;       // 0 is off
    float powerMatchExponent = 0.5f;
    float gateOpenDb = -60.0f;
    float gateCloseDb = -72.0f;
    float gateReleaseMs = 16.0f;
    float gateEnvelopeMs = 5.0f;
    bool consonantPassEnabled = false;
    float consonantRatio = 0.5f;
    float consonantMinDb = -38.0f;
    float consonantMixGain = 0.5f;
    float consonantHighPassHz = 2500.0f;
    float consonantLeadMs = 0.0f;
    float softenAmount = 0.0f;       // 0 is off
    float softenLowPassHz = 800.0f;
    float softenGainDb = 0.0f;
    float breathNoise = 0.0f;        // 0 to 1
    float glideMs = 6.0f;
    float brightLowPassHz = 5000.0f;
    float darkLowPassHz = 300.0f;
    float addedNoiseDb = -200.0f;
    float levelReferenceDb = 1.0f;   // above 0: use levelThresholdDb instead
    float carrierGateDb = -200.0f;   // −150 or below: gate off
    float outputTrimDb = 0.0f;
    float eqFrequency[12] = {};      // Hz; 0 is off
    float eqGainDb[12] = {};
    float eqQ[12] = {};
    float finalGainDb = 0.0f;
    float colorCurve[9] = {};        // dB at colour 0, 1/8 … 1
};

// The engine's settings for one call: the program's profile, then what the block road
// writes before every call. The per-block values start neutral so that a record read
// before the block road fills it is still harmless.
struct VoiceSettings : VoiceProfile
{
    VoiceSettings() = default;

    std::uint16_t scaleMask = allPitchClasses;  // allowed pitch classes from C
    int autoScale = 0;                 // 0 fixed or free, 1 AUTO, 2 AUTO PENTA
    bool freePitch = false;
    float micGainDb = 0.0f;
    const float* carrier = nullptr;    // external carrier, or null for the internal oscillator
    int lookaheadSamples = 0;
    float clarityEnhance = 0.0f;
    float claritySibilance = 0.0f;
    float clarityFricative = 0.0f;
    float clarityConsonant = 0.0f;
    float color = 0.5f;                // 0 to 1
};

/** The profile index of each sound program. */
enum VoiceProfileIndex
{
    profileRetro = 4,
    profileRobo = 5,
    profilePure = 7,
    profileTalk = 8,
    profileShine = 11
};

/** The defaults, then the values of one of the five profiles; any other index gives the
    defaults alone. */
VoiceSettings makeVoiceProfile (int profileIndex);

/** Profile index of each program, in the order PURE, TALK, SHINE, RETRO, ROBO. */
inline constexpr int voiceProfileOfProgram[5] = { profilePure, profileTalk, profileShine, profileRetro, profileRobo };

/** RETRO and ROBO run a further compressor after the engine. */
inline constexpr bool profileIsCompressed (int profileIndex) noexcept
{
    return profileIndex == profileRetro || profileIndex == profileRobo;
}

} // namespace murmelio
