#include "tests/editor/EditorProbe.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
struct RefreshTest : ::testing::Test
{
    MurmelioProcessor processor;
    OpenEditor editor { processor };
    EditorProbe probe = editor.probe();

    void tick() { editor->timerCallback(); }
};
} // namespace

// The lights and the menu button's text lag behind the audio thread by up to one period.
TEST_F (RefreshTest, RunsEveryThirtyThreeMilliseconds)
{
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
}

TEST_F (RefreshTest, ProgramButtonsShowTheProgramWhoeverSetIt)
{
    for (const int program : { 1, 4, 0 })
    {
        setFromHost (processor, "program", static_cast<float> (program));
        tick();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (probe.modeButton (i).getToggleState(), i == program) << "program " << program << ", button " << i;
    }
}

TEST_F (RefreshTest, MenuButtonShowsTheSourceAndForVoiceTheKeyAndScale)
{
    struct Case { int mode, scale, key, detectedKey; const char* text; };
    const Case cases[] = {
        { 0, 1, 0, 0, "VOICE - C MAJOR" },
        { 0, 11, 10, 0, "VOICE - A# MINOR PENTA" },
        { 0, 13, 3, 21, "VOICE - AUTO : A MINOR" },
        { 0, 14, 3, 6, "VOICE - AUTO PENTA : F# MAJOR" },
        { 0, 0, 5, 21, "VOICE - CHROMATIC" },
        { 0, 15, 5, 21, "VOICE - FREE" },
        { 0, 12, 7, 0, "VOICE - G BLUES" },
        { 1, 13, 0, 21, "MIDI" },
        { 2, 1, 0, 0, "SIDECHAIN" },
        { 0, 13, 0, -3, "VOICE - AUTO :  MAJOR" },   // a detected key out of range has no name
    };
    for (const auto& c : cases)
    {
        setFromHost (processor, "mode", static_cast<float> (c.mode));
        setFromHost (processor, "scale", static_cast<float> (c.scale));
        setFromHost (processor, "key", static_cast<float> (c.key));
        processor.detectedKey = c.detectedKey;
        tick();
        EXPECT_EQ (probe.menuButton().getButtonText(), c.text);
    }
}

TEST_F (RefreshTest, InputLightConsumesThePeakAtTheMicGainAndDecays)
{
    struct Case { float mic, peak, level; bool clip; };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f, true },          // 0 dB: full scale, clipping
        { 6.0f, 0.1f, 26.0f / 37.0f, false }, // -14 dB
        { 12.0f, 0.1f, 32.0f / 37.0f, false },// -8 dB
        { -24.0f, 1.0f, 16.0f / 37.0f, false },// the level after the microphone gain
        { 0.0f, 0.0f, 0.0f, false },         // no input
        { 0.0f, std::pow (10.0f, -1.05f / 20.0f), 1.0f, false },  // only above -1 dB is a clip
        { 0.0f, std::pow (10.0f, -0.95f / 20.0f), 1.0f, true },
    };
    for (const auto& c : cases)
    {
        MurmelioProcessor fresh;
        OpenEditor window (fresh);
        auto p = window.probe();
        setFromHost (fresh, "mic", c.mic);
        fresh.inputPeak = c.peak;
        window->timerCallback();
        EXPECT_NEAR (p.inputLevel(), c.level, 1.0e-4) << c.mic << " dB, peak " << c.peak;
        EXPECT_EQ (p.inputClip(), c.clip) << c.mic << " dB, peak " << c.peak;
        EXPECT_EQ (fresh.inputPeak.load(), 0.0f) << "consumed";
    }

    // A full-scale peak, then quiet: the light falls 0.05 a tick and the clip clears on the 30th quiet tick.
    processor.inputPeak = 1.0f;
    tick();
    for (int quiet = 1; quiet <= 30; ++quiet)
    {
        tick();
        EXPECT_NEAR (probe.inputLevel(), juce::jmax (0.0f, 1.0f - 0.05f * static_cast<float> (quiet)), 1.0e-5) << quiet;
        EXPECT_EQ (probe.inputClip(), quiet < 30) << quiet;
    }
    // A peak lower than the light shows does not pull it down faster.
    probe.inputLevel() = 0.9f;
    processor.inputPeak = 0.01f;   // -40 dB
    tick();
    EXPECT_NEAR (probe.inputLevel(), 0.85f, 1.0e-5);
}

TEST_F (RefreshTest, SourceLightFlashesForMidiAndFollowsTheSidechain)
{
    processor.midiEventCount = 1;
    tick();
    EXPECT_EQ (processor.midiEventCount.load(), 0) << "consumed";
    EXPECT_EQ (probe.midiFlash(), 1.0f);
    EXPECT_EQ (probe.sourceLevel(), 1.0f);

    // Then the level falls 0.05 and the flash 0.08 a tick: the level stays above the flash.
    for (int t = 1; t <= 20; ++t)
    {
        tick();
        EXPECT_NEAR (probe.midiFlash(), juce::jmax (0.0f, 1.0f - 0.08f * static_cast<float> (t)), 1.0e-5) << t;
        EXPECT_NEAR (probe.sourceLevel(), juce::jmax (0.0f, 1.0f - 0.05f * static_cast<float> (t)), 1.0e-5) << t;
        if (probe.midiFlash() > 0.0f)
        {
            EXPECT_GT (probe.sourceLevel(), probe.midiFlash()) << t;
        }
    }

    // The sidechain's own peak, no parameter added; MIDI at the same tick still flashes.
    processor.sidechainPeak = std::pow (10.0f, -3.0f / 20.0f);
    processor.midiEventCount = 4;
    tick();
    EXPECT_EQ (probe.sourceLevel(), 1.0f);
    EXPECT_EQ (probe.midiFlash(), 1.0f);
    EXPECT_FALSE (probe.sourceClip());
    EXPECT_EQ (processor.sidechainPeak.load(), 0.0f);

    processor.sidechainPeak = 2.0f;
    tick();
    EXPECT_TRUE (probe.sourceClip());
}

TEST_F (RefreshTest, SourceLabelAndSidechainKnobFollowTheActiveSource)
{
    struct Case { int source; bool present; const char* label; bool enabled; };
    const Case cases[] = {
        { 0, true, "VOICE", false },
        { 2, true, "SIDECHAIN", true },
        { 2, false, "SIDECHAIN", false },   // the host has not enabled the sidechain bus
        { 1, true, "MIDI", false },
    };
    for (const auto& c : cases)
    {
        processor.activeSource = c.source;
        processor.sidechainPresent = c.present;
        tick();
        EXPECT_EQ (probe.sourceLabel().getText(), c.label);
        EXPECT_EQ (probe.knob ("instru").isEnabled(), c.enabled) << c.label << (c.present ? " present" : " absent");
        EXPECT_NEAR (probe.knob ("instru").getAlpha(), c.enabled ? 1.0f : 0.5f, 0.01f);
    }
}

TEST_F (RefreshTest, NewWindowStartsDarkAndConsumesTheBacklogOnce)
{
    editor.close();
    processor.inputPeak = 0.5f;
    processor.midiEventCount = 7;
    processor.activeSource = 1;

    OpenEditor reopened (processor);   // its constructor ticks once
    auto p = reopened.probe();
    EXPECT_GT (p.inputLevel(), 0.0f);
    EXPECT_EQ (p.midiFlash(), 1.0f);
    EXPECT_EQ (p.sourceLabel().getText(), "MIDI");
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.midiEventCount.load(), 0);
}
