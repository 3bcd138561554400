/*
 * Draws the editor's popup menus for Look, plus a combo box in the window's colours.
 * drawPopupMenuItem handles each ordinary entry in order: a separator line or a short top divider,
 * then an accent fill when the caller passes selectedItemMarker as the text colour, then the
 * highlight fill, then a submenu arrow, the centred text and any shortcut text. Section headers
 * use the bold menu font in the header colour, and the background is a rounded rectangle in the
 * look's menu background colour.
 */
#include "editor/look/Look.h"

#include "editor/look/Palette.h"

namespace murmelio
{

namespace
{
constexpr float menuCornerSize = 6.0f;
constexpr juce::uint8 selectionFillAlpha = 0x47;
constexpr float inactiveOpacity = 0.3f;

float limitedFontHeight (float height)
{
    // The clamp keeps a usable font height: an item 0 px high asks for 0 and gets 0.1.
    return juce::jlimit (0.1f, 10000.0f, height);
}
} // namespace

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The look's own colour, not a component's: translucent where the desktop allows it.
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), menuCornerSize);
}

void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                              bool isSeparator, bool isActive, bool isHighlighted, bool /*isTicked*/, bool hasSubMenu,
                              const juce::String& text, const juce::String& shortcutKeyText,
                              const juce::Drawable* /*icon*/, const juce::Colour* textColour)
{
    const int w = area.getWidth(), h = area.getHeight();
    const auto wf = static_cast<float> (w), hf = static_cast<float> (h);

    if (isSeparator)
    {
        g.setColour (menuSeparatorColour);
        g.drawLine (0.0f, hf, wf, hf);   // along the item's bottom edge
        return;
    }

    // A short divider on the top edge sets the items apart without boxing them in.
    g.setColour (menuDividerColour);
    // The divider covers the middle fifth of the width: for w = 200 it runs from x 80 to x 120.
    g.drawLine (static_cast<float> (0.4 * w), 0.0f, static_cast<float> (0.6 * w), 0.0f);

    // A negative width or height becomes zero, so the fills and the text get a rectangle that is
    // never inverted.
    auto r = area.withSize (juce::jmax (0, w), juce::jmax (0, h));

    // Selection is marked by the entry's text colour, which is never drawn itself.
    auto colour = findColour (juce::PopupMenu::textColourId);
    // The colour must match exactly. A matched marker keeps the default text colour, so the text
    // shows in the ordinary colour over the accent fill.
    if (textColour != nullptr && *textColour == selectedItemMarker)
    {
        g.setColour (accentColour.withAlpha (selectionFillAlpha));
        g.fillRect (r);
    }
    else if (textColour != nullptr)
    {
        colour = *textColour;
    }

    // The highlight is painted after the selection fill, so a highlighted current choice shows
    // only the highlight and the highlighted text colour.
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);
    if (! isActive)
        g.setOpacity (inactiveOpacity);   // text and arrow only; the fills above stay at full strength

    auto font = getPopupMenuFont();
    // The text takes 64% of the item height: a 30 px item gets 19.2 px text.
    font.setHeight (limitedFontHeight (0.64f * hf));
    font.setBold (false);
    g.setFont (font);

    if (hasSubMenu)
    {
        // The arrow is sized from the unresized menu font, not from the item font set above.
        const float s = 0.6f * getPopupMenuFont().getAscent();
        const int d = juce::jmin (r.getWidth(), static_cast<int> (s));
        // Cutting the arrow's strip off r keeps the centred text out of the arrow.
        r.removeFromRight (d);

        const auto left = static_cast<float> (area.getX() + w - d);
        // Integer halving: an item 31 px high puts the arrow's centre 15 px down.
        const auto centreY = static_cast<float> (area.getY() + h / 2);
        juce::Path arrow;
        arrow.addTriangle (left, centreY - s / 2.0f, left, centreY + s / 2.0f, left + 0.6f * s, centreY);
        g.fillPath (arrow);
    }

    g.drawFittedText (text, r, juce::Justification::centred, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // Shortcut text is three quarters of the item font height and slightly condensed.
        shortcutFont.setHeight (limitedFontHeight (font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centred, true);
    }
}

void Look::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);
}

// The window has no combo box; this keeps one in the window's colours should it get one.
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                         int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&)
{
    // The box sits 2 px inside each edge, and its corner radius is 40% of the height.
    const juce::Rectangle<float> box (2.0f, 2.0f, static_cast<float> (width - 4), static_cast<float> (height - 4));
    const float corner = 0.4f * static_cast<float> (height);
    const auto wf = static_cast<float> (width), hf = static_cast<float> (height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF494A4A), 0.48f * wf, 0.0f,
                                             juce::Colour (0xFF323333), 0.51f * wf, hf, false));
    g.fillRoundedRectangle (box, corner);
    g.setColour (juce::Colour (0xFF282929));
    g.drawRoundedRectangle (box, corner, 2.0f);

    g.setColour (juce::Colour (0xFFFAFBFB));
    // The glyph height equals the button width, so the ":" mark grows with the button.
    g.setFont (static_cast<float> (buttonW));
    g.drawText (":", buttonX, buttonY, buttonW, buttonH, juce::Justification::left);
}

} // namespace murmelio
