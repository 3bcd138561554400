/*
 * Checks the equal-tempered mapping, with note 69 at 440 Hz and 12 notes an octave, and its
 * inverse, fractional notes included.
 */
#include "engine/dsp/NoteFrequency.h"

#include <gtest/gtest.h>

using namespace murmelio;

TEST (NoteFrequency, NoteSixtyNineIs440HertzAndTwelveNotesAnOctave)
{
    struct Case { double note, frequency; };
    for (const Case c : { Case { 69.0, 440.0 }, Case { 57.0, 220.0 }, Case { 81.0, 880.0 }, Case { 60.0, 261.6255653 },
                          Case { 69.5, 452.8929841 } })
    {
        EXPECT_NEAR (noteToFrequency (c.note), c.frequency, 1e-6 * c.frequency) << c.note;
        // The inverse takes a float, so it is held only to 1e-4 of a note.
        EXPECT_NEAR (frequencyToNote (static_cast<float> (c.frequency)), c.note, 1e-4) << c.note;
    }
}
