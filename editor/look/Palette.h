#pragma once

#include <juce_graphics/juce_graphics.h>

namespace murmelio
{

// The window's palette. The accent and deep colours are shared by the whole window
// (background, display, lights); the others belong to the look's drawing.
inline const juce::Colour accentColour { 0xFFE78DF0 };        // pink-violet accent
inline const juce::Colour deepColour { 0xFF5B1064 };          // deep violet
inline const juce::Colour menuBackgroundColour { 0xD91A1A1A };
inline const juce::Colour hoverVeilColour { 0x33E6E6E6 };
inline const juce::Colour valueRimHoverColour { 0x33ED94E8 };
inline const juce::Colour valueRimColour { 0x4C000000 };
inline const juce::Colour valueFillColour { 0x66121213 };
inline const juce::Colour valueTextColour { 0xFF969798 };      // a knob's value text at rest
inline const juce::Colour valueTextHoverColour { 0xFFCA75D2 }; // and while the knob is lit up
inline const juce::Colour menuSeparatorColour { 0x99E6E6E6 };
inline const juce::Colour menuDividerColour { 0x4CE6E6E6 };

/** A menu entry's text colour that means "the current choice": never drawn, the look
    turns it into an accent fill behind ordinary text. */
inline const juce::Colour selectedItemMarker { 0xFF010203 };

} // namespace murmelio
