/*
 * Wraps common JUCE steps for the picture generator: transparent canvases, disc and pill paths, a
 * two-pass drop shadow, an inverse clip path, clamped greys and the image writers. The functions
 * hold no state, and both writers share one helper that replaces any file already at the path.
 */
#include "Drawing.h"

namespace murmelio::art
{

juce::Image canvas (int width, int height)
{
    // The final true clears the pixels, so the canvas starts fully transparent.
    return juce::Image (juce::Image::ARGB, width, height, true);
}

void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset)
{
    // Two passes of the framework's box-ish blur give a rounder falloff than one.
    juce::DropShadow (colour.withMultipliedAlpha (0.6f), radius, offset).drawForPath (g, shape);
    // The second pass uses half the radius, e.g. 14 becomes 7, which darkens the shadow close to
    // the edge.
    juce::DropShadow (colour.withMultipliedAlpha (0.5f), radius / 2, offset).drawForPath (g, shape);
}

juce::Path outside (const juce::Path& shape, juce::Rectangle<float> area)
{
    juce::Path p;
    p.addRectangle (area);
    p.addPath (shape);
    // With even-odd filling, points inside both the rectangle and the shape count as outside, so
    // the path covers the area minus the shape.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path disc (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

juce::Path pill (juce::Rectangle<float> bounds)
{
    juce::Path p;
    p.addRoundedRectangle (bounds, bounds.getHeight() * 0.5f);
    return p;
}

juce::Colour grey (int level)
{
    // Out-of-range levels are clamped, e.g. 300 gives white and −5 gives black.
    const auto v = static_cast<juce::uint8> (juce::jlimit (0, 255, level));
    return juce::Colour (v, v, v);
}

namespace
{
bool write (juce::ImageFileFormat& format, const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old one is removed first; otherwise the
    // new image would follow the stale bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && format.writeImageToStream (image, out);
}
} // namespace

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    return write (png, image, file);
}

bool writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    return write (jpeg, image, file);
}

} // namespace murmelio::art
