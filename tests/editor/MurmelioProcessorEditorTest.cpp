/*
 * Checks the editor window as a host would see it. The tests cover how it is opened through the
 * processor, the order and text of its children, and two-way binding of the knobs and the switch.
 * They also cover gestures around program and choice changes, size limits and the 900:350 ratio,
 * remembered width, opaque bounds of the logo, and cleanup after repeated opening. Each test
 * builds its own processor and window. HostEars is created after the window so that only the
 * test's own actions are recorded. Clicks need deliverPendingMessages before their effects can be
 * checked.
 */
#include "tests/editor/EditorProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace murmelio;


TEST (EditorWindow, HostOpensItThroughTheProcessor)
{
    MurmelioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());
    OpenEditor editor (processor);
    // &*editor is the address of the editor OpenEditor holds, so this confirms the processor
    // tracks the window it created.
    EXPECT_EQ (processor.getActiveEditor(), &*editor);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_TRUE (editor->isResizable());
}

TEST (EditorWindow, ChildrenBottomToTopWithTheirTexts)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    auto probe = editor.probe();

    std::vector<juce::Component*> shown;
    // getChildren lists children in z-order, bottom first, so its order is the stacking order.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)   // the tooltip window is an invisible child
            shown.push_back (child);

    // Bottom to top: the switch, the menu button, the programs, the knob groups, the display.
    const std::vector<std::pair<juce::Component*, juce::String>> order {
        { &probe.onButton(), {} }, { &probe.menuButton(), {} },
        { &probe.modeButton (0), "PURE" }, { &probe.modeButton (1), "TALK" }, { &probe.modeButton (2), "SHINE" },
        { &probe.modeButton (3), "RETRO" }, { &probe.modeButton (4), "ROBO" },
        { &probe.knob ("mic"), {} }, { &probe.micLabel(), "MIC" },
        { &probe.knob ("output"), {} }, { nullptr, "OUTPUT" },
        { &probe.knob ("clarity"), {} }, { nullptr, "CLARITY" },
        { &probe.knob ("instru"), {} }, { &probe.sourceLabel(), "VOICE" },
        { &probe.knob ("color"), {} }, { nullptr, "COLOR" },
        { &probe.knob ("mix"), {} }, { nullptr, "MIX" },
        { &probe.screen(), {} },
    };
    // ASSERT stops the test here so the loop below never indexes past the end of shown.
    ASSERT_EQ (shown.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        // A null entry is a caption the probe cannot reach; only its text is checked.
        if (order[i].first != nullptr)
        {
            EXPECT_EQ (shown[i], order[i].first) << "child " << i;
        }
        if (order[i].second.isNotEmpty())
        {
            // Entry 0 has no text, so for a label, shown[i - 1] always exists and is the knob just
            // below it.
            if (auto* button = dynamic_cast<juce::Button*> (shown[i]))
            {
                EXPECT_EQ (button->getButtonText(), order[i].second);
            }
            else if (auto* label = dynamic_cast<juce::Label*> (shown[i]))
            {
                EXPECT_EQ (label->getText(), order[i].second);
                EXPECT_EQ (label->getAttachedComponent(), shown[i - 1]) << "caption above its knob";
            }
            else
            {
                ADD_FAILURE() << "child " << i << " should show " << order[i].second;
            }
        }
    }
    // The screen box has no parent, so it is not part of the window's child list.
    EXPECT_EQ (probe.screenBox().getParentComponent(), nullptr);
    EXPECT_EQ (probe.knob ("mic").getTextValueSuffix(), " dB");
    EXPECT_EQ (probe.knob ("mix").getTextValueSuffix(), " %");
    EXPECT_TRUE (probe.menuButton().getTooltip().startsWith ("SOURCE: the sound shaped by your voice.\n"));
    EXPECT_EQ (probe.knob ("instru").getTooltip(), "SIDECHAIN: volume of the sidechain input.");
    EXPECT_TRUE (probe.knob ("mic").getTooltip().isEmpty());
}

TEST (EditorWindow, KnobsAndSwitchAreBoundToTheirParameters)
{
    struct Case { const char* id; double knobValue; float hostValue; };
    const Case cases[] = {
        { "mic", 6.5, -12.0f }, { "output", -20.0, 3.5f }, { "instru", 10.0, -6.0f },
        { "color", 80.0, 20.0f }, { "mix", 40.0, 75.0f }, { "clarity", 60.0, 15.0f },
    };

    MurmelioProcessor processor;
    OpenEditor editor (processor);
    auto probe = editor.probe();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = probe.knob (c.id);
        // A synchronous notification lets the attachment write the parameter before the value is
        // read back.
        knob.setValue (c.knobValue, juce::sendNotificationSync);
        EXPECT_NEAR (plainValue (processor, c.id), c.knobValue, 1.0e-4);

        // The reverse direction: a host change must move the knob to the same plain value.
        setFromHost (processor, c.id, c.hostValue);
        EXPECT_NEAR (knob.getValue(), c.hostValue, 1.0e-4);
    }

    // The switch toggles on a click and writes `on`; the host's change moves it back.
    auto& onSwitch = probe.onButton();
    ASSERT_TRUE (onSwitch.getToggleState());
    // triggerClick posts its click as a message, so the toggle and the parameter change only after
    // the queue is delivered.
    onSwitch.triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (onSwitch.getToggleState());
    EXPECT_EQ (plainValue (processor, "on"), 0.0f);
    setFromHost (processor, "on", 1.0f);
    // A host change reaches the switch without delivering messages.
    EXPECT_TRUE (onSwitch.getToggleState());
}

TEST (EditorWindow, ProgramButtonsSetTheProgramInsideAGesture)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    auto probe = editor.probe();
    HostEars ears (processor);

    probe.modeButton (3).triggerClick();
    // Both clicks are queued before delivery, so the expected record lists them in click order.
    probe.modeButton (1).triggerClick();   // already the program at the last refresh: set again all the same
    deliverPendingMessages();

    const std::vector<std::string> expected { "begin program", "set program 3", "end program",
                                              "begin program", "set program 1", "end program" };
    EXPECT_EQ (ears.heard, expected);
    EXPECT_EQ (plainValue (processor, "program"), 1.0f);
}

TEST (EditorWindow, SetChoiceParameterSnapsTheIndexAndIgnoresOtherParameters)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    HostEars ears (processor);

    // Neither call produces a listener event, and mix keeps its value of 100.
    editor->setChoiceParameter ("mix", 3);          // a float parameter
    editor->setChoiceParameter ("nothing", 3);      // no parameter at all
    EXPECT_TRUE (ears.heard.empty());
    EXPECT_EQ (plainValue (processor, "mix"), 100.0f);

    // An index of 99 is clamped to 15, the last scale.
    editor->setChoiceParameter ("scale", 99);       // beyond the last scale: the last one
    EXPECT_EQ (plainValue (processor, "scale"), 15.0f);
    editor->setChoiceParameter ("key", 7);
    EXPECT_EQ (plainValue (processor, "key"), 7.0f);
    // Six events: begin, set and end for the scale and again for the key.
    EXPECT_EQ (ears.heard.size(), 6u);
}

TEST (EditorWindow, KeepsTheRatioAndTheLimitsWhateverTheHostAsks)
{
    struct Case { int storedWidth; int width, height; };
    // The stored width decides; the height follows the ratio (1000 x 388 becomes 1000 x 389 under it).
    const Case openings[] = { { 900, 900, 350 }, { 1000, 1000, 389 }, { 450, 450, 175 }, { 1800, 1800, 700 } };
    for (const auto& c : openings)
    {
        MurmelioProcessor processor;
        // Only the width is set; the opening height is derived from it.
        processor.editorSize.width = c.storedWidth;
        OpenEditor editor (processor);
        EXPECT_EQ (editor->getWidth(), c.width) << c.storedWidth;
        EXPECT_EQ (editor->getHeight(), c.height) << c.storedWidth;
    }

    MurmelioProcessor processor;
    OpenEditor editor (processor);
    // These requests go past the maximum, fall below the minimum, break the ratio in both
    // directions, or sit near it (1234 × 480).
    const juce::Rectangle<int> requests[] = { { 0, 0, 3000, 1200 }, { 0, 0, 200, 80 }, { 0, 0, 1200, 350 }, { 0, 0, 700, 700 }, { 0, 0, 1234, 480 } };
    for (const auto& request : requests)
    {
        editor->setBoundsConstrained (request);
        const int w = editor->getWidth(), h = editor->getHeight();
        SCOPED_TRACE (request.toString());
        EXPECT_TRUE (w >= 450 && w <= 1800 && h >= 175 && h <= 700) << w << " x " << h;
        // A tolerance of one pixel allows for rounding. For example, 1234 × 350 / 900 = 479.9,
        // which rounds to 480.
        EXPECT_LE (std::abs (h - juce::roundToInt (w * 350.0 / 900.0)), 1) << w << " x " << h;
        // Every constrained resize is written back to editorSize.
        EXPECT_EQ (processor.editorSize.width, w);
        EXPECT_EQ (processor.editorSize.height, h);
    }
}

TEST (EditorWindow, ReopensAtTheLastWidthWhichTheProjectDoesNotSave)
{
    MurmelioProcessor processor;
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    {
        OpenEditor editor (processor);
        // 1350 × 350 / 900 is exactly 525, so this request already keeps the ratio.
        editor->setBoundsConstrained ({ 0, 0, 1350, 525 });
    }
    EXPECT_EQ (processor.editorSize.width, 1350);
    EXPECT_EQ (processor.editorSize.height, 525);

    processor.editorSize.height = 1;   // the stored height is not read
    OpenEditor reopened (processor);
    EXPECT_EQ (reopened->getWidth(), 1350);
    EXPECT_EQ (reopened->getHeight(), 525);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    // The saved state does not change, which shows the window size is not saved with the project.
    EXPECT_EQ (before, after);

    MurmelioProcessor restored;
    restored.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
    // A fresh processor falls back to the default width of 900.
    EXPECT_EQ (restored.editorSize.width, 900);
}

TEST (EditorWindow, LogoOpaqueBoundsCountOnlyAlphaAbove40)
{
    // Builds an 8 × 6 transparent ARGB image with the listed alphas on an opaque red.
    const auto argb = [] (std::initializer_list<std::tuple<int, int, juce::uint8>> pixels)
    {
        juce::Image image (juce::Image::ARGB, 8, 6, true);
        for (auto [x, y, alpha] : pixels)
            image.setPixelAt (x, y, juce::Colour::fromRGBA (200, 10, 10, alpha));
        return image;
    };
    juce::Image single (juce::Image::SingleChannel, 8, 6, true);
    // Alpha 41 is one step above the threshold, so this pixel alone counts.
    single.setPixelAt (5, 4, juce::Colours::white.withAlpha (juce::uint8 (41)));

    struct Case { const char* what; juce::Image image; juce::Rectangle<int> bounds; };
    // The threshold is strictly above 40, and an image with no such pixel reports its whole area.
    // The box case spans x 1 to 6 and y 1 to 4, giving { 1, 1, 6, 4 }.
    const Case cases[] = {
        { "nothing above 40: the whole image", argb ({ { 2, 2, 40 }, { 6, 1, 12 } }), { 0, 0, 8, 6 } },
        { "one pixel of 41", argb ({ { 3, 2, 41 }, { 6, 1, 40 } }), { 3, 2, 1, 1 } },
        { "a box around two pixels", argb ({ { 6, 1, 255 }, { 1, 4, 90 } }), { 1, 1, 6, 4 } },
        { "RGB counts as opaque", juce::Image (juce::Image::RGB, 8, 6, true), { 0, 0, 8, 6 } },
        { "single channel reads its byte", single, { 5, 4, 1, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorProbe::opaqueBoundsOf (c.image), c.bounds) << c.what;
}

TEST (EditorWindow, OpeningAndClosingAHundredTimesLeavesTheProcessorAsItWas)
{
    MurmelioProcessor processor;
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // Each pass opens a window, feeds it a peak, ticks once, and closes it when the scope ends.
    for (int i = 0; i < 100; ++i)
    {
        OpenEditor editor (processor);
        processor.inputPeak = 0.5f;
        editor->timerCallback();
    }

    // Only the published meters were consumed; parameters, hand-overs and the size are as they were.
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_FALSE (processor.userChoseSource.load());
    EXPECT_EQ (processor.pendingSourceSwitch.load(), -1);
    EXPECT_EQ (processor.editorSize.width, 900);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    // After every window has closed, the global default LookAndFeel is not a Look.
    EXPECT_EQ (dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
