#pragma once

#include "engine/voice/LpcVocoder.h"

namespace murmelio
{

// Test-only access to the vocoder's internals (a friend of LpcVocoder); shipping code never includes it.
struct LpcVocoderTestAccess
{
    /** Writable, so a test or benchmark can set up a predictor of its own. */
    static int& order (LpcVocoder& v) noexcept { return v.order; }
    static float* directForm (LpcVocoder& v) noexcept { return v.directForm; }

    static const float* reflection (const LpcVocoder& v) noexcept { return v.reflection; }
    static const float* latticeState (const LpcVocoder& v) noexcept { return v.latticeState; }
    static float gain (const LpcVocoder& v) noexcept { return v.gain; }
    static bool hasHeld (const LpcVocoder& v) noexcept { return v.hasHeld; }
    static int hop (const LpcVocoder& v) noexcept { return v.hop; }
    static int hopCounter (const LpcVocoder& v) noexcept { return v.hopCounter; }
    static int windowLength (const LpcVocoder& v) noexcept { return v.windowLength; }
    static int ringLength (const LpcVocoder& v) noexcept { return v.ringLength; }
    static float readStep (const LpcVocoder& v) noexcept { return v.readStep; }
};

} // namespace murmelio
