#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Pixels read from the X server, as pictures.

/** An RGB image of `width` × `height` pixels given row by row as 0xAARRGGBB. */
juce::Image imageOf (const std::vector<std::uint32_t>& argb, int width, int height);

/** Writes the image as a PNG, replacing the file; throws HostError if it cannot. */
void writePng (const juce::Image& image, const juce::File& file);
