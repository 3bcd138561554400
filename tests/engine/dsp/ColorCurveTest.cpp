/*
 * Checks that a colour from 0 to 1 picks one of eight equal segments of a nine-point curve and
 * reads a straight-line blend of that segment's two ends, and that values just outside that range
 * stay on the end segments.
 */
#include "engine/dsp/ColorCurve.h"

#include <gtest/gtest.h>

using namespace murmelio;

TEST (ColorCurve, ColoursFallOnTheirSegmentAndInterpolateLinearly)
{
    constexpr float curve[colorCurvePoints] { 8.0f, 4.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f, 0.0f, 6.0f };
    struct Case { float colour; int segment; float value; };
    // Segments are 0.125 wide: 0.0625 is halfway along segment 0, giving (8 + 4) / 2 = 6, while
    // 1.0 stays on segment 7 at its far end, reading 6.
    for (const Case c : { Case { 0.0f, 0, 8.0f }, Case { 0.0625f, 0, 6.0f }, Case { 0.125f, 1, 4.0f },
                          Case { 0.5f, 4, 0.0f }, Case { 0.9375f, 7, 3.0f }, Case { 1.0f, 7, 6.0f } })
    {
        SCOPED_TRACE (c.colour);
        const auto position = colorCurvePosition (c.colour);
        EXPECT_EQ (position.segment, c.segment);
        EXPECT_FLOAT_EQ (colorCurveValue (curve, position), c.value);
    }

    // A smoother's rounding past either end stays on the end segments.
    EXPECT_EQ (colorCurvePosition (1.0001f).segment, 7);
    EXPECT_EQ (colorCurvePosition (-0.0001f).segment, 0);
    EXPECT_NEAR (colorCurveValue (curve, colorCurvePosition (1.0001f)), 6.0f, 0.01f);
}
