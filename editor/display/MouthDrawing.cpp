/*
 * Shapes the mouth from band levels: smoothBands softens them, and buildMouthPath traces a closed
 * lens whose upper edge runs left to right and whose lower edge runs back. Each edge has 64 points
 * from addLipEdge, which reads a fractional band by horizontal position and scales its bulge by a
 * sine that pins both corners to the centre line.
 */
#include "editor/display/MouthDrawing.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
enum class Direction { forward, backward };

// One lip edge of 64 points, left to right (forward) or back; sign −1 is the upper edge.
void addLipEdge (juce::Path& path, juce::Point<float> centre, const MouthBands& levels,
                 float halfWidth, float rest, float swing, float sign, Direction direction)
{
    const float left = centre.x - halfWidth;
    const float right = centre.x + halfWidth;
    for (int i = 0; i < 64; ++i)
    {
        // Cell centres in steps of 1/64, reversed for the backward edge so the outline keeps
        // running around the shape.
        const float t = (static_cast<float> (direction == Direction::forward ? i : 63 - i) + 0.5f) * 0.015625f;
        // The middle of the mouth reads about band 7, the corners about band 30.6.
        const float p = std::abs (2.0f * t - 1.0f) * 24.0f + 7.0f;
        // Capped at 30 so that k + 1 stays within the 32 bands; the outermost point gives a p of
        // 30.625.
        const int k = std::min (static_cast<int> (p), 30);
        const float low = levels[static_cast<size_t> (k)];
        const float v = std::clamp (low + (levels[static_cast<size_t> (k + 1)] - low) * (p - static_cast<float> (k)), 0.0f, 1.0f);
        path.lineTo (left + (right - left) * t,
                     centre.y + (v * swing + rest) * sign * std::sin (juce::MathConstants<float>::pi * t));
    }
}
} // namespace

MouthBands smoothBands (MouthBands levels) noexcept
{
    constexpr int last = mouthBandCount - 1;
    for (int pass = 0; pass < 3; ++pass)
    {
        const MouthBands x = levels;
        // Out-of-range neighbours repeat the end bands; the weights sum to 9, so flat levels stay
        // flat.
        const auto at = [&x, last] (int i) { return x[static_cast<size_t> (std::clamp (i, 0, last))]; };
        for (int i = 0; i <= last; ++i)
            levels[static_cast<size_t> (i)] = (at (i - 2) + 2.0f * at (i - 1) + 3.0f * at (i) + 2.0f * at (i + 1) + at (i + 2)) / 9.0f;
    }
    return levels;
}

void buildMouthPath (juce::Point<float> centre, float radius, const MouthBands& levels,
                     float halfWidth, float rest, float swing, juce::Path& path)
{
    path.clear();
    path.startNewSubPath (centre.x - halfWidth, centre.y);
    addLipEdge (path, centre, levels, halfWidth, rest, swing, -1.0f, Direction::forward); // screen y grows downwards
    path.lineTo (centre.x + halfWidth, centre.y);
    addLipEdge (path, centre, levels, halfWidth, rest, swing, 1.0f, Direction::backward);
    path.closeSubPath();
    path = path.createPathWithRoundedCorners (0.06f * radius);
}

} // namespace murmelio
