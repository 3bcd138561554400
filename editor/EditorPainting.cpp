#include "editor/MurmelioProcessorEditor.h"

#include "editor/look/Palette.h"

#include "MurmelioAssets.h"

namespace murmelio
{

namespace
{
constexpr float panelCorner = 25.0f;

const juce::Colour clipColour { 0xFFEE3A68 };
const juce::Colour hotColour { 0xFFFA9660 };
const juce::Colour levelColour { 0xFF70D6A0 };
const juce::Colour lightBezelColour { 0xFF191A1A };

/** The drawn panel exceeds the knob area by 3 insets at the sides, 2 at the top and 1 at the bottom. */
juce::Rectangle<float> drawnPanel (juce::Rectangle<int> knobArea, int inset)
{
    return juce::Rectangle<int> (knobArea.getX() - 3 * inset, knobArea.getY() - 2 * inset,
                                 knobArea.getWidth() + 6 * inset, knobArea.getHeight() + 3 * inset).toFloat();
}

/** One level light: a dark bezel, a lit body and, once bright enough, a glow around it. */
void paintLight (juce::Graphics& g, juce::Rectangle<int> area, float level, bool clip, bool showsMidiFlash)
{
    auto colour = clip ? clipColour : (level > 0.75f ? hotColour : levelColour);
    if (showsMidiFlash)
        colour = accentColour;

    const float alpha = clip ? 1.0f : juce::jlimit (0.15f, 1.0f, level * 1.3f);
    const auto bounds = area.toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float cx = x + w * 0.5f;

    g.setColour (lightBezelColour);
    g.fillEllipse (x - 2.0f, y - 2.0f, w + 4.0f, h + 4.0f);

    const auto lit = colour.withAlpha (alpha);
    g.setGradientFill (juce::ColourGradient (lit.brighter (0.5f), cx, y + h * 0.3f, lit.darker (0.6f), cx, y + h, true));
    g.fillEllipse (bounds);

    if (alpha > 0.3f)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (alpha * 0.35f), cx, y + h * 0.5f,
                                                 colour.withAlpha (0.0f), cx, y + h * 0.5f + w * 1.5f, true));
        g.fillEllipse (x - w, y - w, w * 3.0f, h + w * 2.0f);
    }
}
} // namespace

void MurmelioProcessorEditor::paintBackground (juce::Graphics& g)
{
    // Decoded once for the whole module, by the first window that paints.
    static const juce::Image centreImage =
        juce::ImageCache::getFromMemory (MurmelioAssets::displaybezel_png, MurmelioAssets::displaybezel_pngSize);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setGradientFill (backgroundGradient);
    g.fillAll();

    const auto panel = drawnPanel (panelBounds, panelInset);
    g.setGradientFill (panelGradient);
    g.fillRoundedRectangle (panel, panelCorner);

    const auto inner = juce::Rectangle<float> (panel.getX() + 3.0f, panel.getY() + 3.0f, panel.getWidth() - 3.0f, panel.getHeight() - 3.0f);
    g.setTiledImageFill (backgroundTexture, 0, 0, 0.5f);
    g.fillRoundedRectangle (inner, panelCorner);
    g.setColour (juce::Colour (0xFF282929));
    g.drawRoundedRectangle (inner, panelCorner, 3.0f);
    g.setColour (juce::Colour (0xFF191A1A));
    g.drawRoundedRectangle (panel.getX() + 1.0f, panel.getY() + 1.0f, panel.getWidth(), panel.getHeight(), panelCorner, 2.0f);

    // The bezel around the display, about 1.2 times its width.
    const auto box = screenBox.getBounds().toFloat();
    const float side = box.getWidth() * 1.046f / 0.87f;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (centreImage, { box.getX() + box.getWidth() * 0.5f - side * 0.5f, box.getY() + box.getHeight() * 0.5f - side * 0.5f, side, side },
                 juce::RectanglePlacement::stretchToFit);
}

void MurmelioProcessorEditor::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Rendered at the screen's pixel scale, so the copy is pixel for pixel.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! backgroundCache.isValid() || pixelScale != backgroundCacheScale)
    {
        backgroundCacheScale = pixelScale;
        backgroundCache = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt (static_cast<float> (getWidth()) * pixelScale)),
                                       juce::jmax (1, juce::roundToInt (static_cast<float> (getHeight()) * pixelScale)), false);
        juce::Graphics layers (backgroundCache);
        layers.addTransform (juce::AffineTransform::scale (static_cast<float> (backgroundCache.getWidth()) / static_cast<float> (getWidth()),
                                                           static_cast<float> (backgroundCache.getHeight()) / static_cast<float> (getHeight())));
        paintBackground (layers);
    }
    g.drawImage (backgroundCache, getLocalBounds().toFloat());

    const auto panel = drawnPanel (panelBounds, panelInset);
    paintLight (g, inputLedBounds, inputLevel, inputClip, false);
    // The source light shows the MIDI flash while the flash is what set its level.
    paintLight (g, sourceLedBounds, sourceLevel, sourceClip, midiFlash > 0.0f && sourceLevel == midiFlash);

    // The logo's opaque part is as high as 0.732 switches, left on the panel's edge, centred on the menu button.
    if (logo.isValid())
    {
        const float logoHeight = static_cast<float> (onButton.getHeight()) * 0.732f;
        const float scale = logoHeight / static_cast<float> (logoOpaqueBounds.getHeight());
        const float tx = panel.getX() - static_cast<float> (logoOpaqueBounds.getX()) * scale;
        const float ty = (static_cast<float> (menuButton.getHeight()) * 0.5f + static_cast<float> (menuButton.getY()))
                       - logoHeight * 0.5f - static_cast<float> (logoOpaqueBounds.getY()) * scale;
        g.drawImageTransformed (logo, juce::AffineTransform::scale (scale).translated (tx, ty));
    }
}

} // namespace murmelio
