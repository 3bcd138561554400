/*
 * Tests the editor's popup menu: its source, key and scale columns, the tooltips, the LOCK item,
 * and what each chosen result id does to the parameters. Keys use ids of index + 1, scales index +
 * 100 and sources index + 300. LOCK uses 200 and 0 means the menu was dismissed. HostEars records
 * each begin, set and end call in order, so every case checks both the values and how they are
 * grouped into gestures. Later tests cover how a source pick ends automatic source choice, and
 * where the menu opens relative to its button.
 */
#include "tests/editor/menu/MenuTestSupport.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murmelio;

namespace
{
constexpr int aDetectedMask = 0x0AB5;   // any mask but none and every pitch class

const std::string sidechainText = "SIDECHAIN  -  any sound on the sidechain input";
const std::string midiText = "MIDI  -  synth played by MIDI notes";
const std::string voiceText = "VOICE  -  synth played by your voice";

// Collects the texts ending in " *", which is how describeColumns marks a selected entry, with the
// suffix stripped. Texts of two characters or fewer are skipped.
std::vector<std::string> marked (const std::vector<std::vector<std::string>>& columns)
{
    std::vector<std::string> found;
    for (const auto& column : columns)
        for (const auto& text : column)
            if (text.size() > 2 && text.compare (text.size() - 2, 2, " *") == 0)
                found.push_back (text.substr (0, text.size() - 2));
    return found;
}

// Lists the items that have no custom component and are neither headers nor separators, as "text =
// id". Only the LOCK item is expected to show up here.
std::vector<std::string> plainItems (const juce::PopupMenu& menu)
{
    std::vector<std::string> found;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto& item = it.getItem(); item.customComponent == nullptr && ! item.isSectionHeader && ! item.isSeparator)
            found.push_back (item.text.toStdString() + " = " + std::to_string (item.itemID));
    return found;
}
} // namespace

// The whole VOICE menu on a fixed scale, item by item.
TEST (EditorMenu, VoiceOnAFixedScaleHasThreeColumnsOfSourcesKeysAndScales)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    // Mode 0, scale 5 and key 2 give the marks on VOICE, D and DORIAN in the expected columns
    // below.
    applyMenuState (processor, { 0, 5, 2 });   // VOICE, D DORIAN
    const auto menu = editor.probe().createMenu();

    // The LOCK item is absent here, because a fixed scale shows none.
    const std::vector<std::vector<std::string>> expected {
        { "[SOURCE]", sidechainText, midiText, voiceText + " *" },
        { "AUTO", "AUTO PENTA", "CHROMATIC", "FREE", "---", "[KEY]",
          "C", "C#", "D *", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" },
        { "[SCALE]", "MAJOR", "MINOR", "HARMONIC MINOR", "MELODIC MINOR", "DORIAN *", "PHRYGIAN", "LYDIAN",
          "MIXOLYDIAN", "LOCRIAN", "MAJOR PENTA", "MINOR PENTA", "BLUES", "[Version: 1.0.0]" },
    };
    EXPECT_EQ (describeColumns (menu), expected);

    // Each entry: its result id, kind, index and title; only key entries act on their own mouse-up.
    int entries = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto* entry = dynamic_cast<MenuEntry*> (item.customComponent.get());
        if (entry == nullptr)
            continue;
        ++entries;
        SCOPED_TRACE (entry->text);
        // Derives each entry's result id from its kind and index. For example, the DORIAN entry
        // has scale index 5 and so gets id 105, and the A key, index 9, gets id 10.
        const int expectedId = entry->kind == MenuEntry::keyKind ? entry->index + 1
                             : entry->kind == MenuEntry::scaleKind ? entry->index + 100 : entry->index + 300;
        EXPECT_EQ (item.itemID, expectedId);
        EXPECT_EQ (item.text, entry->text);
        EXPECT_EQ (entry->owner.getComponent(), &*editor);
        // Keys act on their own mouse-up. The other kinds are triggered automatically and reach
        // handleMenuResult.
        EXPECT_EQ (entry->selectsOnMouseUp, entry->kind == MenuEntry::keyKind);
        EXPECT_EQ (entry->isTriggeredAutomatically(), entry->kind != MenuEntry::keyKind);
        EXPECT_EQ (entry->getTooltip().isNotEmpty(), entry->kind == MenuEntry::sourceKind);
        const auto expectedText = entry->kind == MenuEntry::keyKind ? keyNames[entry->index]
                                : entry->kind == MenuEntry::scaleKind ? scaleNames[entry->index] : juce::String();
        if (entry->kind != MenuEntry::sourceKind)
        {
            EXPECT_EQ (entry->text, expectedText);
        }
    }
    // Three sources, twelve keys, and sixteen scale entries: the four automatic or free choices
    // plus the twelve named scales.
    EXPECT_EQ (entries, 3 + 12 + 16);
    // On a fixed scale every item is a custom entry, so nothing plain such as LOCK remains.
    EXPECT_TRUE (plainItems (menu).empty());
}

TEST (EditorMenu, SourceEntriesCarryTheirTooltips)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    const auto menu = editor.probe().createMenu();

    std::vector<juce::String> tooltips;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* entry = dynamic_cast<MenuEntry*> (it.getItem().customComponent.get()); entry != nullptr && entry->kind == MenuEntry::sourceKind)
            tooltips.push_back (entry->getTooltip());

    // Only the three source entries have tooltips, and they are collected in menu order.
    const std::vector<juce::String> expected {
        "SIDECHAIN: the sound on the sidechain input (synth, guitar...) is shaped by your voice. No latency.",
        "MIDI: a MIDI track sent to Murmelio plays the internal synth\n"
        "(10 notes, pitch bend, vibrato on the mod wheel, sustain pedal). No latency.",
        "VOICE: your singing plays the internal synth (its notes follow your voice, key / scale on the right).\n"
        "80 ms latency, compensated by your DAW.",
    };
    EXPECT_EQ (tooltips, expected);
}

// Columns, the LOCK item and the marks for each kind of state.
TEST (EditorMenu, ColumnsLockItemAndMarksFollowTheState)
{
    struct Case
    {
        const char* what;
        MenuState state;
        size_t columns;
        const char* lock;   // nullptr: no LOCK item
        std::vector<std::string> marked;
    };
    // Each state lists mode, scale, key and, where given, the detected key and the detected
    // pitch-class mask. From the case names, mode 0 is VOICE, 1 MIDI and 2 SIDECHAIN. A detected
    // key of 0 to 11 is a major tonic, and 12 to 23 is the minor one on the tonic minus 12, so 16
    // is E minor and 21 is A minor.
    const Case cases[] = {
        { "MIDI: sources only", { 1, 13, 0, 4, aDetectedMask }, 1, nullptr, { midiText } },
        { "SIDECHAIN: sources only", { 2, 1, 5 }, 1, nullptr, { sidechainText } },
        { "a fixed scale with its key", { 0, 1, 6 }, 3, nullptr, { voiceText, "F#", "MAJOR" } },
        { "AUTO, E major detected", { 0, 13, 0, 4, aDetectedMask }, 3, "LOCK E MAJOR", { voiceText, "AUTO", "E", "MAJOR" } },
        { "AUTO, E minor detected", { 0, 13, 0, 16, aDetectedMask }, 3, "LOCK E MINOR", { voiceText, "AUTO", "E", "MINOR" } },
        { "AUTO PENTA, A minor detected", { 0, 14, 0, 21, aDetectedMask }, 3, "LOCK A MINOR PENTA",
          { voiceText, "AUTO PENTA", "A", "MINOR PENTA" } },
        { "AUTO PENTA, G major detected", { 0, 14, 3, 7, aDetectedMask }, 3, "LOCK G MAJOR PENTA",
          { voiceText, "AUTO PENTA", "G", "MAJOR PENTA" } },
        { "AUTO, nothing detected yet", { 0, 13, 0, 9, 0 }, 3, nullptr, { voiceText, "AUTO", "A", "MAJOR" } },
        { "AUTO, every pitch class", { 0, 13, 0, 9, 0x0FFF }, 3, nullptr, { voiceText, "AUTO", "A", "MAJOR" } },
        { "FREE: no key", { 0, 15, 3, 21, aDetectedMask }, 3, nullptr, { voiceText, "FREE" } },
        { "CHROMATIC: no key", { 0, 0, 3, 21, aDetectedMask }, 3, nullptr, { voiceText, "CHROMATIC" } },
    };

    MurmelioProcessor processor;
    OpenEditor editor (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        applyMenuState (processor, c.state);
        const auto menu = editor.probe().createMenu();
        const auto columns = describeColumns (menu);

        ASSERT_EQ (columns.size(), c.columns);
        EXPECT_EQ (columns.front().front(), "[SOURCE]");
        EXPECT_EQ (columns.back().back(), "[Version: 1.0.0]");
        if (c.columns == 1)
        {
            // With only the source column there are five items: the header, three sources and the
            // version line.
            EXPECT_EQ (columns[0].size(), 5u);
        }

        const auto plain = plainItems (menu);
        if (c.lock == nullptr)
        {
            EXPECT_TRUE (plain.empty());
        }
        else
        {
            // LOCK appears only with AUTO or AUTO PENTA and a mask that is neither empty nor full.
            // Its id is always 200.
            EXPECT_EQ (plain, std::vector<std::string> { std::string (c.lock) + " = 200" });
            // Index 2 of the middle column puts LOCK between AUTO PENTA and CHROMATIC.
            EXPECT_EQ (columns[1][2], c.lock) << "after AUTO PENTA";
        }

        auto found = marked (columns);
        auto expected = c.marked;
        // The marks are compared as sorted sets, since columns are read in menu order.
        std::sort (found.begin(), found.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (found, expected);
    }
}

// What each choice does to the parameters, in the order and gestures the host hears.
TEST (EditorMenu, EachChoiceSetsItsParametersInOrderInsideGestures)
{
    struct Case
    {
        const char* what;
        MenuState state;
        int result;
        std::vector<std::string> heard;
    };
    // Builds the three calls the host hears for one parameter set inside its own gesture.
    const auto set = [] (const char* id, int value) {
        return std::vector<std::string> { std::string ("begin ") + id, "set " + std::string (id) + " " + std::to_string (value), std::string ("end ") + id };
    };
    const auto both = [] (std::vector<std::string> a, const std::vector<std::string>& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // Picking a named scale under AUTO or AUTO PENTA first sets the key to the detected tonic. For
    // example, detected 14 is D minor, so DORIAN sets key 2 and then scale 5. LOCK sets the
    // detected key and then MAJOR (1) or MINOR (2), or their penta forms (10, 11) under AUTO
    // PENTA. A menu opened with mask 0 showed no LOCK, so a 200 result changes nothing.
    const Case cases[] = {
        { "LOCK under AUTO, E major", { 0, 13, 0, 4, aDetectedMask }, 200, both (set ("key", 4), set ("scale", 1)) },
        { "LOCK under AUTO, C# minor", { 0, 13, 0, 13, aDetectedMask }, 200, both (set ("key", 1), set ("scale", 2)) },
        { "LOCK under AUTO PENTA, A minor", { 0, 14, 0, 21, aDetectedMask }, 200, both (set ("key", 9), set ("scale", 11)) },
        { "LOCK under AUTO PENTA, G major", { 0, 14, 0, 7, aDetectedMask }, 200, both (set ("key", 7), set ("scale", 10)) },
        { "DORIAN under AUTO keeps the detected tonic", { 0, 13, 0, 14, aDetectedMask }, 105, both (set ("key", 2), set ("scale", 5)) },
        { "BLUES under AUTO PENTA", { 0, 14, 5, 11, aDetectedMask }, 112, both (set ("key", 11), set ("scale", 12)) },
        { "DORIAN under MAJOR: the scale only", { 0, 1, 3 }, 105, set ("scale", 5) },
        { "AUTO under AUTO PENTA: the scale only", { 0, 14, 6, 21, aDetectedMask }, 113, set ("scale", 13) },
        { "FREE under AUTO: the scale only", { 0, 13, 6, 21, aDetectedMask }, 115, set ("scale", 15) },
        { "CHROMATIC under AUTO: the scale only", { 0, 13, 6, 21, aDetectedMask }, 100, set ("scale", 0) },
        { "a key as a result: keys act on their own", { 0, 1, 3 }, 5, {} },
        { "LOCK from a menu that showed none", { 0, 13, 0, 4, 0 }, 200, {} },
        { "dismissed", { 0, 13, 6, 21, aDetectedMask }, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MurmelioProcessor processor;
        OpenEditor editor (processor);
        applyMenuState (processor, c.state);
        // handleMenuResult acts on the menu last built, so the menu must be created before the
        // result is handled.
        editor.probe().createMenu();   // as the click that opened it

        // The ears start listening only after the state is set up, so they record the menu choice
        // alone.
        HostEars ears (processor);
        editor.probe().handleMenuResult (c.result);
        EXPECT_EQ (ears.heard, c.heard);
        // A key or scale choice must never count as the user picking a source.
        EXPECT_FALSE (processor.userChoseSource.load());
    }
}

// The detection runs on while the menu is open, and the host may move the scale: LOCK sets
// the key and scale its text showed when the menu opened.
TEST (EditorMenu, LockSetsWhatItShowedWhateverChangedSince)
{
    struct Case
    {
        const char* what;
        MenuState shown;
        int detectedAtPick, scaleAtPick;
        const char* text;
        int key, scale;
    };
    const Case cases[] = {
        { "E major shown, A minor detected at the pick", { 0, 13, 0, 4, aDetectedMask }, 21, 13, "LOCK E MAJOR", 4, 1 },
        { "A minor penta shown, C major detected at the pick", { 0, 14, 0, 21, aDetectedMask }, 0, 14, "LOCK A MINOR PENTA", 9, 11 },
        { "E minor shown, the host moved AUTO to AUTO PENTA", { 0, 13, 0, 16, aDetectedMask }, 16, 14, "LOCK E MINOR", 4, 2 },
        { "G major penta shown, the host moved to DORIAN", { 0, 14, 3, 7, aDetectedMask }, 7, 5, "LOCK G MAJOR PENTA", 7, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MurmelioProcessor processor;
        OpenEditor editor (processor);
        applyMenuState (processor, c.shown);
        const auto menu = editor.probe().createMenu();
        // The menu must show LOCK with the text of the state at opening, before that state is
        // changed below.
        ASSERT_EQ (plainItems (menu), std::vector<std::string> { std::string (c.text) + " = 200" });

        // Both the detection and the host's scale move on after the menu opened. LOCK must ignore
        // both and set the key and scale its text named.
        processor.detectedKey = c.detectedAtPick;
        setFromHost (processor, "scale", static_cast<float> (c.scaleAtPick));
        HostEars ears (processor);
        editor.probe().handleMenuResult (200);

        // In the third case the host's move to AUTO PENTA does not turn E MINOR into a penta
        // scale: scale 2 is still set.
        const std::vector<std::string> expected { "begin key", "set key " + std::to_string (c.key), "end key",
                                                  "begin scale", "set scale " + std::to_string (c.scale), "end scale" };
        EXPECT_EQ (ears.heard, expected);
    }
}

TEST (EditorMenu, PickingASourceEndsTheAutomaticChoiceEvenForTheSourceInUse)
{
    struct Case { int mode, pending, result; };
    const Case cases[] = {
        { 0, 1, 302 },   // SIDECHAIN while a switch to MIDI waits for the timer
        { 0, -1, 301 },
        { 0, 2, 300 },   // the source in use: set again all the same
        { 2, -1, 302 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        MurmelioProcessor processor;
        OpenEditor editor (processor);
        setFromHost (processor, "mode", static_cast<float> (c.mode));
        // A value of -1 means no automatic switch is waiting. The others name the source that the
        // timer would switch to.
        processor.pendingSourceSwitch = c.pending;

        HostEars ears (processor);
        editor.probe().handleMenuResult (c.result);

        const int source = c.result - 300;
        EXPECT_TRUE (processor.userChoseSource.load());
        // Any source pick clears the waiting switch and sets the mode again, even when it equals
        // the current one.
        EXPECT_EQ (processor.pendingSourceSwitch.load(), -1);
        const std::vector<std::string> expected { "begin mode", "set mode " + std::to_string (source), "end mode" };
        EXPECT_EQ (ears.heard, expected);
        EXPECT_EQ (plainValue (processor, "mode"), static_cast<float> (source));
    }
}

// After a pick, notes choose nothing, and an automatic switch still waiting for the timer is dropped.
TEST (EditorMenu, APickedSourceStaysWhateverArrivesLater)
{
    struct Case { const char* what; bool noteBeforePick; int result; int source; };
    const Case cases[] = {
        { "SIDECHAIN on a fresh instance, then notes", false, 302, 2 },
        { "VOICE while the switch to MIDI waits for the timer", true, 300, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness host;
        host.prepare (48000.0, 512);
        OpenEditor editor (host.processor);
        auto buffer = host.makeBuffer (512);
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        // One block with a note, and no pick yet, makes the processor queue an automatic switch to
        // MIDI (1) for the timer.
        if (c.noteBeforePick)
        {
            host.process (buffer, notes);
            ASSERT_EQ (host.processor.pendingSourceSwitch.load(), 1);
        }
        editor.probe().handleMenuResult (c.result);
        // The timer runs right after the pick, while any dropped switch would still have been
        // queued.
        host.processor.timerCallback();

        // Twenty further blocks of notes, then another timer tick, must not move the picked
        // source.
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            auto more = notes;
            host.process (buffer, more);
        }
        host.processor.timerCallback();
        EXPECT_EQ (host.get ("mode"), static_cast<float> (c.source));
        EXPECT_EQ (host.processor.activeSource.load(), c.source);
    }
}

// Where the menu opens: centred under the button, kept inside the window only where it fits.
TEST (EditorMenu, TargetAreaIsCentredUnderTheButtonAndInsideAWindowWideEnough)
{
    struct Case { const char* what; int width; MenuState state; bool widerThanWindow; };
    const Case cases[] = {
        { "VOICE in the smallest window", 450, { 0, 13, 0, 21, aDetectedMask }, true },
        { "VOICE in the default window", 900, { 0, 13, 0, 21, aDetectedMask }, false },
        { "SIDECHAIN in the smallest window", 450, { 2, 13, 0 }, false },
        { "VOICE in the largest window", 1800, { 0, 1, 0 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WindowInState window (c.width, c.state);
        auto probe = window.editor->probe();
        auto& button = probe.menuButton();

        // The same options a click would pass, with the menu at least half the button's width.
        const auto options = juce::PopupMenu::Options().withTargetComponent (&button).withMinimumWidth (button.getWidth() / 2);
        const auto menu = probe.createMenu();
        const auto area = probe.menuTargetArea (menu, options);
        const auto editorBounds = (*window.editor)->getScreenBounds();

        EXPECT_EQ (area.getY(), button.getScreenY());
        EXPECT_EQ (area.getHeight(), button.getHeight());
        EXPECT_GE (area.getWidth(), button.getWidth() / 2);
        // Only the VOICE menu in the 450-pixel window is wider than the editor.
        EXPECT_EQ (area.getWidth() > editorBounds.getWidth(), c.widerThanWindow) << area.toString();
        EXPECT_LE (std::abs (area.getCentreX() - button.getScreenBounds().getCentreX()), 1) << "centred on the button";
        if (! c.widerThanWindow)
        {
            // When it fits, the area lies inside the editor across its full width at one pixel
            // high.
            EXPECT_TRUE (editorBounds.contains (area.withHeight (1))) << area.toString();
        }
        else
        {
            // A menu wider than the window stays centred on the button and so starts left of the
            // editor.
            EXPECT_LT (area.getX(), editorBounds.getX()) << "not pushed into the window";
        }
    }
}
