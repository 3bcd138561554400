#pragma once

#include "editor/menu/MenuEntry.h"
#include "tests/editor/EditorProbe.h"
#include "tests/editor/OnScreen.h"
#include "tools/testhost/XDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace murmelio
{

using MenuEntry = MurmelioProcessorEditor::MenuEntry;

/** What the menu is built from: the three parameters and the key the processor detected. */
struct MenuState
{
    int source, scale, key;
    int detectedKey = 0;
    int pitchClasses = 0;   // 0: nothing detected yet
};

inline void applyMenuState (MurmelioProcessor& processor, const MenuState& state)
{
    setFromHost (processor, "mode", static_cast<float> (state.source));
    setFromHost (processor, "scale", static_cast<float> (state.scale));
    setFromHost (processor, "key", static_cast<float> (state.key));
    processor.detectedKey = state.detectedKey;
    processor.detectedPitchClasses = static_cast<std::uint16_t> (state.pitchClasses);
}

/** A processor with its window open at a width, in a menu state. */
struct WindowInState
{
    WindowInState (int width, const MenuState& state)
    {
        processor.editorSize.width = width;
        editor = std::make_unique<OpenEditor> (processor);
        applyMenuState (processor, state);
    }

    MurmelioProcessor processor;
    std::unique_ptr<OpenEditor> editor;
};

/** The menu's items column by column: "[SOURCE]" for a header, "---" for a separator, an
    entry's text with " *" when it is marked as the current choice, a plain item's text. */
inline std::vector<std::vector<std::string>> describeColumns (const juce::PopupMenu& menu)
{
    std::vector<std::vector<std::string>> columns (1);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string text = item.text.toStdString();
        if (item.isSeparator)
            text = "---";
        else if (item.isSectionHeader)
            text = "[" + text + "]";
        else if (auto* entry = dynamic_cast<MenuEntry*> (item.customComponent.get()); entry != nullptr && entry->isCurrentChoice())
            text += " *";

        columns.back().push_back (text);
        if (item.shouldBreakAfter)
            columns.emplace_back();
    }
    return columns;
}

/** The popup menu windows on the desktop now. */
inline std::vector<juce::Component*> shownMenuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            windows.push_back (c);
    return windows;
}

/** The entries of a shown menu window, in the menu's order. */
inline std::vector<MenuEntry*> entriesIn (juce::Component& menuWindow)
{
    std::vector<MenuEntry*> entries;
    for (auto* item : menuWindow.getChildren())
        for (auto* child : item->getChildren())
            if (auto* entry = dynamic_cast<MenuEntry*> (child))
                entries.push_back (entry);
    return entries;
}

inline MenuEntry* entryIn (juce::Component& menuWindow, const juce::String& text)
{
    for (auto* entry : entriesIn (menuWindow))
        if (entry->text == text)
            return entry;
    ADD_FAILURE() << "no entry " << text;
    return nullptr;
}

/** The texts of the entries a shown menu marks as the current choice. */
inline std::vector<std::string> markedIn (juce::Component& menuWindow)
{
    std::vector<std::string> marked;
    for (auto* entry : entriesIn (menuWindow))
        if (entry->isCurrentChoice())
            marked.push_back (entry->text.toStdString());
    return marked;
}

/** The shown menu windows whose entries belong to an editor. */
inline std::vector<juce::Component*> menuWindowsOf (const MurmelioProcessorEditor& editor)
{
    std::vector<juce::Component*> windows;
    for (auto* window : shownMenuWindows())
        if (const auto entries = entriesIn (*window); ! entries.empty() && entries.front()->owner.getComponent() == &editor)
            windows.push_back (window);
    return windows;
}

/** The editor shown as a top-level window with the keyboard focus, as a host shows it after
    a click: a menu closes itself in a process that has no focus. The menu button sits in the
    middle of the screen, so that the framework need not move the menu onto the screen, and
    the pointer in the screen's corner, so that the menu, which follows the pointer as a user's
    mouse, highlights nothing by itself. */
inline void showOnDesktop (MurmelioProcessorEditor& editor)
{
    if (! editor.isOnDesktop())
    {
        editor.addToDesktop (0);
        editor.setTopLeftPosition (640 - editor.getWidth() / 2, 200);
        editor.setVisible (true);
    }
    editor.grabKeyboardFocus();
    // Now that the window holds a connection: the X server resets (pointer and all) when its last client goes.
    movePointer (0, 0);
}

/** Opens an editor's menu by its button: the menu window that shows for it. */
inline juce::Component& openByButton (OpenEditor& editor)
{
    showOnDesktop (*editor);
    editor.probe().menuButton().triggerClick();
    deliverPendingMessages();
    const auto windows = menuWindowsOf (*editor);
    EXPECT_EQ (windows.size(), 1u);
    return *windows.at (0);
}

/** Keys pressed on a shown menu. */
inline void press (juce::Component& menuWindow, std::initializer_list<int> keyCodes)
{
    for (const int code : keyCodes)
        menuWindow.keyPressed (juce::KeyPress (code));
}

/** A release of the main mouse button at a point of the component. */
inline juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<float> point)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point, juce::ModifierKeys(),
                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, point, now, 1, false);
}

/** Tests that open real popup windows on the X server, with the error handler a host installs;
    whatever menu a test leaves open is closed after it. */
class RealMenuTest : public OnXServerTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
    }
};

} // namespace murmelio
