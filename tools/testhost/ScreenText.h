#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Reads text off a picture of the screen the way a user reads a menu: the light text on
// a dark background is cut into lines, and a line is compared with a text drawn in the
// plug-in's typeface. The plug-in's own objects live in its own copy of JUCE, out of the
// host's reach, so the screen is all the host can go by.

/** Boxes around the lines of light text, each a run of glyphs close together on one row. */
std::vector<juce::Rectangle<int>> findTextLines (const juce::Image& picture);

/** How well a line shows the text in the typeface: 0 not at all, 1 pixel for pixel. */
float matchText (const juce::Image& picture, juce::Rectangle<int> line, const juce::String& text,
                 const juce::Typeface::Ptr& typeface);
