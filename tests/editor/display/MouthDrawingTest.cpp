#include "editor/display/MouthDrawing.h"
#include "tests/editor/display/FilledBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace murmelio;

namespace
{
/** The farthest any point of the path (control points included) lies from the centre. */
float farthestPoint (const juce::Path& path, juce::Point<float> centre)
{
    float farthest = 0.0f;
    using Element = juce::Path::Iterator;
    for (Element it (path); it.next();)
    {
        const int points = it.elementType == Element::cubicTo ? 3 : it.elementType == Element::quadraticTo ? 2
                         : it.elementType == Element::closePath ? 0 : 1;
        const juce::Point<float> p[] = { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } };
        for (int i = 0; i < points; ++i)
            farthest = std::max (farthest, p[i].getDistanceFrom (centre));
    }
    return farthest;
}
} // namespace

TEST (MouthDrawing, SmoothingKeepsLevelAndSpreadsAPeakEvenly)
{
    const auto flat = smoothBands (filled (0.4f));
    for (const float v : flat)
        EXPECT_FLOAT_EQ (v, 0.4f); // the ends repeat their band, so nothing falls off at the edges

    MouthBands spike = filled (0.0f);
    spike[15] = 1.0f;
    const auto spread = smoothBands (spike);
    EXPECT_NEAR (std::accumulate (spread.begin(), spread.end(), 0.0f), 1.0f, 1e-6f);
    for (int d = 1; d <= 6; ++d)
    {
        EXPECT_GT (spread[static_cast<size_t> (15 - d)], 0.0f) << d;
        EXPECT_FLOAT_EQ (spread[static_cast<size_t> (15 - d)], spread[static_cast<size_t> (15 + d)]) << d;
    }
    EXPECT_EQ (spread[8], 0.0f); // three passes reach six bands each way
}

// The four outlines that paint draws, at their widest (every band 1, the mouth wide open) and
// at rest (every band 0, closed): heights at the middle as the lip law gives them, and never
// beyond 0.72 R from the centre, inside the clip circle of 0.9 R.
TEST (MouthDrawing, OutlinesReachTheirStatedHeightsAndStayWithinTheLips)
{
    const juce::Point<float> centre { 180.0f, 180.0f };
    const float r = 180.0f;
    struct Outline { const char* name; float halfWidth, rest, swingAtRest, swingOpen; float halfHeightAtRest, halfHeightOpen; };
    // Swings from the paint: o = (openness × 0.2 + 0.07) R, o1 = o − 0.06 R, o2 = 0.6 o1.
    const Outline outlines[] = {
        { "opening", 0.56f, 0.012f, 0.07f, 0.27f, 0.012f, 0.282f },
        { "outer lip", 0.72f, 0.07f, 0.54f + 0.005f, 0.54f + 0.105f, 0.07f, 0.715f },
        { "middle lip", 0.72f, 0.07f, 0.52f + 0.005f, 0.52f + 0.105f, 0.07f, 0.695f },
        { "inner lip", 0.72f, 0.07f, 0.3f + 0.006f, 0.3f + 0.126f, 0.07f, 0.496f },
    };
    for (const auto& o : outlines)
        for (const bool open : { false, true })
        {
            SCOPED_TRACE (juce::String (o.name) + (open ? ", open" : ", at rest"));
            juce::Path path;
            buildMouthPath (centre, r, filled (open ? 1.0f : 0.0f), o.halfWidth * r, o.rest * r,
                            (open ? o.swingOpen : o.swingAtRest) * r, path);
            const auto bounds = path.getBounds();
            EXPECT_NEAR (bounds.getHeight() * 0.5f, (open ? o.halfHeightOpen : o.halfHeightAtRest) * r, 0.002f * r);
            EXPECT_NEAR (bounds.getCentreY(), centre.y, 0.01f);
            EXPECT_NEAR (bounds.getCentreX(), centre.x, 0.01f);
            EXPECT_LE (farthestPoint (path, centre), 0.72f * r + 0.001f);
        }
}

// Only bands 7 to 31 shape the lip edges: the middle of the mouth reads band 7, the corners
// band 30.6. The lower bands act only through the smoothing of their neighbours.
TEST (MouthDrawing, LowBandsDoNotShapeTheEdgesDirectly)
{
    const juce::Point<float> centre { 100.0f, 100.0f };
    MouthBands low = filled (0.0f);
    std::fill (low.begin(), low.begin() + 7, 1.0f);
    juce::Path fromLow, fromNothing, fromBand7;
    buildMouthPath (centre, 100.0f, low, 56.0f, 1.2f, 20.0f, fromLow);
    buildMouthPath (centre, 100.0f, filled (0.0f), 56.0f, 1.2f, 20.0f, fromNothing);
    EXPECT_EQ (fromLow.toString(), fromNothing.toString());

    low[7] = 1.0f;
    buildMouthPath (centre, 100.0f, low, 56.0f, 1.2f, 20.0f, fromBand7);
    EXPECT_GT (fromBand7.getBounds().getHeight(), fromNothing.getBounds().getHeight() + 20.0f);
}
