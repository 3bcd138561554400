#pragma once

#include "engine/pitch/NoteTracker.h"

namespace murmelio
{

// Test-only access to the note tracker's internals (a friend of NoteTracker); shipping code never includes it.
struct NoteTrackerTestAccess
{
    static int medianCount (const NoteTracker& t) noexcept { return t.medianCount; }
    static const float* medianHistory (const NoteTracker& t) noexcept { return t.medianHistory; }
    static int outlierRun (const NoteTracker& t) noexcept { return t.outlierRun; }
    static int historyCount (const NoteTracker& t) noexcept { return t.historyCount; }
    static bool onset (const NoteTracker& t) noexcept { return t.onset; }
    static float energyPeak (const NoteTracker& t) noexcept { return t.energyPeak; }
};

} // namespace murmelio
