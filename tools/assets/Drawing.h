#pragma once

#include <juce_graphics/juce_graphics.h>

// Small drawing helpers shared by the pictures: blank canvases, soft shadows and
// glows, the pill and disc shapes, and the writers for the files.
namespace murmelio::art
{

/** A transparent ARGB canvas. */
juce::Image canvas (int width, int height);

/** Gaussian-looking soft shadow (or glow, with no offset) of a shape. */
void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset = {});

/** Everything but the shape: a clip that leaves the shape's inside untouched. */
juce::Path outside (const juce::Path& shape, juce::Rectangle<float> area);

juce::Path disc (juce::Point<float> centre, float radius);
juce::Path pill (juce::Rectangle<float> bounds);

/** A grey as an opaque colour. */
juce::Colour grey (int level);

bool writePng (const juce::Image& image, const juce::File& file);
bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);

} // namespace murmelio::art
