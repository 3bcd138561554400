#pragma once

#include <cstdint>

namespace murmelio
{

// Pitch-class sets: bit k allows pitch class k counted from C.
inline constexpr std::uint16_t allPitchClasses = 0x0FFF;

/** Indices of the scale names that the engine and the window branch on. */
enum ScaleIndex
{
    scaleChromatic = 0,
    scaleMajor = 1,
    scaleMinor = 2,
    scaleMajorPenta = 10,
    scaleMinorPenta = 11,
    scaleAuto = 13,
    scaleAutoPenta = 14,
    scaleFree = 15
};

/** A scale's degrees: semitones above its root, ascending. */
struct ScaleDegrees
{
    int count;
    int degrees[12];

    const int* begin() const noexcept { return degrees; }
    const int* end() const noexcept { return degrees + count; }
};

/** The degrees of a scale index; negative scales read as CHROMATIC, and AUTO, AUTO PENTA and
    anything past them as all twelve. */
const ScaleDegrees& degreesOfScale (int scale) noexcept;

/** Pitch-class set of a fixed scale. `key` is the root (0 … 11, C … B), `scale` an index of
    the scale names, read as degreesOfScale reads it. */
std::uint16_t makeScaleMask (int key, int scale) noexcept;

} // namespace murmelio
