#include "ScreenText.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Which pixels of an area are ink. */
struct InkMask
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> ink;

    bool at (int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t> (y * width + x)] != 0;
    }
};

// Menu text is light grey or white; backgrounds, fills and the accent-coloured headers are not.
constexpr int inkLevel = 150;
// A drawn glyph pixel counts as ink from about this coverage, as the plug-in's text over its fills does.
constexpr int renderedInkAlpha = 140;

bool isInk (juce::Colour c)
{
    return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) >= inkLevel;
}

InkMask inkOf (const juce::Image& picture, juce::Rectangle<int> area)
{
    InkMask mask { area.getWidth(), area.getHeight(), {} };
    mask.ink.resize (static_cast<size_t> (mask.width * mask.height));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.ink[static_cast<size_t> (y * mask.width + x)] = isInk (picture.getPixelAt (area.getX() + x, area.getY() + y)) ? 1 : 0;
    return mask;
}

/** The text drawn white on nothing, cropped to its ink. */
InkMask renderedInk (const juce::String& text, const juce::Typeface::Ptr& typeface, float fontHeight)
{
    const juce::Font font = juce::Font (typeface).withHeight (fontHeight);
    const int width = font.getStringWidth (text) + 8;
    const int height = static_cast<int> (std::ceil (fontHeight * 1.6f)) + 8;
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 4 + static_cast<int> (std::round (font.getAscent())));
    }

    juce::Rectangle<int> box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getAlpha() >= renderedInkAlpha)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

    InkMask mask { box.getWidth(), box.getHeight(), {} };
    mask.ink.resize (static_cast<size_t> (mask.width * mask.height));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.ink[static_cast<size_t> (y * mask.width + x)] = image.getPixelAt (box.getX() + x, box.getY() + y).getAlpha() >= renderedInkAlpha ? 1 : 0;
    return mask;
}

/** Whether a mask has ink within a pixel of a point (edges of drawn glyphs fall differently). */
bool inkNear (const InkMask& mask, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (mask.at (x + dx, y + dy))
                return true;
    return false;
}

/** How much of each mask's ink the other covers, within a pixel, the drawn mask shifted by
    (dx, dy) against the shown one: the smaller of the two shares. */
float agreement (const InkMask& drawn, const InkMask& shown, int dx, int dy)
{
    int shownInk = 0, shownMatched = 0, drawnInk = 0, drawnMatched = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.at (x, y))
            {
                ++shownInk;
                shownMatched += inkNear (drawn, x - dx, y - dy) ? 1 : 0;
            }
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if (drawn.at (x, y))
            {
                ++drawnInk;
                drawnMatched += inkNear (shown, x + dx, y + dy) ? 1 : 0;
            }
    if (shownInk == 0 || drawnInk == 0)
        return 0.0f;
    return std::min (static_cast<float> (shownMatched) / static_cast<float> (shownInk),
                     static_cast<float> (drawnMatched) / static_cast<float> (drawnInk));
}

/** Boxes around the connected runs of ink (diagonal neighbours count). */
std::vector<juce::Rectangle<int>> inkBlobs (const InkMask& mask)
{
    std::vector<std::uint8_t> seen (mask.ink.size(), 0);
    std::vector<std::pair<int, int>> stack;
    std::vector<juce::Rectangle<int>> blobs;

    for (int y0 = 0; y0 < mask.height; ++y0)
    {
        for (int x0 = 0; x0 < mask.width; ++x0)
        {
            if (! mask.at (x0, y0) || seen[static_cast<size_t> (y0 * mask.width + x0)] != 0)
                continue;

            int left = x0, right = x0, top = y0, bottom = y0;
            stack.assign (1, { x0, y0 });
            seen[static_cast<size_t> (y0 * mask.width + x0)] = 1;
            while (! stack.empty())
            {
                const auto [x, y] = stack.back();
                stack.pop_back();
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if (mask.at (nx, ny) && seen[static_cast<size_t> (ny * mask.width + nx)] == 0)
                        {
                            seen[static_cast<size_t> (ny * mask.width + nx)] = 1;
                            stack.emplace_back (nx, ny);
                        }
                    }
                }
            }
            blobs.emplace_back (left, top, right - left + 1, bottom - top + 1);
        }
    }
    return blobs;
}

/** Glyphs of one line: side by side on the same row, closer than about a letter's height. */
bool sameLine (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const int shared = std::min (a.getBottom(), b.getBottom()) - std::max (a.getY(), b.getY());
    const int gap = std::max (a.getX(), b.getX()) - std::min (a.getRight(), b.getRight());
    return shared * 2 >= std::min (a.getHeight(), b.getHeight())
        && gap * 5 <= std::max (a.getHeight(), b.getHeight()) * 6;
}
} // namespace

std::vector<juce::Rectangle<int>> findTextLines (const juce::Image& picture)
{
    auto lines = inkBlobs (inkOf (picture, picture.getBounds()));

    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t i = 0; i < lines.size() && ! merged; ++i)
        {
            for (size_t j = i + 1; j < lines.size() && ! merged; ++j)
            {
                if (sameLine (lines[i], lines[j]))
                {
                    lines[i] = lines[i].getUnion (lines[j]);
                    lines.erase (lines.begin() + static_cast<std::ptrdiff_t> (j));
                    merged = true;
                }
            }
        }
    }

    // No text: separator and divider lines (a pixel or two high), and whatever touches the
    // picture's edge (the light corners of a rounded menu on a window that cannot be translucent).
    const auto inside = picture.getBounds().reduced (1);
    lines.erase (std::remove_if (lines.begin(), lines.end(),
                                 [&] (auto r) { return r.getHeight() < 5 || ! inside.contains (r); }),
                 lines.end());
    return lines;
}

float matchText (const juce::Image& picture, juce::Rectangle<int> line, const juce::String& text,
                 const juce::Typeface::Ptr& typeface)
{
    const auto shown = inkOf (picture, line);
    if (text.trim().isEmpty() || shown.height == 0)
        return 0.0f;

    // The font height at which the text's ink would be as tall as the line, then a little either side.
    const float probeHeight = 40.0f;
    const auto probe = renderedInk (text, typeface, probeHeight);
    if (probe.height == 0)
        return 0.0f;
    const float estimate = probeHeight * static_cast<float> (shown.height) / static_cast<float> (probe.height);

    float best = 0.0f;
    for (float height = estimate * 0.85f; height <= estimate * 1.15f; height += 0.25f)
    {
        const auto drawn = renderedInk (text, typeface, height);
        if (std::abs (drawn.width - shown.width) * 4 > shown.width)
            continue;   // far too wide or too narrow to be this text
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::max (best, agreement (drawn, shown, dx, dy));
    }
    return best;
}
