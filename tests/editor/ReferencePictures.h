#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace murmelio
{

/** Writes an image as PNG, replacing the file; false when it cannot. */
bool writePng (const juce::Image& image, const juce::File& file);

/** The image shrunk by a whole factor: each pixel the mean of a factor × factor square, in
    premultiplied channels; a last row or column that fills no square is dropped. */
juce::Image boxReduced (const juce::Image& image, int factor);

/** Expects a render to look like its committed reference, tests/editor/references/NAME.png,
    within the tolerance stated in ReferencePictures.cpp. On a mismatch, or with no reference,
    it writes NAME-actual.png and NAME-diff.png into the build tree's pictures folder and names
    them in the failure. With MURMELIO_UPDATE_REFERENCE_PICTURES=1 in the environment it writes
    the render as the reference instead, where the reference is missing or differs (only
    tools/update-reference-pictures.sh sets it). */
void expectLikeReference (const juce::Image& render, const std::string& name);

} // namespace murmelio
