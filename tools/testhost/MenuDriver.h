#pragma once

#include "XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The plug-in's popup menu, worked as a user works it: the real pointer on the X server
    clicks the menu button at the top centre of the plug-in's window, and an entry is found
    by the text the menu shows (in the plug-in's embedded typeface) and clicked.
*/
class MenuDriver
{
public:
    /** The plug-in's window as the host shows it. */
    explicit MenuDriver (juce::Component& editor);

    /** Clicks the menu button and waits until the menu shows; throws HostError if none does. */
    void open();

    /** Clicks the entry that shows the text, opening the menu first if it is closed; throws
        HostError if no entry shows it. */
    void pick (const juce::String& text);

    /** The menu still shows. */
    bool isOpen() const;

    /** The open menu, on the screen. */
    const PopupWindow& window() const noexcept { return menu; }

private:
    juce::Image menuPicture() const;
    void click (int screenX, int screenY);

    juce::Component& editor;
    PopupWindow menu;
    juce::Typeface::Ptr typeface;
};
