#pragma once

#include <algorithm>

namespace murmelio
{

// A colour curve holds nine values, at colour 0, 1/8 … 1, read between them by linear
// interpolation: a program's colour gains in dB, or the sidechain colour path's fixed ones.
inline constexpr int colorCurvePoints = 9;

/** Where a colour falls on the curve: the segment (0 … 7) and the share of the way along it. */
struct ColorCurvePosition
{
    int segment = 0;
    float fraction = 0.0f;
};

/** The colour must be a number in 0 … 1; a hair past either end (a smoother's rounding) reads
    the end segment's line extended. */
inline ColorCurvePosition colorCurvePosition (float colour) noexcept
{
    const float scaled = 8.0f * colour;
    const int segment = std::clamp (static_cast<int> (scaled), 0, colorCurvePoints - 2);
    return { segment, scaled - static_cast<float> (segment) };
}

inline float colorCurveValue (const float* curve, ColorCurvePosition position) noexcept
{
    const float low = curve[position.segment];
    return low + (curve[position.segment + 1] - low) * position.fraction;
}

} // namespace murmelio
