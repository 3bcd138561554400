#include "editor/look/Look.h"

#include "editor/look/Hover.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace murmelio
{

namespace
{
/** False for a button coloured exactly transparent black, which asks the look to draw nothing
    behind its text; otherwise the context is set to draw the plate pictures smoothly. */
bool readyForPlate (juce::Graphics& g, const juce::Button& button)
{
    if (button.findColour (juce::TextButton::buttonColourId).getARGB() == 0)
        return false;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    return true;
}

/** The whole picture stretched over the button; a picture that did not decode draws nothing. */
void drawWhole (juce::Graphics& g, const juce::Image& picture, int w, int h)
{
    g.drawImage (picture, juce::Rectangle<int> (w, h).toFloat(), juce::RectanglePlacement::stretchToFit);
}

/** Part of a picture scaled into an area. */
void drawPiece (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> source, juce::Rectangle<float> target)
{
    source = source.getIntersection (picture.getBounds());
    if (source.isEmpty() || target.isEmpty())
        return;

    g.drawImageTransformed (picture.getClippedImage (source),
                            juce::AffineTransform::scale (target.getWidth() / static_cast<float> (source.getWidth()),
                                                          target.getHeight() / static_cast<float> (source.getHeight()))
                                .translated (target.getX(), target.getY()));
}

/** A long button: the end caps at full size, the middle of the picture stretched between them. */
void drawWithFullCaps (juce::Graphics& g, const juce::Image& picture, int w, int h)
{
    const int W = picture.getWidth(), H = picture.getHeight();
    drawPiece (g, picture, { 0, 0, H, H }, juce::Rectangle<int> (0, 0, h, h).toFloat());
    drawPiece (g, picture, { W - H, 0, H, H }, juce::Rectangle<int> (w - h, 0, h, h).toFloat());
    drawPiece (g, picture, { H, 0, H / 2, H }, juce::Rectangle<int> (h, 0, w - 2 * h, h).toFloat());
}

/** A button between square and 2:1: only the outer halves of the caps, so they do not overlap. */
void drawWithHalfCaps (juce::Graphics& g, const juce::Image& picture, int w, int h)
{
    if (! picture.isValid())
        return;

    const int W = picture.getWidth(), H = picture.getHeight();
    drawPiece (g, picture, { 0, 0, H / 2, H }, juce::Rectangle<int> (0, 0, h / 2, h).toFloat());

    const int from = static_cast<int> (std::floor (W - H / 2.0));
    const double scale = static_cast<double> (h) / H;
    drawPiece (g, picture, { from, 0, W - from, H },
               { static_cast<float> (static_cast<int> (w - h / 2.0)), 0.0f,
                 static_cast<float> ((W - from) * scale), static_cast<float> (H * scale) });

    drawPiece (g, picture, { H / 2, 0, static_cast<int> (0.6 * H), H }, juce::Rectangle<int> (h / 2, 0, w - h, h).toFloat());
}

/** The light veil over a button under the mouse: a circle on a square button, a pill on the others. */
void drawHoverVeil (juce::Graphics& g, const juce::Component& button)
{
    if (! isHovered (button))
        return;

    const int wi = button.getWidth(), hi = button.getHeight();
    const double w = wi, h = hi;
    juce::Rectangle<double> veil;
    if (wi == hi)
        veil = { 0.1 * w, 0.1 * h, 0.8 * w, 0.8 * h };
    else if (wi < 2 * hi + 3)
        veil = { 0.05 * w, 0.15 * h, 0.9 * w, 0.7 * h };
    else
        veil = { 0.03 * w, 0.15 * h, 0.94 * w, 0.7 * h };

    g.setColour (hoverVeilColour);
    g.fillRoundedRectangle (veil.toFloat(), static_cast<float> (0.5 * h));
}
} // namespace

// The framework's highlighted and down flags are not read: the look has no pressed state,
// and the veil follows the button's own mouse state.
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    if (! readyForPlate (g, button))
        return;

    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    if (w == h)
        drawWhole (g, on ? squarePlateOn : squarePlateOff, w, h);
    else if (w > 2 * h - 2 && w < 2 * h + 2)
        drawWhole (g, on ? widePlateOn : widePlateOff, w, h);
    else if (w >= 2 * h + 2)
        drawWithFullCaps (g, on ? slicedPlateOn : slicedPlateOff, w, h);
    else if (w > h)
        drawWithHalfCaps (g, on ? slicedPlateOn : slicedPlateOff, w, h);
    // A button taller than wide has no plate, only the veil.

    drawHoverVeil (g, button);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    g.setFont (juce::Font (static_cast<float> (h) * 0.3f));

    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                    : juce::TextButton::textColourOffId);
    const float alphaFactor = button.isEnabled() ? 1.0f : 0.5f;
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (juce::jmin (255l, std::lround (colour.getAlpha() * alphaFactor)))));

    // Sides joined to a neighbour keep half the indent. Below 5 pixels high there is no indent at all.
    const int l = static_cast<int> (std::lround (static_cast<float> (h) * 0.1f));
    const int u = juce::jmin (w, h) / 2;
    const auto indent = [l, u] (bool connected)
    {
        const int divisor = connected ? l * 2 : l;
        return divisor > 0 ? u / divisor : 0;
    };
    const int left = indent (button.isConnectedOnLeft());
    const int right = indent (button.isConnectedOnRight());
    const int textWidth = w - left - right;

    // One pixel lower than a symmetric inset: captions in capitals have no descenders, so a
    // centred line would look high.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), left, l + 1, textWidth, h - 2 * l, juce::Justification::centred, 2, 0.5f);
}

void Look::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                            const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    if (! readyForPlate (g, button))
        return;

    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    drawWhole (g, w == h ? (on ? squarePlateOn : squarePlateOff) : (on ? widePlateOn : widePlateOff), w, h);

    if (image != nullptr && image->isValid())
    {
        // The image's area shrunk to 40 % about the origin, then moved into the plate's middle.
        const auto toPlate = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                 .getTransformToFit (image->getBounds().toFloat(),
                                                     juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat())
                                 .scaled (0.4f)
                                 .translated (0.3f * static_cast<float> (w), 0.3f * static_cast<float> (h));

        if (overlayColour.getAlpha() < 255)
        {
            g.setOpacity (imageOpacity * (button.isEnabled() ? 1.0f : 0.3f));
            g.drawImageTransformed (*image, toPlate);
        }
        if (overlayColour.getAlpha() > 0)
        {
            g.setColour (overlayColour);
            g.drawImageTransformed (*image, toPlate, true);
        }
    }

    drawHoverVeil (g, button);
}

// Every label shows the look's font, whatever its owner set: the window scales it with its width.
juce::Font Look::getLabelFont (juce::Label& label)
{
    label.setFont (juce::Font (fontHeight));
    return label.getFont();
}

} // namespace murmelio
