#include "engine/pitch/ScaleMasks.h"

#include <algorithm>

namespace murmelio
{

namespace
{
// Constant-initialised, so the first call on the audio thread neither allocates nor waits.
// There is no entry for FREE; the automatic scales get their real classes from the key detector.
constexpr ScaleDegrees scaleDegrees[] = {
    { 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } }, // CHROMATIC
    { 7, { 0, 2, 4, 5, 7, 9, 11 } },                  // MAJOR
    { 7, { 0, 2, 3, 5, 7, 8, 10 } },                  // MINOR
    { 7, { 0, 2, 3, 5, 7, 8, 11 } },                  // HARMONIC MINOR
    { 7, { 0, 2, 3, 5, 7, 9, 11 } },                  // MELODIC MINOR
    { 7, { 0, 2, 3, 5, 7, 9, 10 } },                  // DORIAN
    { 7, { 0, 1, 3, 5, 7, 8, 10 } },                  // PHRYGIAN
    { 7, { 0, 2, 4, 6, 7, 9, 11 } },                  // LYDIAN
    { 7, { 0, 2, 4, 5, 7, 9, 10 } },                  // MIXOLYDIAN
    { 7, { 0, 1, 3, 5, 6, 8, 10 } },                  // LOCRIAN
    { 5, { 0, 2, 4, 7, 9 } },                         // MAJOR PENTA
    { 5, { 0, 3, 5, 7, 10 } },                        // MINOR PENTA
    { 6, { 0, 3, 5, 6, 7, 10 } },                     // BLUES
    { 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } }, // AUTO
    { 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } }, // AUTO PENTA
};
constexpr int lastEntry = static_cast<int> (sizeof (scaleDegrees) / sizeof (scaleDegrees[0])) - 1;
static_assert (lastEntry == scaleAutoPenta);
} // namespace

const ScaleDegrees& degreesOfScale (int scale) noexcept
{
    return scaleDegrees[scale < 0 ? 0 : std::min (scale, lastEntry)];
}

std::uint16_t makeScaleMask (int key, int scale) noexcept
{
    const int root = ((key % 12) + 12) % 12; // a key outside 0 … 11 must not shift past bit 11
    unsigned mask = 0;
    for (int degree : degreesOfScale (scale))
        mask |= 1u << ((root + degree) % 12);
    return static_cast<std::uint16_t> (mask);
}

} // namespace murmelio
