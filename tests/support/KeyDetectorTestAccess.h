#pragma once

#include "engine/pitch/KeyDetector.h"

namespace murmelio
{

// Test-only access to the key detector's internals (a friend of KeyDetector); shipping code never includes it.
struct KeyDetectorTestAccess
{
    static const float* histogram (const KeyDetector& k) noexcept { return k.histogram; }
    static float histogramTotal (const KeyDetector& k) noexcept { return k.histogramTotal; }
    static int candidateKey (const KeyDetector& k) noexcept { return k.candidateKey; }
};

} // namespace murmelio
