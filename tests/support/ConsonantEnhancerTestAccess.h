#pragma once

#include "engine/voice/ConsonantEnhancer.h"

#include <vector>

namespace murmelio
{

// Test-only access to the consonant enhancer's internals (a friend of ConsonantEnhancer);
// shipping code never includes it.
struct ConsonantEnhancerTestAccess
{
    static bool used (const ConsonantEnhancer& e) noexcept { return e.enhancerUsed; }
    static bool postfilterReady (const ConsonantEnhancer& e) noexcept { return e.postfilterReady; }
    static float fricativeEnvelope (const ConsonantEnhancer& e) noexcept { return e.fricativeEnvelope; }
    static float levelInputPower (const ConsonantEnhancer& e) noexcept { return e.levelInputPower; }

    /** Every power, envelope and filter state that a reset clears. */
    static std::vector<float> clearedState (const ConsonantEnhancer& e)
    {
        return { e.levelInputPower, e.levelOutputPower, e.sibilanceOutputPower, e.sibilanceVoicePower,
                 e.highBandPower, e.fricativeEnvelope, e.voicePower, e.highBandDetector.s1,
                 e.sibilanceHighPass[0].s1, e.sibilanceHighPass[1].s2 };
    }
};

} // namespace murmelio
