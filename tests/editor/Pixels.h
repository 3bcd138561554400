#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace murmelio
{

/** A colour as 0xAARRGGBB text, for failure messages. */
inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** Every channel, alpha included, within the tolerance. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance
        && std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

inline void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_TRUE (isNear (actual, expected, tolerance)) << what << ": " << hex (actual) << ", expected about " << hex (expected);
}

/** The pixel under a point. */
inline juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (static_cast<int> (x), static_cast<int> (y));
}

} // namespace murmelio
