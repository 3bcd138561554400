/*
 * Drives the menu as a real popup window: each case builds a processor and editor in a menu state,
 * openByButton shows the editor on the desktop and clicks its button, then keys or a mouse-up act
 * on the window. Picks answer through an asynchronous callback, so every test calls
 * deliverPendingMessages before it checks the shown windows, the parameters, what HostEars heard
 * and the tooltip window. RealMenuTest's TearDown dismisses any menu a test leaves open, so looped
 * cases start with no menu on screen.
 */
#include "tests/editor/ReferencePictures.h"
#include "tests/editor/menu/MenuTestSupport.h"

#include <gtest/gtest.h>

#include <set>

// The menu as the user gets it: a real popup window on the X server, opened by the
// menu button and answering through the framework's asynchronous result callback.

using namespace murmelio;

namespace
{
// A nonzero pitch-class mask, passed as MenuState.pitchClasses, so the AUTO cases have a detected
// key; zero there means nothing detected yet.
constexpr int aDetectedMask = 0x0AB5;
} // namespace

TEST_F (RealMenuTest, ButtonOpensTheMenuInItsColumnsUnderTheButtonWithTheWindowsLook)
{
    // columns is the number of distinct left edges expected among the menu window's child items.
    struct Case { const char* what; int width; MenuState state; size_t columns; };
    const Case cases[] = {
        { "VOICE on AUTO", 900, { 0, 13, 0, 21, aDetectedMask }, 3 },
        { "VOICE wider than the smallest window", 450, { 0, 13, 0, 21, aDetectedMask }, 3 },
        { "SIDECHAIN", 900, { 2, 13, 0 }, 1 },
        { "MIDI in the largest window", 1800, { 1, 1, 0 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WindowInState window (c.width, c.state);
        auto probe = window.editor->probe();

        auto& menuWindow = openByButton (*window.editor);
        EXPECT_EQ (&menuWindow.getLookAndFeel(), &probe.look());

        // Items of one column share an x, so a set of the children's x positions counts the
        // columns.
        std::set<int> columnLefts;
        for (auto* item : menuWindow.getChildren())
            columnLefts.insert (item->getX());
        EXPECT_EQ (columnLefts.size(), c.columns);

        // Opened under the button, where the target area puts it.
        const auto button = probe.menuButton().getScreenBounds();
        const auto shown = menuWindow.getScreenBounds();
        // The target area is computed from a freshly built menu with the button as target and a
        // minimum width of half the button's width; the shown window must start at its x and
        // differ from its width by at most 4 pixels.
        const auto menu = probe.createMenu();
        const auto target = probe.menuTargetArea (menu, juce::PopupMenu::Options().withTargetComponent (&probe.menuButton())
                                                                                 .withMinimumWidth (button.getWidth() / 2));
        // The menu's top edge sits exactly on the button's bottom edge.
        EXPECT_EQ (shown.getY(), button.getBottom());
        EXPECT_EQ (shown.getX(), target.getX());
        EXPECT_LE (std::abs (shown.getWidth() - target.getWidth()), 4) << shown.toString() << " for " << target.toString();

        // While the menu is open the probe reports a tooltip window, and it must have no parent
        // component.
        auto* tooltips = probe.menuTooltipWindow();
        ASSERT_NE (tooltips, nullptr);
        EXPECT_EQ (tooltips->getParentComponent(), nullptr) << "a desktop-level window of its own";
    }
}

// A pick by keyboard goes the way a click goes: the window closes, the callback answers later.
TEST_F (RealMenuTest, APickReachesTheParametersThroughTheResultCallback)
{
    struct Case { const char* what; MenuState state; std::initializer_list<int> keys; const char* id; float value; };
    // From a menu with nothing highlighted, one down key reaches the first entry and one up key
    // the last, as the case names say; the third case steps down six entries to LOCK. The expected
    // value is the plain parameter value the pick sets.
    const Case cases[] = {
        { "the first entry, SIDECHAIN", { 0, 13, 0 }, { juce::KeyPress::downKey, juce::KeyPress::returnKey }, "mode", 2.0f },
        { "the last entry, BLUES", { 0, 1, 4 }, { juce::KeyPress::upKey, juce::KeyPress::returnKey }, "scale", 12.0f },
        { "LOCK under AUTO PENTA", { 0, 14, 0, 21, aDetectedMask },
          { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey,
            juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey }, "scale", 11.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WindowInState window (900, c.state);

        auto& menuWindow = openByButton (*window.editor);
        // showOnDesktop parked the pointer in the screen's corner; were it over the window, the
        // menu could highlight an entry by itself and the key presses would land on another entry.
        ASSERT_FALSE (menuWindow.getScreenBounds().contains (juce::Desktop::getMousePosition())) << "the keys alone choose";
        press (menuWindow, c.keys);
        // The result callback is queued, so the parameters change only once pending messages are
        // delivered.
        deliverPendingMessages();

        EXPECT_TRUE (shownMenuWindows().empty());
        EXPECT_EQ (plainValue (window.processor, c.id), c.value);
        // userChoseSource must be set exactly when the pick is a source, that is when the
        // parameter is mode.
        EXPECT_EQ (window.processor.userChoseSource.load(), std::string (c.id) == "mode");
        // The tooltip window is removed once the menu has answered.
        EXPECT_EQ (window.editor->probe().menuTooltipWindow(), nullptr);
    }
}

TEST_F (RealMenuTest, DismissingChangesNothingButTheTooltipWindow)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    HostEars ears (processor);

    // Escape dismisses the menu; its answer arrives with the delivered messages and must start no
    // parameter gesture.
    press (openByButton (editor), { juce::KeyPress::escapeKey });
    deliverPendingMessages();

    EXPECT_TRUE (shownMenuWindows().empty());
    EXPECT_TRUE (ears.heard.empty());
    EXPECT_EQ (editor.probe().menuTooltipWindow(), nullptr);
    EXPECT_FALSE (processor.userChoseSource.load());
}

TEST_F (RealMenuTest, KeyEntriesActOnTheirMouseUpAndLeaveTheMenuOpenWithNewMarks)
{
    // heard is the gesture sequence HostEars must record; marked lists the entries expected to
    // show as the current choice afterwards, in any order.
    struct Case
    {
        const char* what;
        MenuState state;
        const char* key;
        bool inside;
        std::vector<std::string> heard;
        std::vector<std::string> marked;
    };
    const std::string voice = "VOICE  -  synth played by your voice";
    // When a key pick also changes the scale, the scale gesture ends before the key gesture
    // begins; under a fixed scale such as DORIAN only the key changes.
    const Case cases[] = {
        { "D under FREE brings MAJOR", { 0, 15, 0 }, "D", true,
          { "begin scale", "set scale 1", "end scale", "begin key", "set key 2", "end key" }, { voice, "D", "MAJOR" } },
        { "G under AUTO brings MAJOR whatever was detected", { 0, 13, 0, 16, aDetectedMask }, "G", true,
          { "begin scale", "set scale 1", "end scale", "begin key", "set key 7", "end key" }, { voice, "G", "MAJOR" } },
        { "A under AUTO PENTA brings MAJOR PENTA", { 0, 14, 0, 16, aDetectedMask }, "A", true,
          { "begin scale", "set scale 10", "end scale", "begin key", "set key 9", "end key" }, { voice, "A", "MAJOR PENTA" } },
        { "C# under CHROMATIC brings MAJOR", { 0, 0, 5 }, "C#", true,
          { "begin scale", "set scale 1", "end scale", "begin key", "set key 1", "end key" }, { voice, "C#", "MAJOR" } },
        { "F under DORIAN: the key only", { 0, 5, 2 }, "F", true,
          { "begin key", "set key 5", "end key" }, { voice, "F", "DORIAN" } },
        { "released outside the entry", { 0, 5, 2 }, "F", false, {}, { voice, "D", "DORIAN" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WindowInState window (900, c.state);
        auto& menuWindow = openByButton (*window.editor);
        auto* entry = entryIn (menuWindow, c.key);
        ASSERT_NE (entry, nullptr);

        // HostEars is attached after the menu opens, so only the gestures of the mouse-up are
        // heard.
        HostEars ears (window.processor);
        // The outside point has x equal to the entry's width, one column past its last pixel, so
        // the release misses the entry and must change nothing.
        const auto point = c.inside ? entry->getLocalBounds().getCentre().toFloat()
                                    : juce::Point<float> (static_cast<float> (entry->getWidth()), 2.0f);
        // mouseUp is called on the entry directly, so the entry itself decides whether the release
        // lands inside it.
        entry->mouseUp (mouseUpAt (*entry, point));
        deliverPendingMessages();

        EXPECT_EQ (ears.heard, c.heard);
        ASSERT_EQ (shownMenuWindows().size(), 1u) << "the menu stays open";
        auto marked = markedIn (menuWindow);
        auto expected = c.marked;
        // Entries are collected in window order, column by column, so both lists are sorted before
        // they are compared.
        std::sort (marked.begin(), marked.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (marked, expected);
        // The menu is still open, so its tooltip window must still exist.
        EXPECT_NE (window.editor->probe().menuTooltipWindow(), nullptr);
    }
}

TEST_F (RealMenuTest, ClosingTheWindowDismissesTheMenuAndChangesNothing)
{
    MurmelioProcessor processor;
    juce::MemoryBlock before;
    // The whole state is saved before the editor opens and compared after it closes, so any
    // parameter or stored change would show.
    processor.getStateInformation (before);
    OpenEditor editor (processor);
    HostEars ears (processor);
    // A repaint already due when the window closes: the closed menu's window paints once more
    // before the framework deletes it, and its entries must not reach for the editor then.
    openByButton (editor).repaint();
    // Gives the repaint requested on the menu window time to come due before the editor closes.
    juce::Thread::sleep (100);

    // Closing the editor dismisses the menu; the delivered messages then include the closed
    // window's last paint.
    editor.close();
    deliverPendingMessages();

    EXPECT_TRUE (shownMenuWindows().empty());
    EXPECT_TRUE (ears.heard.empty());
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_FALSE (processor.userChoseSource.load());
}

// The window closes between the pick and its answer: the answer finds nothing to act on.
TEST_F (RealMenuTest, AnAnswerArrivingAfterTheWindowIsGoneIsIgnored)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    HostEars ears (processor);

    // The pick is made but not delivered: the editor closes before deliverPendingMessages runs the
    // callback, so mode must stay at its default 0.
    press (openByButton (editor), { juce::KeyPress::downKey, juce::KeyPress::returnKey });   // SIDECHAIN
    editor.close();
    deliverPendingMessages();

    EXPECT_TRUE (ears.heard.empty());
    EXPECT_EQ (plainValue (processor, "mode"), 0.0f);
    EXPECT_FALSE (processor.userChoseSource.load());
}

TEST_F (RealMenuTest, OpeningTwiceInARowLeavesOneMenuWithItsTooltips)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    showOnDesktop (*editor);
    // The second call opens a new menu while the first is still up; the first menu's dismissed
    // answer must not take away the tooltip window of the menu that remains.
    editor->openMenu();
    editor->openMenu();
    deliverPendingMessages();   // the first menu's answer (dismissed) arrives now

    const auto windows = shownMenuWindows();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_NE (editor.probe().menuTooltipWindow(), nullptr);

    // Two down keys then return pick the MIDI entry, whose mode value is 1; the pick removes the
    // tooltip window.
    press (*windows[0], { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey });   // MIDI
    deliverPendingMessages();
    EXPECT_EQ (plainValue (processor, "mode"), 1.0f);
    EXPECT_EQ (editor.probe().menuTooltipWindow(), nullptr);
}

// With two windows open, closing the newer leaves the framework's own look as the default:
// the older window's menu is still drawn in its own look.
TEST_F (RealMenuTest, AnOlderWindowsMenuKeepsItsLookWhenTheNewerOneCloses)
{
    MurmelioProcessor older, newer;
    OpenEditor olderEditor (older);
    {
        // The newer editor is created and destroyed inside this scope, so only the older one is
        // open when its menu opens.
        OpenEditor newerEditor (newer);
    }
    // After the newer editor goes, the default look must be the framework's and not a Look, so the
    // older menu can get its look only from its own editor.
    ASSERT_EQ (dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto& menuWindow = openByButton (olderEditor);
    EXPECT_EQ (&menuWindow.getLookAndFeel(), &olderEditor.probe().look());
    auto* voice = entryIn (menuWindow, "VOICE  -  synth played by your voice");
    ASSERT_NE (voice, nullptr);
    // Entries carry the same look as their window, not the default.
    EXPECT_EQ (&voice->getLookAndFeel(), &olderEditor.probe().look());
}

// The open menu as the framework paints it, for each kind of state, against its reference:
// three columns with the detected key marked, a fixed scale, and the one column of another source.
TEST_F (RealMenuTest, RendersTheOpenMenuOfEachState)
{
    struct Case { const char* name; MenuState state; };
    const Case cases[] = {
        { "voice-auto-detected", { 0, 13, 0, 21, aDetectedMask } },
        { "voice-fixed-scale", { 0, 5, 2 } },
        { "sidechain", { 2, 13, 0 } },
    };
    for (const auto& c : cases)
    {
        // A fresh processor and editor per case keep each reference picture from inheriting
        // another case's state.
        MurmelioProcessor processor;
        OpenEditor editor (processor);
        applyMenuState (processor, c.state);
        auto& menuWindow = openByButton (editor);
        // The snapshot is written to a file and compared with the stored reference of the same
        // name.
        const auto picture = menuWindow.createComponentSnapshot (menuWindow.getLocalBounds(), true, 1.0f);
        writePicture (picture, std::string ("menu-") + c.name + ".png");
        expectLikeReference (picture, std::string ("menu-") + c.name);
    }
}
