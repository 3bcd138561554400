#pragma once

#include <cmath>

namespace murmelio
{

// Pitches inside the engine and the synthesizer are MIDI note numbers, fractional where
// smoothed: note 69 is 440 Hz, twelve notes an octave.

/** The frequency in Hz of a note, in double precision (the oscillators' phase increments). */
inline double noteToFrequency (double note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** The note of a frequency in Hz, in single precision (the note tracker's frames). */
inline float frequencyToNote (float frequency) noexcept
{
    return 12.0f * std::log2 (frequency / 440.0f) + 69.0f;
}

} // namespace murmelio
