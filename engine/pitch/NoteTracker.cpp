/*
 * Turns each voiced frame into a MIDI note, then decides whether the played note should move. A
 * frame first goes through octave folding against the median of up to 15 accepted frames, then
 * through a three-frame median. It then passes either the phrase-start agreement check or the
 * energy gate, the jump rule, the vibrato test and the stability test. The note changes only
 * through snapToScale against the allowed mask, with hysteresis. markUnvoiced counts frames
 * without voice: it breaks the three-frame median, and five in a row arm onset for the next
 * update.
 */
#include "engine/pitch/NoteTracker.h"

#include "engine/dsp/NoteFrequency.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace murmelio
{

namespace
{
template <int size>
void pushFront (float (&values)[size], float value) noexcept
{
    // Shifts everything one place toward the end, dropping the oldest (last) value.
    std::copy_backward (values, values + size - 1, values + size);
    values[0] = value;
}

// count must be at least 1, or the dereferenced ends are invalid.
float spread (const float* values, int count) noexcept
{
    const auto range = std::minmax_element (values, values + count);
    return *range.second - *range.first;
}

float mean (const float* values, int count) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum / static_cast<float> (count);
}

float medianOfThree (float a, float b, float c) noexcept
{
    // For example, (3, 1, 2) gives max(1, min(3, 2)) = 2.
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}
} // namespace

int NoteTracker::update (float f0, float energyDb) noexcept
{
    // NaN must never reach the sorted histories.
    if (! (f0 > 0.0f) || ! std::isfinite (f0) || ! std::isfinite (energyDb))
        return note;

    // Any usable voiced frame ends the unvoiced run.
    unvoicedCount = 0;
    float m = frequencyToNote (f0);

    if (medianCount >= 3)
    {
        float sorted[15];
        std::copy (medianHistory, medianHistory + medianCount, sorted);
        // On an even count this takes the upper of the two middle values.
        const int middle = medianCount / 2;
        std::nth_element (sorted, sorted + middle, sorted + medianCount);
        const float median = sorted[middle];

        if (std::abs (m - median) > 8.0f)
        {
            ++outlierRun;
            if (outlierRun < outlierLimit)
            {
                // Shifts by whole octaves toward the median; for example, 72.4 against 60 becomes
                // 60.4. A frame that is still more than 3 semitones off is dropped before it
                // enters any history.
                m -= 12.0f * std::round ((m - median) / 12.0f);
                if (std::abs (m - median) > 3.0f)
                    return note;
            }
            else
            {
                // A long run of outliers is the voice having moved: start over from here.
                medianCount = 0;
                // The frame that triggered the restart becomes the first entry of the new median
                // history.
                outlierRun = 0;
            }
        }
        else
        {
            outlierRun = 0;
        }
    }

    pushFront (medianHistory, m);
    medianCount = std::min (medianCount + 1, 15);

    pushFront (recent, m);
    // markUnvoiced zeroes medianFill, so the median never mixes frames from both sides of a gap.
    medianFill = std::min (medianFill + 1, 3);
    smoothedNote = medianFill == 3 ? medianOfThree (recent[0], recent[1], recent[2]) : m;
    const float s = smoothedNote;

    if (onset)
    {
        energyPeak = energyDb;
        // History left from the previous phrase is cleared, so the agreement check compares only
        // frames from this onset.
        if (historyCount > 0 && historyFromPhrase)
            historyCount = 0;
        historyFromPhrase = false;
        pushFront (history, s);
        historyCount = std::min (historyCount + 1, 40);
        // Two consecutive smoothed frames within a semitone end the onset.
        if (historyCount >= 2 && std::abs (s - history[1]) < 1.0f)
        {
            note = snapToScale (s);
            onset = false;
        }
        return note;
    }

    // The peak follows rises at once and decays 0.1 dB per frame. Frames more than 15 dB below it
    // still entered the median histories above, but they never move the note.
    energyPeak = std::max (energyPeak - 0.1f, energyDb);
    if (energyDb < energyPeak - dropDb)
        return note;

    historyFromPhrase = true;
    pushFront (history, s);
    historyCount = std::min (historyCount + 1, 40);

    // Four newest frames within 0.35 semitone, whose centre is more than 2.5 from the note, move
    // it at once.
    if (historyCount >= 4 && spread (history, 4) < 0.35f)
    {
        const float centre = mean (history, 4);
        if (std::abs (centre - static_cast<float> (note)) > jumpThreshold)
        {
            note = snapToScale (centre);
            // Older frames are dropped, so the vibrato and stability tests see only frames after
            // the jump.
            historyCount = 4;
            return note;
        }
    }

    // With vibratoWindow at 30, this is min(30, historyCount).
    const int t = std::min (std::clamp (vibratoWindow, 8, 40), historyCount);
    const float mu = mean (history, t);
    int direction = 0;
    int turns = 0;
    float largest = 0.0f;
    for (int i = 0; i < t; ++i)
    {
        const float e = history[i] - mu;
        // The ±0.15 semitone dead band keeps jitter near the mean from counting as turns.
        const int entryDirection = e > 0.15f ? 1 : (e < -0.15f ? -1 : 0);
        if (entryDirection != 0)
        {
            if (direction != 0 && entryDirection != direction)
                ++turns;
            direction = entryDirection;
        }
        largest = std::max (largest, std::abs (e));
    }

    float target;
    // At least 16 frames with two or more direction changes and an excursion under 1.6 semitones
    // read as vibrato, centred on the mean.
    if (t >= 16 && turns >= 2 && largest < 1.6f)
    {
        target = mu;
    }
    else
    {
        // Otherwise the six newest frames must lie within 0.6 semitone.
        if (historyCount < stableLength || spread (history, stableLength) > stableRange)
            return note;
        target = mean (history, stableLength);
    }

    const int candidate = snapToScale (target);
    // For example, note 60 and target 60.7 with candidate 61: 0.7 > 0.3 + 0.35, so the note moves;
    // at 60.6, 0.6 < 0.75, so it stays.
    if (candidate != note
        && std::abs (target - static_cast<float> (note)) > std::abs (target - static_cast<float> (candidate)) + hysteresis)
        note = candidate;
    return note;
}

void NoteTracker::markUnvoiced() noexcept
{
    if (unvoicedCount < std::numeric_limits<int>::max())
        ++unvoicedCount;
    medianFill = 0;
    // Five or more unvoiced frames in a row arm a new phrase start.
    if (unvoicedCount >= 5)
        onset = true;
}

bool NoteTracker::allows (int n) const noexcept
{
    // The double modulo keeps negative notes on bits 0 … 11.
    return (allowedPitchClasses >> (((n % 12) + 12) % 12)) & 1u;
}

int NoteTracker::snapToScale (float x) const noexcept
{
    if (! (std::abs (x) < 1.0e6f)) // also NaN: nothing sensible to round
        return note;
    const int n = static_cast<int> (std::lround (x));
    // Searches outward up to 6 semitones; with an empty mask the rounded note comes back
    // unsnapped.
    for (int k = 0; k <= 6; ++k)
    {
        const int up = n + k;
        const int down = n - k;
        if (allows (up))
        {
            // When both neighbours at the same distance in steps are allowed, the nearer one wins
            // and down takes an exact tie.
            if (allows (down) && std::abs (x - static_cast<float> (down)) <= std::abs (x - static_cast<float> (up)))
                return down;
            return up;
        }
        if (allows (down))
            return down;
    }
    return n;
}

void NoteTracker::reset() noexcept
{
    note = 48;
    medianCount = 0;
    outlierRun = 0;
    medianFill = 0;
    smoothedNote = 48.0f;
    std::fill (std::begin (recent), std::end (recent), 0.0f);
    historyCount = 0;
    unvoicedCount = 0;
    onset = true;
    energyPeak = -120.0f;
}

} // namespace murmelio
