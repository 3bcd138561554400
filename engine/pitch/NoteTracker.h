#pragma once

#include "engine/pitch/ScaleMasks.h"

#include <cstdint>

namespace murmelio
{

// Turns the voiced pitch frames of the pitch detector into the note the voice oscillator plays:
// folds octave errors toward the recent median, smooths with a three-frame median, waits for
// two agreeing frames at a phrase start, follows large steady jumps at once, centres vibrato,
// otherwise demands a steady pitch, and snaps to the allowed pitch classes with hysteresis.
// Notes are MIDI numbers (69 = 440 Hz).
class NoteTracker
{
public:
    static constexpr int outlierLimit = 25;       // outlier frames in a row that restart the median
    static constexpr int vibratoWindow = 30;      // frames examined by the vibrato test
    static constexpr int stableLength = 6;        // frames that must agree for a steady note
    static constexpr float stableRange = 0.6f;    // largest spread of a steady note, semitones
    static constexpr float hysteresis = 0.35f;    // how much nearer a new note must be, semitones
    static constexpr float jumpThreshold = 2.5f;  // steady groups further away move the note at once
    static constexpr float dropDb = 15.0f;        // frames this far below the energy peak are ignored

    /** One voiced analysis frame (Hz, dB); returns `note`. Non-positive or non-finite input changes nothing. */
    int update (float f0, float energyDb) noexcept;

    /** An analysis frame without voice; five in a row start a new phrase. */
    void markUnvoiced() noexcept;

    /** The allowed note nearest to x; the lower one on an exact tie. */
    int snapToScale (float x) const noexcept;

    /** Back to a phrase start at note 48; keeps the mask and the arrays' contents. */
    void reset() noexcept;

    void setAllowedPitchClasses (std::uint16_t mask) noexcept { allowedPitchClasses = mask; }
    std::uint16_t getAllowedPitchClasses() const noexcept { return allowedPitchClasses; }

    /** The note the voice oscillator plays, snapped. */
    int getNote() const noexcept { return note; }

    /** The three-frame median of the accepted frames, which the key detector observes. */
    float getSmoothedNote() const noexcept { return smoothedNote; }

private:
    friend struct NoteTrackerTestAccess;

    std::uint16_t allowedPitchClasses = allPitchClasses; // bit k allows pitch class k (0 = C)
    int note = 48;                              // current output note, snapped
    float smoothedNote = 48.0f;                 // three-frame median of the accepted frames

    int medianCount = 0;
    int outlierRun = 0;
    int medianFill = 0;
    float medianHistory[15] {}; // accepted raw frames, newest first
    float recent[3] {};         // the three newest accepted raw frames, newest first
    float history[40] {};       // smoothed frames of the current phrase, newest first
    int historyCount = 0;
    int unvoicedCount = 0;
    bool onset = true;
    bool historyFromPhrase = true;
    float energyPeak = -120.0f;

    bool allows (int n) const noexcept;
};

} // namespace murmelio
