/*
 * Opens the editor in a real top-level window and drives it with the mouse: dragging knobs,
 * hovering over them and clicking buttons. Drags are checked against the begin, set and end events
 * the host hears through `HostEars`. Hovering is checked on window snapshots, at pixel positions
 * the helpers derive from a knob's width and rotary parameters. The last test clicks a program
 * button and the on switch, then reads the parameters back.
 */
#include "tests/editor/EditorProbe.h"
#include "tests/editor/OnScreen.h"
#include "tests/editor/Pixels.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmelio;

// The window in a real top-level window, used with the mouse as a person would.

namespace
{
/** The gestures the host heard, without the values between them. */
std::vector<std::string> gesturesIn (const std::vector<std::string>& heard)
{
    // `rfind (prefix, 0) == 0` is a prefix test: only "begin " and "end " events are kept, in
    // order, and the value changes between them are dropped.
    std::vector<std::string> gestures;
    for (const auto& event : heard)
        if (event.rfind ("begin ", 0) == 0 || event.rfind ("end ", 0) == 0)
            gestures.push_back (event);
    return gestures;
}

// Violet here means red and blue each exceed green by more than 60.
bool isViolet (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getBlue() > c.getGreen() + 60; }

/** Where a knob's halo ring lies: right of its picture's middle, 74 of the picture's 300 pixels out. */
juce::Point<int> onTheHaloRing (const juce::Slider& knob)
{
    const int w = knob.getWidth();
    // x is the knob's left plus w * (0.5 + 74/300), e.g. 66 for a knob 89 wide. y is rounded w / 2
    // less w / 10 truncated, which is 8 at width 89.
    return knob.getPosition() + juce::Point<int> (juce::roundToInt (w * (0.5 + 74.0 / 300.0)), juce::roundToInt (w * 0.5) - static_cast<int> (w * 0.1));
}

/** The middle of a knob's pointer, in the window: 12.4 pixels out from where it turns, at the default width. */
juce::Point<float> onThePointer (juce::Slider& knob)
{
    const auto rotary = knob.getRotaryParameters();
    // Start angle plus the value's share of the sweep between start and end angles.
    const float angle = rotary.startAngleRadians
                      + static_cast<float> (knob.valueToProportionOfLength (knob.getValue())) * (rotary.endAngleRadians - rotary.startAngleRadians);
    // The picture turns in the part above the value box: 89 - 17 = 72 pixels at width 900.
    const float rotaryHeight = static_cast<float> (knob.getHeight() - knob.getTextBoxHeight());
    const juce::Point<float> turning (static_cast<float> (knob.getWidth()) * 0.5f, rotaryHeight * 0.5f - 1.0f);
    // sin and -cos make angle 0 point straight up, because screen y grows downward.
    return knob.getPosition().toFloat() + turning + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 12.4f;
}

juce::Image snapshot (MurmelioProcessorEditor& editor)
{
    // Includes the children, at a scale of 1, so pixels map one-to-one onto window coordinates.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (EditorMouse, DraggingAKnobIsOneGesturePerDrag)
{
    // `live` is whether the knob is enabled; a disabled knob must ignore the drags.
    struct Case { const char* id; bool live; };
    // The sidechain knob rests, dimmed, while the sidechain does not play.
    const Case cases[] = { { "mic", true }, { "color", true }, { "instru", false } };

    MurmelioProcessor processor;
    OpenEditor editor (processor);
    OnScreen screen (*editor);
    auto probe = editor.probe();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = probe.knob (c.id);
        EXPECT_EQ (knob.isEnabled(), c.live);
        // New ears per case, so each case hears only its own knob.
        HostEars ears (processor);

        const auto drag = [&] (float up)
        {
            // Presses at half the width across and 0.4 of it down, on the knob's picture.
            screen.hover (knob, { knob.getWidth() * 0.5f, knob.getWidth() * 0.4f });
            screen.press();
            screen.dragBy ({ 0.0f, -up });
            screen.release();
            return plainValue (processor, c.id);
        };
        const float start = plainValue (processor, c.id);
        const float raised = drag (40.0f);   // up turns it up
        // A negative `up` drags 70 pixels down.
        const float lowered = drag (-70.0f);

        if (c.live)
        {
            EXPECT_GT (raised, start);
            EXPECT_LT (lowered, raised);
            const std::string id (c.id);
            const std::vector<std::string> expected { "begin " + id, "end " + id, "begin " + id, "end " + id };
            EXPECT_EQ (gesturesIn (ears.heard), expected);
            // More than four events beyond the begin and end pairs means values were sent during
            // the drags, not only at their ends.
            EXPECT_GT (ears.heard.size(), expected.size() + 4) << "the value moves all along each drag";
        }
        else
        {
            // A disabled knob keeps its start value after both drags, and the host hears nothing
            // at all.
            EXPECT_EQ (lowered, start);
            EXPECT_TRUE (ears.heard.empty());
        }
    }
}

TEST (EditorMouse, HoverHaloComesAndGoesWithTheMouse)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    OnScreen screen (*editor);
    auto probe = editor.probe();
    auto& mic = probe.knob ("mic");
    ASSERT_FALSE (probe.knob ("instru").isEnabled()) << "the sidechain knob rests while the sidechain does not play";

    const auto look = [&] (const char* what, juce::Slider* lit)
    {
        SCOPED_TRACE (what);
        const auto image = snapshot (*editor);
        for (const auto* id : { "mic", "output", "instru", "color", "mix", "clarity" })
        {
            const auto ring = onTheHaloRing (probe.knob (id));
            // Exactly the lit knob's ring is violet; when `lit` is null, none is.
            EXPECT_EQ (isViolet (image.getPixelAt (ring.x, ring.y)), &probe.knob (id) == lit) << id << ": " << hex (image.getPixelAt (ring.x, ring.y));
        }

        const bool micLit = lit == &mic;
        const auto pointer = onThePointer (mic);
        // The MIC pointer turns the accent colour only while MIC is lit, otherwise it stays grey,
        // within 3 per channel.
        expectNear (pixelAt (image, pointer.x, pointer.y), micLit ? accentColour : juce::Colour (0xFFD2D3D3), 3, "pointer");
        for (auto* child : mic.getChildren())
        {
            // The knob's `Label` children, its value box, change text colour with the hover too.
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (micLit ? 0xFFCA75D2 : 0xFF969798));
            }
        }
        return image;
    };

    look ("before the mouse comes", nullptr);
    screen.hover (mic, { 44.5f, 30.0f });
    writePicture (look ("on the MIC knob", &mic), "window-900-mouse-on-mic.png");
    // Four pixels left of the knob is the window itself, so the halo must go.
    screen.hover (*editor, mic.getPosition().toFloat() + juce::Point<float> (-4.0f, 30.0f));
    look ("on the window beside it", nullptr);
    screen.hover (mic, { 60.0f, 50.0f });
    look ("back on it", &mic);
    screen.hover (probe.knob ("color"));
    look ("on COLOR", &probe.knob ("color"));
    // Hovering over a disabled knob lights no halo.
    screen.hover (probe.knob ("instru"), { 44.5f, 30.0f });
    look ("on the resting sidechain knob", nullptr);
    screen.hoverNothing();
    look ("gone", nullptr);
}

TEST (EditorMouse, ClickingAProgramButtonSelectsItAndTheSwitchTurnsOff)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    OnScreen screen (*editor);
    auto probe = editor.probe();
    HostEars ears (processor);

    screen.click (probe.modeButton (3));
    EXPECT_EQ (plainValue (processor, "program"), 3.0f);
    const std::vector<std::string> expected { "begin program", "set program 3", "end program" };
    // A click is heard as exactly one begin, one set and one end, in that order.
    EXPECT_EQ (ears.heard, expected);

    // One timer tick before the toggle states are checked.
    editor->timerCallback();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (probe.modeButton (i).getToggleState(), i == 3) << i;
    writePicture (snapshot (*editor), "window-900-mouse-on-retro.png");

    // The switch starts on; one click turns the parameter to 0 and its toggle off, with no tick in
    // between.
    ASSERT_EQ (plainValue (processor, "on"), 1.0f);
    screen.click (probe.onButton());
    EXPECT_EQ (plainValue (processor, "on"), 0.0f);
    EXPECT_FALSE (probe.onButton().getToggleState());
}
