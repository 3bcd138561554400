#pragma once

#include "editor/display/MouthAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace murmelio
{

// The mouth's geometry: lens-shaped outlines whose two edges bulge with the band levels,
// lower bands at the middle of the mouth, upper bands toward its corners.

/** Three passes of a 1-2-3-2-1 smoothing over the bands, the ends repeated. */
MouthBands smoothBands (MouthBands levels) noexcept;

/** Replaces `path` with one closed outline centred on `centre`: half-width `halfWidth`, each
    edge `rest` + level × `swing` from the centre line at its widest, corners rounded by
    0.06 × `radius`. */
void buildMouthPath (juce::Point<float> centre, float radius, const MouthBands& levels,
                     float halfWidth, float rest, float swing, juce::Path& path);

} // namespace murmelio
