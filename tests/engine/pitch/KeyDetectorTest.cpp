#include "engine/pitch/KeyDetector.h"
#include "engine/pitch/ScaleMasks.h"
#include "tests/support/KeyDetectorTestAccess.h"
#include "tests/support/PitchClasses.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>
#include <vector>

using namespace murmelio;

namespace
{

// A melody in a key as the tracker would report it: notes of the key's scale, tonic and
// fifth most often, each held for several voiced frames. Deterministic for a seed.
class Melody
{
public:
    Melody (int key, std::uint32_t seed) : tonic (key % 12), minor (key >= 12), state (seed) {}

    float next()
    {
        if (framesLeft == 0)
        {
            static constexpr int majorDegrees[] = { 0, 0, 0, 2, 4, 4, 5, 7, 7, 7, 9, 11 };
            static constexpr int minorDegrees[] = { 0, 0, 0, 2, 3, 3, 5, 7, 7, 7, 8, 10 };
            const int* degrees = minor ? minorDegrees : majorDegrees;
            const int degree = degrees[random() % 12];
            note = 60.0f + static_cast<float> (tonic + degree);
            framesLeft = 8 + static_cast<int> (random() % 25);
        }
        --framesLeft;
        return note;
    }

private:
    std::uint32_t random()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    int tonic;
    bool minor;
    std::uint32_t state;
    float note = 60.0f;
    int framesLeft = 0;
};

// One voiced frame per processing call, as with blocks of one 8 ms hop.
void sing (KeyDetector& detector, Melody& melody, int frames, float energyDb = -20.0f)
{
    for (int i = 0; i < frames; ++i)
    {
        detector.addObservation (melody.next(), energyDb);
        detector.update();
    }
}

// Ten estimates, about 5 s of singing: a few held notes do not yet tell a key from its neighbours.
constexpr int frameLimit = 640;
} // namespace

TEST (KeyDetector, MelodiesReachTheirKey)
{
    for (int key : { 0, 2, 7, 9, 10, 12, 16, 21, 14, 18 })
    {
        for (std::uint32_t seed : { 1u, 77u, 9001u })
        {
            KeyDetector detector;
            Melody melody (key, seed);
            // The frame from which on the detector holds the key to the end.
            int settledAt = -1;
            for (int frame = 1; frame <= 2000; ++frame)
            {
                sing (detector, melody, 1);
                const bool there = detector.hasKey() && detector.currentKey() == key;
                if (! there)
                    settledAt = -1;
                else if (settledAt < 0)
                    settledAt = frame;
            }
            EXPECT_GT (settledAt, 0) << "key " << key << " seed " << seed;
            EXPECT_LE (settledAt, frameLimit) << "key " << key << " seed " << seed;
            const int mode = key >= 12 ? 2 : 1;
            EXPECT_EQ (detector.pitchClassMask (false), makeScaleMask (key % 12, mode)) << key;
            EXPECT_EQ (detector.pitchClassMask (true), makeScaleMask (key % 12, mode == 1 ? 10 : 11)) << key;
        }
    }
}

TEST (KeyDetector, ShortWeakOrOutOfTuneInputKeepsTheKeyInvalid)
{
    struct Case
    {
        float offset;
        float energyDb;
        int frames;
        const char* what;
    };
    const Case cases[] = {
        { 0.0f, -20.0f, 39, "too few frames to reach a total of 40" },
        { 0.0f, -60.0f, 380, "quiet frames weigh a tenth" },
        { 0.45f, -20.0f, 5000, "notes 0.45 semitone off the grid add nothing" },
        { -0.4f, -20.0f, 5000, "nor do notes 0.4 below it" },
    };
    for (const auto& c : cases)
    {
        KeyDetector detector;
        Melody melody (0, 5);
        for (int i = 0; i < c.frames; ++i)
            detector.addObservation (melody.next() + c.offset, c.energyDb);
        for (int i = 0; i < 256; ++i)
            detector.update();
        EXPECT_FALSE (detector.hasKey()) << c.what;
        EXPECT_EQ (detector.pitchClassMask (false), 0x0FFF) << c.what;
        EXPECT_EQ (detector.pitchClassMask (true), 0x0FFF) << c.what;
    }
}

TEST (KeyDetector, SetKeyLoadsTheProfileOfTheKey)
{
    KeyDetector detector;
    detector.setKey (9); // A major
    const float scale = 100.0f / 30.03f;
    const float expected[12] = { 0, 4.38f * scale, 4.09f * scale, 0, 5.19f * scale, 0,
                                 3.66f * scale, 0, 2.88f * scale, 6.35f * scale, 0, 3.48f * scale };
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_NEAR (KeyDetectorTestAccess::histogram (detector)[pc], expected[pc], 1e-3f) << pc;
    EXPECT_NEAR (KeyDetectorTestAccess::histogram (detector)[9], 21.15f, 0.01f);
    EXPECT_FLOAT_EQ (KeyDetectorTestAccess::histogramTotal (detector), 100.0f);
    EXPECT_TRUE (detector.hasKey());
    EXPECT_EQ (detector.currentKey(), 9);
    EXPECT_EQ (detector.pitchClassMask (false), classes ({ 1, 2, 4, 6, 8, 9, 11 }));
    EXPECT_EQ (detector.pitchClassMask (true), classes ({ 1, 4, 6, 9, 11 }));

    detector.setKey (21); // A minor
    EXPECT_EQ (detector.currentKey(), 21);
    EXPECT_EQ (detector.pitchClassMask (false), 0x0AB5);
    EXPECT_EQ (detector.pitchClassMask (true), classes ({ 9, 0, 2, 4, 7 }));

    detector.setKey (24); // not a key: nothing changes
    detector.setKey (-1);
    EXPECT_EQ (detector.currentKey(), 21);
}

TEST (KeyDetector, SetKeyRestoresAKeyAfterReset)
{
    KeyDetector detector;
    Melody melody (16, 3); // E minor
    sing (detector, melody, 700);
    ASSERT_EQ (detector.currentKey(), 16);
    detector.reset();
    EXPECT_FALSE (detector.hasKey());
    EXPECT_EQ (detector.pitchClassMask (false), 0x0FFF);
    detector.setKey (16);
    EXPECT_EQ (detector.pitchClassMask (false), makeScaleMask (4, 2));
    // The restored key holds against the same melody from the first estimate on.
    for (int i = 0; i < 1000; ++i)
    {
        sing (detector, melody, 1);
        ASSERT_EQ (detector.currentKey(), 16) << "frame " << i;
    }
}

TEST (KeyDetector, AnEstablishedKeyChangesOnlyAfterAPersistentLead)
{
    // Established in C major, the singer moves to E major (four sharps away).
    KeyDetector detector;
    detector.setKey (0);
    Melody melody (4, 11);
    int candidateAt = -1;
    int changedAt = -1;
    for (int frame = 1; frame <= 4000 && changedAt < 0; ++frame)
    {
        sing (detector, melody, 1);
        if (KeyDetectorTestAccess::candidateKey (detector) == 4 && candidateAt < 0)
            candidateAt = frame;
        if (KeyDetectorTestAccess::candidateKey (detector) != 4 && detector.currentKey() == 0)
            candidateAt = -1; // a lost lead restarts the wait
        if (detector.currentKey() != 0)
            changedAt = frame;
    }
    ASSERT_GT (candidateAt, 0);
    EXPECT_EQ (detector.currentKey(), 4);
    EXPECT_GE (changedAt - candidateAt, 375);
    EXPECT_LE (changedAt - candidateAt, 375 + 64); // the next estimate after the wait
    EXPECT_LE (changedAt, 2000);
}

TEST (KeyDetector, EstimatesComeEvery64thCall)
{
    KeyDetector detector;
    Melody melody (7, 2);
    for (int i = 0; i < 100; ++i)
        detector.addObservation (melody.next(), -20.0f);
    for (int i = 0; i < 63; ++i)
        detector.update();
    EXPECT_FALSE (detector.hasKey());
    detector.update();
    EXPECT_TRUE (detector.hasKey());
}

// Old weight fades by 0.9996 per voiced frame: it halves after ln 2 ÷ −ln 0.9996 ≈ 1732.5
// frames (about 14 s of singing at 8 ms a frame). Measured on one pitch class whose weight
// only decays (the frames after it fall between two notes and add nothing), within 1 %.
TEST (KeyDetector, OldWeightHalvesInAbout1733Frames)
{
    KeyDetector detector;
    detector.addObservation (64.0f, -20.0f); // E, in tune and loud: weight 1
    ASSERT_FLOAT_EQ (KeyDetectorTestAccess::histogram (detector)[4], 1.0f);

    const double halfLife = std::log (2.0) / -std::log (0.9996);
    int frames = 0;
    while (KeyDetectorTestAccess::histogram (detector)[4] > 0.5f && frames < 4000)
    {
        detector.addObservation (66.5f, -20.0f); // half-way between F# and G: weight 0
        ++frames;
    }
    EXPECT_NEAR (frames, halfLife, 0.01 * halfLife);
    EXPECT_NEAR (KeyDetectorTestAccess::histogramTotal (detector), KeyDetectorTestAccess::histogram (detector)[4], 1e-6f) << "the total decays alike";
}
