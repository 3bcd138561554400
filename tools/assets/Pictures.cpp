/*
 * Draws each interface picture with JUCE Graphics on top of the Drawing helpers. Local helpers
 * build paths (a scalloped disc, a power symbol, a lens) and layered effects (vertical gradients,
 * bevels clipped inside a shape, shadows clipped outside it); the public functions stack these
 * back to front, so later fills cover earlier ones and reordering calls changes the picture.
 * panelTexture instead writes pixels directly, summing three tileable noise lattices, per-row
 * streaks and per-pixel grain drawn from one seeded Random, so it comes out the same on each run.
 */
#include "Pictures.h"

#include "Drawing.h"

#include <cmath>

namespace murmelio::art
{

namespace
{
const juce::Colour accent { 0xFFE78DF0 };
const juce::Colour deep { 0xFF5B1064 };
const juce::Colour halo { 0xFFED88F9 };
const juce::Colour ink { 0xFF2B2C2F };   // the logo's letters

constexpr float pi = juce::MathConstants<float>::pi;

//==============================================================================
// Tileable value noise: a lattice whose cell count divides the tile, wrapped at its edge.
class TileNoise
{
public:
    // Fills a cells × cells lattice with values in −1..1 from the caller's Random, so the order in
    // which lattices are built decides which numbers each one takes.
    TileNoise (int cellsIn, juce::Random& random) : cells (cellsIn)
    {
        for (int i = 0; i < cells * cells; ++i)
            lattice.add (random.nextFloat() * 2.0f - 1.0f);
    }

    // Bilinear blend of the four surrounding lattice values with smoothstep weights, so the result
    // stays in −1..1. Example: u = 2.25 gives x0 = 2 and t = 0.25, smoothed to 0.25² × 2.5 ≈
    // 0.156.
    float at (float u, float v) const   // u, v in cells
    {
        const int x0 = static_cast<int> (std::floor (u)), y0 = static_cast<int> (std::floor (v));
        const float fx = smooth (u - static_cast<float> (x0)), fy = smooth (v - static_cast<float> (y0));
        const float top = juce::jmap (fx, value (x0, y0), value (x0 + 1, y0));
        const float bottom = juce::jmap (fx, value (x0, y0 + 1), value (x0 + 1, y0 + 1));
        return juce::jmap (fy, top, bottom);
    }

private:
    static float smooth (float t) { return t * t * (3.0f - 2.0f * t); }
    // Folds any index into 0..cells−1, negatives included: with 5 cells, x = −1 maps to 4 and x =
    // 5 to 0. This wrap makes at (cells, v) equal at (0, v), so the noise tiles.
    float value (int x, int y) const { return lattice[((y % cells + cells) % cells) * cells + (x % cells + cells) % cells]; }

    int cells;
    juce::Array<float> lattice;
};

/** Fills a shape with a vertical two-colour gradient. */
void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom)
{
    const auto b = shape.getBounds();
    g.setGradientFill (juce::ColourGradient::vertical (top, b.getY(), bottom, b.getBottom()));
    g.fillPath (shape);
}

/** A light line along the upper edge of a shape and a dark one along its lower edge: a soft bevel. */
void bevel (juce::Graphics& g, const juce::Path& shape, float light, float dark, float thickness)
{
    const auto b = shape.getBounds();
    juce::ColourGradient edge (juce::Colours::white.withAlpha (light), b.getCentreX(), b.getY(),
                               juce::Colours::black.withAlpha (dark), b.getCentreX(), b.getBottom(), false);
    // A transparent stop halfway makes the white fade out by the centre line and the black fade in
    // below it, leaving the sides nearly untouched.
    edge.addColour (0.5, juce::Colours::transparentWhite);
    g.setGradientFill (edge);
    juce::Path inner;
    // The stroke straddles the outline and the clip keeps only its inner half, so the visible
    // bevel is thickness / 2 wide, e.g. 5 px of the bezel's 10.
    juce::PathStrokeType (thickness).createStrokedPath (inner, shape);
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape, {});
    g.fillPath (inner);
}

/** A shadow that falls only outside the shape, so a translucent body above it stays clean. */
void shadowOutside (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area,
                    juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::Graphics::ScopedSaveState state (g);
    // The clip is the area minus the shape, so no shadow is painted under the shape; shadow
    // spreading beyond the area is cut off as well.
    g.reduceClipRegion (outside (shape, area), {});
    softShadow (g, shape, colour, radius, offset);
}

juce::Path scallopedDisc (juce::Point<float> centre, float radius, int scallops, float depth)
{
    juce::Path p;
    constexpr int steps = 720;
    for (int i = 0; i <= steps; ++i)
    {
        const float a = 2.0f * pi * static_cast<float> (i) / steps;
        // The radius dips by depth × (1 − cos(n·a)) / 2, swinging between radius and radius −
        // depth scallops times round; the knob's 66 and 2.5 give 24 dips down to 63.5. Angles
        // start at the top and run clockwise.
        const float r = radius - depth * 0.5f * (1.0f - std::cos (a * static_cast<float> (scallops)));
        const juce::Point<float> point (centre.x + r * std::sin (a), centre.y - r * std::cos (a));
        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    p.closeSubPath();
    return p;
}

/** The power symbol: an open ring with a bar through its gap. */
juce::Path powerSymbol (juce::Point<float> centre, float radius, float thickness)
{
    juce::Path arc;
    // Arc angles count from 12 o'clock, so 0.7..2π−0.7 leaves a 1.4 radian gap at the top; the bar
    // runs from 1.22 radius above the centre to 0.18 above it, through that gap.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.7f, 2.0f * pi - 0.7f, true);
    arc.startNewSubPath (centre.x, centre.y - radius * 1.22f);
    arc.lineTo (centre.x, centre.y - radius * 0.18f);

    juce::Path stroked;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, arc);
    return stroked;
}

/** A talking mouth: a lens with sound bars standing in it. */
juce::Path mouthMark (juce::Point<float> centre, float halfWidth, float halfHeight)
{
    juce::Path lens;
    lens.startNewSubPath (centre.x - halfWidth, centre.y);
    // A quadratic curve's midpoint lies halfway to its control point, so a control at 2 ×
    // halfHeight puts each lip halfHeight from the centre line.
    lens.quadraticTo (centre.x, centre.y - halfHeight * 2.0f, centre.x + halfWidth, centre.y);
    lens.quadraticTo (centre.x, centre.y + halfHeight * 2.0f, centre.x - halfWidth, centre.y);
    lens.closeSubPath();
    return lens;
}
} // namespace

//==============================================================================
juce::Image panelTexture()
{
    constexpr int size = 200;
    // Fixed seed: lattices, streaks and per-pixel grain draw from this one generator in that
    // order, so changing any of them shifts every later value.
    juce::Random random (0x5eed);
    const TileNoise coarse (5, random), medium (20, random), fine (50, random);

    // Brushed streaks: one random offset per row, and rows repeat with the tile.
    juce::Array<float> streak;
    for (int y = 0; y < size; ++y)
        streak.add (random.nextFloat() * 2.0f - 1.0f);

    auto image = juce::Image (juce::Image::RGB, size, size, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float u = static_cast<float> (x) / size, v = static_cast<float> (y) / size;
            const float grain = random.nextFloat() * 2.0f - 1.0f;
            // Each lattice is sampled across exactly its cell count (5, 20, 50), so it wraps at
            // the tile edge. The weights add to 22, so level stays within 22..66.
            const float level = 44.0f + 5.0f * coarse.at (u * 5.0f, v * 5.0f) + 4.0f * medium.at (u * 20.0f, v * 20.0f)
                              + 3.0f * fine.at (u * 50.0f, v * 50.0f) + 3.0f * streak[y] + 7.0f * grain;
            pixels.setPixelColour (x, y, grey (juce::roundToInt (level)));
        }
    }

    return image;
}

juce::Image logo (juce::Typeface::Ptr letters)
{
    auto image = canvas (4000, 850);
    juce::Graphics g (image);
    // Shapes are stroked white at twice this width, then filled, so the fill covers the stroke's
    // inner half and leaves a 30 px white outline.
    const float outline = 30.0f;

    // Emblem: a dark disc ringed in white, a talking mouth inside.
    const juce::Point<float> centre (380.0f, 425.0f);
    const float radius = 285.0f;
    const auto emblem = disc (centre, radius);
    g.setColour (juce::Colours::white);
    g.strokePath (emblem, juce::PathStrokeType (outline * 2.0f));
    g.setColour (ink);
    g.fillPath (emblem);

    const auto mouth = mouthMark (centre, radius * 0.68f, radius * 0.36f);
    g.setColour (juce::Colours::white);
    g.fillPath (mouth);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (mouth, {});
        g.setColour (ink);
        const float heights[] = { 0.25f, 0.55f, 0.95f, 0.7f, 1.0f, 0.6f, 0.3f };
        // With radius 285, bars are about 21.4 px wide on a 42.75 px pitch; i − 3 centres the
        // seven on the emblem, from −128.25 to +128.25 px.
        const float barWidth = radius * 0.075f, step = radius * 0.15f;
        for (int i = 0; i < 7; ++i)
        {
            const float x = centre.x + (static_cast<float> (i) - 3.0f) * step;
            const float h = radius * 0.5f * heights[i];
            g.fillRoundedRectangle (x - barWidth * 0.5f, centre.y - h * 0.5f, barWidth, h, barWidth * 0.5f);
        }
    }

    // Word mark, fitted to the space right of the emblem.
    juce::Font font (letters);
    font.setHeight (500.0f);
    font.setExtraKerningFactor (0.03f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Murmelio", 0.0f, 0.0f);
    juce::Path word;
    glyphs.createPath (word);

    // The box runs from x = 380 + 285 + 150 = 815 to 4000 − 70 − 30 = 3900 and y = 170..670; the
    // right margin leaves room for the outline.
    const auto box = juce::Rectangle<float> (centre.x + radius + 150.0f, 170.0f, 0.0f, 500.0f)
                         .withRight (4000.0f - 70.0f - outline);
    word.applyTransform (word.getTransformToScaleToFit (box, true, juce::Justification::centredLeft));

    g.setColour (juce::Colours::white);
    g.strokePath (word, juce::PathStrokeType (outline * 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (ink);
    g.fillPath (word);
    return image;
}

juce::Image switchSymbol (bool on)
{
    auto image = canvas (100, 100);
    juce::Graphics g (image);
    // Centred 3 px low: with the 4.25 px half-stroke the symbol spans about 15.8 (bar top) to 84.3
    // (ring bottom), centred near 50.
    const auto symbol = powerSymbol ({ 50.0f, 53.0f }, 27.0f, 8.5f);

    if (on)
    {
        softShadow (g, symbol, accent, 14);
        fillVertical (g, symbol, accent.brighter (0.25f), accent.darker (0.2f));
    }
    else
    {
        softShadow (g, symbol, juce::Colours::black.withAlpha (0.8f), 6, { 0, 2 });
        fillVertical (g, symbol, grey (0xA4), grey (0x80));
    }
    return image;
}

juce::Image displayBezel()
{
    constexpr float size = 1000.0f;
    auto image = canvas (1000, 1000);
    juce::Graphics g (image);
    const juce::Point<float> centre (500.0f, 500.0f);
    const auto area = image.getBounds().toFloat();

    const auto outer = disc (centre, 468.0f);
    shadowOutside (g, outer, area, juce::Colours::black.withAlpha (0.9f), 44, { 0, 14 });

    // The violet ring: a lit metal sheen, light from the top left.
    juce::ColourGradient ring (accent.brighter (0.3f), size * 0.2f, size * 0.1f, deep.darker (0.3f), size * 0.8f, size * 0.95f, false);
    ring.addColour (0.45, juce::Colour (0xFFA246AE));
    ring.addColour (0.7, juce::Colour (0xFF7B2586));
    g.setGradientFill (ring);
    g.fillPath (outer);
    bevel (g, outer, 0.45f, 0.5f, 10.0f);

    // A groove, then the dark screen.
    const auto groove = disc (centre, 424.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (groove, juce::PathStrokeType (10.0f));
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // A faint light ring 4 px lower at radius 429, the groove's outer edge, so it shows below the
    // groove at the bottom and hides inside it at the top.
    g.strokePath (disc (centre.translated (0.0f, 4.0f), 429.0f), juce::PathStrokeType (2.0f));

    const auto screen = disc (centre, 418.0f);
    juce::ColourGradient dark (juce::Colour (0xFF231D27), centre.x, centre.y - 120.0f, juce::Colour (0xFF09080B), centre.x, centre.y + 418.0f, true);
    g.setGradientFill (dark);
    g.fillPath (screen);

    // Inner shadow under the groove and a faint glass reflection.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (screen, {});
        // Inner shadow: the shadow of everything outside the screen, clipped to the screen, so
        // darkness spreads inward from the rim, deepest at the top from the 12 px offset. The 50
        // px expansion keeps the rectangle's border far away.
        softShadow (g, outside (screen, area.expanded (50.0f)), juce::Colours::black, 40, { 0, 12 });
        juce::Path glass;
        // An arc from −1.1 to 1.1 radians around 12 o'clock: a highlight across the upper screen
        // at radius 370.
        glass.addCentredArc (centre.x, centre.y, 370.0f, 370.0f, 0.0f, -1.1f, 1.1f, true);
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.strokePath (glass, juce::PathStrokeType (24.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    return image;
}

juce::Image knob()
{
    auto image = canvas (300, 300);
    const juce::Point<float> centre (150.0f, 150.0f);
    const auto cap = scallopedDisc (centre, 66.0f, 24, 2.5f);
    {
        // This context lives in its own block, so it is gone before the final one is made on the
        // same image.
        juce::Graphics g (image);
        shadowOutside (g, cap, image.getBounds().toFloat(), juce::Colours::black.withAlpha (0.9f), 26, { 0, 12 });
    }

    // The body is drawn opaque on a layer of its own and laid on at alpha 204.
    auto body = canvas (300, 300);
    {
        juce::Graphics g (body);
        g.setGradientFill (juce::ColourGradient (grey (0x2E), centre.x, centre.y, grey (0x49), centre.x + 66.0f, centre.y, true));
        g.fillPath (cap);
        bevel (g, cap, 0.28f, 0.5f, 5.0f);
        const auto face = disc (centre, 50.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (face, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.strokePath (disc (centre.translated (0.0f, 1.5f), 51.0f), juce::PathStrokeType (1.5f));
    }

    juce::Graphics g (image);
    // The finished layer is laid on once at 0.8, letting the shadow show through while the strokes
    // inside keep their own blending.
    g.setOpacity (204.0f / 255.0f);
    g.drawImageAt (body, 0, 0);
    return image;
}

juce::Image knobHalo()
{
    auto image = canvas (300, 300);
    juce::Graphics g (image);
    const juce::Point<float> centre (150.0f, 150.0f);

    juce::Path ring;
    ring.addPath (disc (centre, 78.0f));
    ring.addPath (disc (centre, 70.0f));
    // Even-odd winding between radii 78 and 70 leaves an 8 px wide annulus.
    ring.setUsingNonZeroWinding (false);

    juce::Path faint;
    juce::PathStrokeType (3.0f).createStrokedPath (faint, disc (centre, 114.0f));

    softShadow (g, faint, halo.withAlpha (0.35f), 12);
    g.setColour (halo.withAlpha (0.3f));
    g.fillPath (faint);

    softShadow (g, ring, halo, 16);
    g.setColour (halo);
    g.fillPath (ring);
    return image;
}

juce::Image sliderThumb()
{
    auto image = canvas (200, 200);
    juce::Graphics g (image);
    const juce::Point<float> centre (100.0f, 100.0f);
    const auto rim = disc (centre, 70.0f);

    softShadow (g, rim, juce::Colours::black.withAlpha (0.85f), 20, { 0, 8 });
    fillVertical (g, rim, grey (0xD8), grey (0x9C));
    bevel (g, rim, 0.5f, 0.3f, 4.0f);

    const auto face = disc (centre, 56.0f);
    g.setGradientFill (juce::ColourGradient (grey (0x36), centre.x, centre.y, grey (0x2A), centre.x, centre.y + 56.0f, true));
    g.fillPath (face);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.strokePath (face, juce::PathStrokeType (2.0f));
    return image;
}

juce::Image plate (int width, int height, bool sliced, bool on)
{
    auto image = canvas (width, height);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();

    // The shapes leave the margins the hover veil expects: a 2:1 pill 0.9 wide and
    // 0.7 high, a disc 0.8 across.
    const auto shape = width == height ? disc (area.getCentre(), area.getWidth() * 0.4f)
                                       : pill (area.reduced (area.getWidth() * 0.05f, area.getHeight() * 0.15f));
    // Sizes follow the height: a 400 × 200 plate gets a 360 × 140 pill, a 200 × 200 one a disc of
    // radius 80, and both get a 24 px glow, 7 px rim stroke and an 18 px shadow dropped 7 px.
    const float side = static_cast<float> (height);

    if (on)
    {
        softShadow (g, shape, accent.withAlpha (0.95f), juce::roundToInt (side * 0.12f));
        if (sliced)
            fillVertical (g, shape, juce::Colour (0xFF6A2D70), juce::Colour (0xFF4B1C50));   // deep violet, 0x5A245F in the middle
        else
            fillVertical (g, shape, juce::Colour (0xFF323434), juce::Colour (0xFF282A2A));   // 0x2D2F2F in the middle

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape, {});
        // An inner glow: the accent shadow of everything outside the shape, clipped to its inside,
        // with the border pushed side px away.
        softShadow (g, outside (shape, area.expanded (side)), accent.withAlpha (0.7f), juce::roundToInt (side * 0.08f));
        g.setColour (accent);
        // The clip halves this stroke too, so 3.5 px of rim shows on a 200 px high plate.
        g.strokePath (shape, juce::PathStrokeType (side * 0.035f));
    }
    else
    {
        softShadow (g, shape, juce::Colours::black.withAlpha (0.95f), juce::roundToInt (side * 0.09f), { 0, juce::roundToInt (side * 0.035f) });
        if (sliced)
            fillVertical (g, shape, juce::Colour (0xFFC878D1), juce::Colour (0xFFB258BB));   // light violet, 0xBD68C6 in the middle
        else
            fillVertical (g, shape, juce::Colour (0xFF434545), juce::Colour (0xFF373939));   // 0x3D3F3F in the middle
        bevel (g, shape, 0.22f, 0.45f, side * 0.025f);
    }
    return image;
}

} // namespace murmelio::art
