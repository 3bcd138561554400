/*
 * Checks makeScaleMask, which turns a key and a scale number into a 12-bit mask with bit n set for
 * pitch class n counted from C. Scale numbers 1 to 12 select fixed scales, each tried on several
 * keys. Scale 0, numbers above 12 and negative numbers allow all twelve classes, and keys outside
 * 0–11 wrap round the octave.
 */
#include "engine/pitch/ScaleMasks.h"

#include "tests/support/PitchClasses.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
struct ScaleCase
{
    int key;
    int scale;
    std::uint16_t expected;
    const char* what;
};
} // namespace

TEST (ScaleMasks, EveryFixedScaleOnSeveralRoots)
{
    // Scale numbers here run 1 major, 2 minor, 3 harmonic minor, 4 melodic minor, 5 to 9 the modes
    // from dorian to locrian, 10 and 11 major and minor pentatonic, and 12 blues.
    const ScaleCase cases[] = {
        { 0, 1, 0x0AB5, "C major" },
        { 9, 2, 0x0AB5, "A minor" },
        { 7, 1, 0x0AD5, "G major: F sharp for F" },
        { 2, 1, classes ({ 2, 4, 6, 7, 9, 11, 1 }), "D major" },
        { 11, 1, classes ({ 11, 1, 3, 4, 6, 8, 10 }), "B major" },
        { 0, 2, classes ({ 0, 2, 3, 5, 7, 8, 10 }), "C minor" },
        { 4, 2, classes ({ 4, 6, 7, 9, 11, 0, 2 }), "E minor" },
        { 9, 3, classes ({ 9, 11, 0, 2, 4, 5, 8 }), "A harmonic minor" },
        { 0, 3, classes ({ 0, 2, 3, 5, 7, 8, 11 }), "C harmonic minor" },
        { 9, 4, classes ({ 9, 11, 0, 2, 4, 6, 8 }), "A melodic minor" },
        { 5, 4, classes ({ 5, 7, 8, 10, 0, 2, 4 }), "F melodic minor" },
        { 2, 5, 0x0AB5, "D dorian is C major's set" },
        { 0, 5, classes ({ 0, 2, 3, 5, 7, 9, 10 }), "C dorian" },
        { 4, 6, 0x0AB5, "E phrygian is C major's set" },
        { 1, 6, classes ({ 1, 2, 4, 6, 8, 9, 11 }), "C sharp phrygian" },
        { 5, 7, 0x0AB5, "F lydian is C major's set" },
        { 0, 7, classes ({ 0, 2, 4, 6, 7, 9, 11 }), "C lydian" },
        { 7, 8, 0x0AB5, "G mixolydian is C major's set" },
        { 10, 8, classes ({ 10, 0, 2, 3, 5, 7, 8 }), "B flat mixolydian" },
        { 11, 9, 0x0AB5, "B locrian is C major's set" },
        { 0, 9, classes ({ 0, 1, 3, 5, 6, 8, 10 }), "C locrian" },
        { 0, 10, 0x0295, "C major pentatonic" },
        { 7, 10, classes ({ 7, 9, 11, 2, 4 }), "G major pentatonic" },
        { 0, 11, 0x04A9, "C minor pentatonic" },
        { 9, 11, classes ({ 9, 0, 2, 4, 7 }), "A minor pentatonic" },
        { 0, 12, 0x04E9, "C blues" },
        { 6, 12, classes ({ 6, 9, 11, 0, 1, 4 }), "F sharp blues" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeScaleMask (c.key, c.scale), c.expected) << c.what;
}

TEST (ScaleMasks, ChromaticAutomaticAndOutOfRangeScalesAllowEveryClass)
{
    for (int key = 0; key < 12; ++key)
        for (int scale : { 0, 13, 14, 15, 16, 1000, -1, -1000 })
            EXPECT_EQ (makeScaleMask (key, scale), 0x0FFF) << "key " << key << " scale " << scale;
}

TEST (ScaleMasks, KeysOutsideTheOctaveStayInTheTwelveBits)
{
    EXPECT_EQ (makeScaleMask (12, 1), 0x0AB5);
    EXPECT_EQ (makeScaleMask (-5, 1), 0x0AD5); // −5 is G
    // For a negative key on the pentatonic only the range is checked: no bit above bit 11 may be
    // set.
    EXPECT_EQ (makeScaleMask (-1, 10) & ~0x0FFF, 0);
}
