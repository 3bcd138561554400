/*
 * Drives NoteTracker frame by frame with frequencies built from MIDI note numbers, and checks the
 * note it reports, its median smoothing and, through NoteTrackerTestAccess, its internal counters.
 * The helpers turn a list of notes and energies into update calls, so each case reads as the notes
 * sung. Most cases first settle a tracker on a note and then feed a second stretch, because a
 * phrase start follows other rules than a note inside a phrase. The last test runs a rendered
 * glide through YinPitchDetector, with a voicing gate, before the tracker sees it.
 */
#include "engine/pitch/NoteTracker.h"
#include "engine/pitch/ScaleMasks.h"
#include "engine/pitch/YinPitchDetector.h"
#include "tests/support/NoteTrackerTestAccess.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace murmelio;

namespace
{
using Access = NoteTrackerTestAccess;

// Fractional notes are allowed, so a frame can sit between semitones, as 60.3 or 75.2 do below.
float hz (double note)
{
    return static_cast<float> (noteFrequency (note));
}

struct Frame
{
    double note;
    // Every test frame has this level unless given another; WeakFramesDoNotMoveTheNote measures
    // its quieter frames against this peak.
    float energyDb = -20.0f;
};

// Feeds the frames and returns the note after each.
std::vector<int> run (NoteTracker& tracker, const std::vector<Frame>& frames)
{
    std::vector<int> notes;
    for (const auto& f : frames)
        notes.push_back (tracker.update (hz (f.note), f.energyDb));
    return notes;
}

// All count frames share one note and one energy.
std::vector<Frame> steady (double note, int count, float energyDb = -20.0f)
{
    return std::vector<Frame> (static_cast<size_t> (count), Frame { note, energyDb });
}

// A tracker already inside a phrase on `note`.
NoteTracker settledOn (double note, int frames = 12)
{
    NoteTracker tracker;
    run (tracker, steady (note, frames));
    return tracker;
}
} // namespace

TEST (NoteTracker, FrequencyBecomesMidiNote)
{
    NoteTracker tracker;
    run (tracker, steady (69.0, 2));
    EXPECT_EQ (tracker.getNote(), 69);
    EXPECT_FLOAT_EQ (tracker.getSmoothedNote(), 69.0f);
    tracker.reset();
    // One frame after reset already sets the smoothed note, here 57 for 220 Hz, while the reported
    // note waits for a second agreeing frame.
    tracker.update (220.0f, -20.0f);
    EXPECT_NEAR (tracker.getSmoothedNote(), 57.0f, 1e-4f);
}

TEST (NoteTracker, PhraseStartNeedsTwoAgreeingFrames)
{
    struct Case
    {
        std::vector<Frame> frames;
        std::vector<int> notes;
        const char* what;
    };
    // Each case starts from a fresh tracker, whose note before any phrase is 48. The first frame
    // alone still returns 48, and a second frame within a semitone of it sets the note directly,
    // as 75.2 → 75 shows. In the middle case 62 and 64 disagree, so 64 and 64.3 form the pair.
    const Case cases[] = {
        { steady (75.2, 3), { 48, 75, 75 }, "the second agreeing frame sets the note at once, far from 48" },
        { { { 62.0 }, { 64.0 }, { 64.3 } }, { 48, 48, 64 }, "frames two semitones apart do not agree" },
        { { { 57.0 }, { 57.9 } }, { 48, 58 }, "within a semitone they do" },
    };
    for (const auto& c : cases)
    {
        NoteTracker tracker;
        EXPECT_EQ (run (tracker, c.frames), c.notes) << c.what;
    }
}

TEST (NoteTracker, OctaveBlipsAreFoldedOrRejected)
{
    {
        auto tracker = settledOn (60.1);
        const int before = Access::medianCount (tracker);
        tracker.update (hz (72.1), -20.0f); // an octave up: folded back and used
        EXPECT_EQ (tracker.getNote(), 60);
        // The folded frame enters the median history, which the expectation caps at 15 entries,
        // and it still counts as an outlier.
        EXPECT_EQ (Access::medianCount (tracker), std::min (before + 1, 15));
        EXPECT_NEAR (Access::medianHistory (tracker)[0], 60.1f, 1e-3f);
        EXPECT_NEAR (tracker.getSmoothedNote(), 60.1f, 1e-3f);
        EXPECT_EQ (Access::outlierRun (tracker), 1);
    }
    {
        auto tracker = settledOn (60.1, 3);
        const int before = Access::medianCount (tracker);
        const float newest = Access::medianHistory (tracker)[0];
        tracker.update (hz (68.6), -20.0f); // 8.5 away folds to −3.5: rejected
        EXPECT_EQ (Access::medianCount (tracker), before);
        EXPECT_EQ (Access::medianHistory (tracker)[0], newest);
        EXPECT_EQ (tracker.getNote(), 60);
    }
    {
        // The 25th outlier in a row restarts the median from its unfolded value.
        auto tracker = settledOn (60.1);
        // Alternating 72.1, which is folded in, and 68.6, which is rejected: both kinds lengthen
        // the outlier run.
        for (int i = 0; i < NoteTracker::outlierLimit - 1; ++i)
            tracker.update (hz (i % 2 == 0 ? 72.1 : 68.6), -20.0f);
        EXPECT_EQ (Access::outlierRun (tracker), NoteTracker::outlierLimit - 1);
        // 70.0 is 9.9 above 60.1 and folds to −2.1, so it is an outlier too. Being the one that
        // reaches outlierLimit, it empties the history and restarts it from 70.0.
        tracker.update (hz (70.0), -20.0f);
        EXPECT_EQ (Access::outlierRun (tracker), 0);
        EXPECT_EQ (Access::medianCount (tracker), 1);
        EXPECT_NEAR (Access::medianHistory (tracker)[0], 70.0f, 1e-3f);
    }
}

TEST (NoteTracker, JumpIsFollowedOnTheFifthFrame)
{
    auto tracker = settledOn (60.1);
    ASSERT_EQ (tracker.getNote(), 60);
    const auto notes = run (tracker, steady (67.05, 6));
    // The steady jump to 67.05 is ignored for four frames and taken on the fifth; historyCount
    // reads 4 after those five frames.
    EXPECT_EQ (notes, (std::vector<int> { 60, 60, 60, 60, 67, 67 }));
    tracker = settledOn (60.1);
    run (tracker, steady (67.05, 5));
    EXPECT_EQ (Access::historyCount (tracker), 4);
}

TEST (NoteTracker, VibratoIsCentred)
{
    for (double before : { 60.3, 61.0 })
    {
        auto tracker = settledOn (before, 20);
        ASSERT_EQ (tracker.getNote(), static_cast<int> (std::lround (before)));
        std::vector<Frame> vibrato;
        for (int i = 0; i < 80; ++i)
            vibrato.push_back ({ 60.3 + 0.5 * std::sin (2.0 * M_PI * 5.5 * 0.008 * i) });
        const auto notes = run (tracker, vibrato);
        EXPECT_EQ (notes.back(), 60) << "from " << before;
        // Once centred it holds: no flicker to 61 on the crests.
        for (size_t i = 40; i < notes.size(); ++i)
            EXPECT_EQ (notes[i], 60) << "frame " << i << " from " << before;
    }
}

TEST (NoteTracker, GlideAndNearbyTargetsKeepTheNote)
{
    struct Case
    {
        double from;
        std::vector<Frame> frames;
        int expected;
        const char* what;
    };
    std::vector<Frame> glide;
    // Rises 0.15 per frame from 60 to 62.25, so any six frames in a row span 0.75 semitone.
    for (int i = 0; i < 16; ++i)
        glide.push_back ({ 60.0 + 0.15 * i });
    // The cases turn on the margin between the two nearest notes: 60.6 is 0.4 from 61 and 0.6 from
    // 60, only 0.2 nearer, while 60.8 is 0.6 nearer and moves.
    const Case cases[] = {
        { 60.0, glide, 60, "a glide never steady over six frames keeps the old note" },
        { 60.0, steady (60.6, 12), 60, "0.6 toward 61 is not 0.35 nearer to 61" },
        { 60.0, steady (60.8, 12), 61, "0.8 toward 61 is" },
        { 60.0, steady (59.4, 12), 60, "and the same downward" },
        { 60.0, steady (59.1, 12), 59, "further down it moves" },
    };
    for (const auto& c : cases)
    {
        auto tracker = settledOn (c.from);
        EXPECT_EQ (run (tracker, c.frames).back(), c.expected) << c.what;
    }
}

TEST (NoteTracker, WeakFramesDoNotMoveTheNote)
{
    auto tracker = settledOn (60.0);
    run (tracker, steady (61.5, 12, -40.0f)); // 20 dB under the peak
    EXPECT_EQ (tracker.getNote(), 60);
    EXPECT_NEAR (tracker.getSmoothedNote(), 61.5f, 1e-3f); // but they enter the median histories
    run (tracker, steady (61.5, 8, -25.0f));          // within 15 dB: used
    // 61.5 rounds up to 62 once these stronger frames count.
    EXPECT_EQ (tracker.getNote(), 62);
}

TEST (NoteTracker, SnapsWithHysteresisToAMask)
{
    const auto cMajor = makeScaleMask (0, 1);
    struct Case
    {
        double from;
        double sung;
        int expected;
        const char* what;
    };
    // With C major allowed, a sung pitch is weighed between its two allowed neighbours. 63.1 is
    // 1.1 from D and 0.9 from E, too little to leave D, while 63.4 is 1.4 against 0.6. Ties
    // between two allowed notes go to the lower one.
    const Case cases[] = {
        { 62.0, 63.1, 62, "D# region near D stays on D" },
        { 62.0, 63.4, 64, "nearer to E by more than the hysteresis" },
        { 64.0, 66.0, 65, "F sharp snaps down to F at a tie" },
        { 60.0, 61.0, 60, "C sharp from C stays C (tie, lower wins)" },
        { 71.0, 70.4, 71, "B flat near B stays on B" },
    };
    for (const auto& c : cases)
    {
        NoteTracker tracker;
        tracker.setAllowedPitchClasses (cMajor);
        run (tracker, steady (c.from, 12));
        ASSERT_EQ (tracker.getNote(), static_cast<int> (c.from));
        run (tracker, steady (c.sung, 12));
        EXPECT_EQ (tracker.getNote(), c.expected) << c.what;
    }
}

TEST (NoteTracker, SnapToScale)
{
    NoteTracker tracker;
    struct Case
    {
        std::uint16_t mask;
        float x;
        int expected;
    };
    // Mask bit n allows pitch class n counted from C. With 0x0001 only C is allowed, so 66 lies
    // midway between 60 and 72 and the lower wins, while 66.2 goes up. With all twelve bits set,
    // 61.5 gives 62 and −0.5 gives −1, halves rounded away from zero. With no bit set, 61.4 still
    // comes back as 61.
    const Case cases[] = {
        { 0x0001, 66.0f, 60 }, { 0x0001, 66.2f, 72 }, { 0x0001, 59.0f, 60 },
        { 0x0FFF, 61.5f, 62 }, { 0x0FFF, 61.49f, 61 }, { 0x0FFF, -0.5f, -1 },
        { 0x0AB5, 61.5f, 62 }, { 0x0AB5, 61.4f, 62 }, { 0x0AB5, 60.6f, 60 }, { 0x0AB5, 66.0f, 65 },
        { 0x0000, 61.4f, 61 },
    };
    for (const auto& c : cases)
    {
        tracker.setAllowedPitchClasses (c.mask);
        EXPECT_EQ (tracker.snapToScale (c.x), c.expected) << "mask " << c.mask << " x " << c.x;
    }
}

TEST (NoteTracker, FiveUnvoicedFramesStartANewPhrase)
{
    {
        auto tracker = settledOn (60.0);
        for (int i = 0; i < 5; ++i)
            tracker.markUnvoiced();
        // After five unvoiced marks the next two frames are a phrase start again: the first
        // returns the old 60, and the second, agreeing with it, gives 64 at once.
        EXPECT_EQ (run (tracker, steady (64.0, 2)), (std::vector<int> { 60, 64 }));
    }
    {
        // Four are a breath inside the phrase: a new note needs the steady rule.
        auto tracker = settledOn (60.0);
        for (int i = 0; i < 4; ++i)
            tracker.markUnvoiced();
        // Two semitones is no octave blip, so the note stays on 60 at first and only the
        // steady-jump rule moves it by the end.
        const auto notes = run (tracker, steady (62.0, 8));
        EXPECT_EQ (notes[1], 60);
        EXPECT_EQ (notes.back(), 62);
    }
}

TEST (NoteTracker, ResetStartsAPhraseAndKeepsTheMask)
{
    auto tracker = settledOn (70.0);
    tracker.setAllowedPitchClasses (0x0AB5);
    tracker.reset();
    EXPECT_EQ (tracker.getNote(), 48);
    EXPECT_EQ (tracker.getSmoothedNote(), 48.0f);
    EXPECT_TRUE (Access::onset (tracker));
    EXPECT_EQ (tracker.getAllowedPitchClasses(), 0x0AB5);
    // Like any phrase start, the first frame after reset returns 48, here for 66.
    EXPECT_EQ (tracker.update (hz (66.0), -20.0f), 48);
}

TEST (NoteTracker, IgnoresUnusableFrames)
{
    auto tracker = settledOn (60.0);
    for (float f : { 0.0f, -100.0f, std::nanf (""), INFINITY })
        EXPECT_EQ (tracker.update (f, -20.0f), 60);
    EXPECT_EQ (tracker.update (hz (60.0), std::nanf ("")), 60);
    // The peak is compared with a fresh tracker settled the same way, so none of the unusable
    // frames above raised it.
    EXPECT_EQ (Access::energyPeak (tracker), Access::energyPeak (settledOn (60.0)));
}

namespace
{
// A band-limited voice-like tone whose pitch follows `noteAt` (seconds → MIDI note).
template <typename Curve>
std::vector<float> renderGlide (double sampleRate, double seconds, Curve noteAt)
{
    const int n = static_cast<int> (seconds * sampleRate);
    std::vector<float> out (static_cast<size_t> (n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double f = noteFrequency (noteAt (i / sampleRate));
        double sum = 0.0;
        // Harmonics at amplitude 1/k up to 4 kHz, so the tone has no partial above that wherever
        // the pitch is.
        for (int k = 1; k * f < 4000.0; ++k)
            sum += std::sin (k * phase) / k;
        out[static_cast<size_t> (i)] = static_cast<float> (0.1 * sum);
        // The phase advances by the current frequency each sample, so the pitch moves without
        // jumps in the waveform. fmod keeps it within one turn, so that k · phase stays precise
        // over 13 s.
        phase = std::fmod (phase + 2.0 * M_PI * f / sampleRate, 2.0 * M_PI);
    }
    return out;
}
} // namespace

TEST (NoteTracker, SungGlideSnapsToTheNotesOfCMajor)
{
    // One octave up from C4 at a semitone per second, through the detector as the engine runs it.
    const double fs = 44100.0;
    // Holds 60 for 0.25 s, rises a semitone per second to 72 at 12.25 s, then holds 72 to the end.
    const auto voice = renderGlide (fs, 13.0, [] (double t) { return 60.0 + std::clamp (t - 0.25, 0.0, 12.0); });
    YinPitchDetector detector;
    detector.prepare (fs);
    NoteTracker tracker;
    tracker.setAllowedPitchClasses (makeScaleMask (0, 1));

    std::vector<int> visited;
    for (float x : voice)
    {
        if (! detector.pushSample (x))
            continue;
        // Only frames within these energy, aperiodicity and octave-dip limits reach the tracker;
        // the rest are dropped without a markUnvoiced call.
        if (detector.energyDb > -50.0f && detector.aperiodicity < 0.2f && detector.octaveDip < 0.15f)
        {
            const int note = tracker.update (detector.f0, detector.energyDb);
            // Notes from the phrase start are left out, and each run of equal notes is recorded
            // once, so the list is the sequence of distinct notes visited.
            if (! Access::onset (tracker) && (visited.empty() || visited.back() != note))
                visited.push_back (note);
        }
    }
    // Only the seven degrees of C major and the top C appear, because the chromatic steps in
    // between are snapped away.
    EXPECT_EQ (visited, (std::vector<int> { 60, 62, 64, 65, 67, 69, 71, 72 }));
}
