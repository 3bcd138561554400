#pragma once

#include "engine/voice/VoiceEngine.h"

namespace murmelio
{

// Test-only access to the voice engine's internals (a friend of VoiceEngine); shipping code
// never includes it.
struct VoiceEngineTestAccess
{
    /** Makes every following output sample of the engine far larger than any sound it makes, as
        a runaway would, through the noise floor's amplitude. The next preparation (the output
        guard's) restores it, because the settings step after it redesigns the noise floor. */
    static void forceRunawayOutput (VoiceEngine& engine) noexcept { engine.noiseAmplitude = 1.0e6f; }

    static float voiceActivity (const VoiceEngine& engine) noexcept { return engine.voiceActivity; }
    static float glideNote (const VoiceEngine& engine) noexcept { return engine.glideNote; }
    static bool voiced (const VoiceEngine& engine) noexcept { return engine.voiced; }
    /** The profile part of the record the engine last configured itself from, if any. */
    static const VoiceProfile* lastProfile (const VoiceEngine& engine) noexcept
    {
        return engine.lastSettingsValid ? &engine.lastSettings : nullptr;
    }
    static int lookaheadLength (const VoiceEngine& engine) noexcept { return static_cast<int> (engine.lookaheadLine.size()); }
};

} // namespace murmelio
