#include "tests/editor/display/TalkScreenRig.h"
#include "tests/editor/display/FilledBands.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmelio;

// The display's laws as numbers, through its real tick. The display sits over a processor
// that never runs: the tests set the display's state and the voice flag by hand, and every
// tick brings a tick's worth of silence into the FIFO (so the display never takes the pause
// for a stopped host). A silent spectrum gives every band the target 0: the fast bands fall
// by 12 % per tick, and their mean is the loudness that opens the mouth.
namespace
{
struct LawRig
{
    MurmelioProcessor processor;
    TalkScreen screen { processor };
    TalkScreenProbe probe { screen };

    void tick()
    {
        int start1, size1, start2, size2;
        processor.sampleFifo.prepareToWrite (706, start1, size1, start2, size2);
        std::fill_n (processor.sampleFifoBuffer.begin() + start1, size1, 0.0f);
        std::fill_n (processor.sampleFifoBuffer.begin() + start2, size2, 0.0f);
        processor.sampleFifo.finishedWrite (size1 + size2);
        probe.tick();
    }
};

float mean (const MouthBands& bands)
{
    float sum = 0.0f;
    for (const float v : bands)
        sum += v;
    return sum / static_cast<float> (bands.size());
}
} // namespace

// One tick from a known state. The opening's target is activity × g, g = (loudness − 0.15) / 0.45
// clamped to 0 … 1, with the loudness and the activity of this tick; the opening moves half the
// way up to it, or 15 % of the way down.
TEST (TalkScreenLaws, OpeningRisesByHalfFallsBy15PercentAndOpensAboveALoudnessOf015)
{
    struct Case
    {
        const char* name;
        float loudness;      // the fast bands' mean after the tick (each band 0.88 × its start)
        float activity;      // before the tick
        bool voice;
        float openness;      // before the tick
        float expected;      // after the tick
    };
    const Case cases[] = {
        { "just below the threshold: stays shut", 0.14f, 1.0f, true, 0.0f, 0.0f },
        { "just above: opens half the way to 0.01 / 0.45", 0.16f, 1.0f, true, 0.0f, 0.5f * 0.01f / 0.45f },
        { "full loudness: rises half the way to 1", 0.704f, 1.0f, true, 0.2f, 0.6f },
        { "quieter than open: falls 15 % of the way to 0.5", 0.375f, 1.0f, true, 0.9f, 0.84f },
        { "the activity of this tick scales the target", 0.704f, 0.5f, true, 0.0f, 0.5f * 0.55f },
        { "no voice: falls by 15 % of its value", 0.704f, 0.0f, false, 0.6f, 0.51f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LawRig rig;
        rig.processor.voiceActive = c.voice;
        rig.probe.setState (filled (c.loudness / 0.88f), filled (0.0f), c.activity, c.openness);
        rig.tick();
        ASSERT_NEAR (mean (rig.probe.fastBands()), c.loudness, 1e-6f);
        EXPECT_NEAR (rig.probe.openness(), c.expected, 1e-6f);
    }
}

// With nothing to open it the mouth closes geometrically: 0.85^n after n ticks.
TEST (TalkScreenLaws, ShutMouthFallsGeometricallyBy15PercentPerTick)
{
    LawRig rig;
    rig.probe.setState (filled (0.0f), filled (0.0f), 0.0f, 1.0f);
    for (int n = 1; n <= 10; ++n)
    {
        rig.tick();
        EXPECT_NEAR (rig.probe.openness(), std::pow (0.85f, static_cast<float> (n)), 1e-6f) << "tick " << n;
    }
}

// The slow bands follow the fast ones by 5 % of the distance per tick, from above and from below.
TEST (TalkScreenLaws, SlowBandsFollowTheFastOnesBy5PercentPerTick)
{
    LawRig rig;
    MouthBands slow;
    for (size_t j = 0; j < slow.size(); ++j)
        slow[j] = static_cast<float> (j) / 31.0f;
    rig.probe.setState (filled (0.8f), slow, 1.0f, 0.0f);
    for (int tick = 1; tick <= 5; ++tick)
    {
        const auto before = rig.probe.slowBands();
        rig.tick();
        const auto& fast = rig.probe.fastBands();
        for (size_t j = 0; j < slow.size(); ++j)
            EXPECT_NEAR (rig.probe.slowBands()[j], before[j] + (fast[j] - before[j]) * 0.05f, 1e-6f)
                << "tick " << tick << ", band " << j;
    }
}

// The activity moves 10 % of the way per tick toward 1 while `on` and the voice flag are both
// set, else toward 0.
TEST (TalkScreenLaws, ActivityFollowsTheVoiceFlagBy10PercentPerTick)
{
    struct Case { const char* name; bool voice, on; float start, goal; };
    for (const auto& c : { Case { "voice starts", true, true, 0.0f, 1.0f }, Case { "voice stops", false, true, 1.0f, 0.0f },
                           Case { "switched off while the voice sings", true, false, 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        LawRig rig;
        rig.processor.voiceActive = c.voice;
        rig.processor.parameters.getParameter ("on")->setValueNotifyingHost (c.on ? 1.0f : 0.0f);
        rig.probe.setState (filled (0.0f), filled (0.0f), c.start, 0.0f);
        for (int n = 1; n <= 10; ++n)
        {
            rig.tick();
            const float expected = c.goal + (c.start - c.goal) * std::pow (0.9f, static_cast<float> (n));
            EXPECT_NEAR (rig.probe.activity(), expected, 1e-6f) << "tick " << n;
        }
    }
}

// The activity sets the colours' strength e = activity × 0.5 + 0.5: each lip's alpha is its
// share (outer 0.55, middle 0.92) times e, so at activity 0 the lips are drawn at half strength;
// the opening stays opaque black. Read from a frame painted on a clear image, on the middle
// column, every band at 1 and the mouth shut: at 0.609 R from the centre only the outer lip lies
// (its edge is at 0.615 R, the middle lip's at 0.595 R), at 0.5 R the middle lip over the outer.
TEST (TalkScreenLaws, ActivitySetsTheStrengthOfTheLipsButNotOfTheOpening)
{
    const int side = 360;
    const float r = side * 0.5f;
    struct Spot { const char* name; float fromCentre; std::vector<float> layers; };
    const Spot spots[] = {
        { "outer lip", 0.609f, { 0.55f } },
        { "middle lip over the outer", 0.5f, { 0.55f, 0.92f } },
        { "opening", 0.0f, { 1.0f } },
    };
    for (const float activity : { 1.0f, 0.5f, 0.0f })
    {
        MurmelioProcessor processor;
        TalkScreen screen (processor);
        TalkScreenProbe { screen }.setState (filled (1.0f), filled (1.0f), activity, 0.0f);
        screen.setSize (side, side);
        juce::Image frame (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g (frame);
            screen.paint (g);
        }
        const float e = activity * 0.5f + 0.5f;
        for (const auto& spot : spots)
            for (const float sign : { -1.0f, 1.0f })
            {
                SCOPED_TRACE (juce::String (spot.name) + ", activity " + juce::String (activity) + (sign < 0 ? ", above" : ", below"));
                const auto y = static_cast<int> (std::floor (r + sign * spot.fromCentre * r));
                const auto pixel = frame.getPixelAt (side / 2, y);
                float clear = 1.0f; // what the layers leave of the clear background
                for (const float share : spot.layers)
                    clear *= 1.0f - (share < 1.0f ? share * e : 1.0f);
                EXPECT_NEAR (pixel.getAlpha(), 255.0f * (1.0f - clear), 2.0f);
                if (spot.fromCentre == 0.0f)
                    EXPECT_EQ (pixel.getARGB(), 0xFF000000u);
                else if (spot.layers.size() == 1) // the lip's own colour, as far as 8-bit alpha keeps it
                {
                    EXPECT_NEAR (pixel.getRed(), deepColour.getRed(), 2);
                    EXPECT_NEAR (pixel.getGreen(), deepColour.getGreen(), 2);
                    EXPECT_NEAR (pixel.getBlue(), deepColour.getBlue(), 2);
                }
            }
    }
}
