/*
 * Checks how the look draws popup menu items, separators, section headers, the menu background and
 * a combo box by calling its drawing methods directly on plain images. Items are described with
 * the Item builder and drawn by drawItem onto the menu's background colour. A margin pixel then
 * shows the fill, and the brightest pixel among the strokes shows the text colour. inkBounds finds
 * whatever differs from the background, locating text, dividers and the submenu arrow, and
 * sameImages compares two whole renderings.
 */
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "tests/editor/EditorProbe.h"
#include "tests/editor/Pixels.h"

#include <gtest/gtest.h>

#include <optional>

using namespace murmelio;

namespace
{
const juce::Colour background { 0xFF1A1A1A };   // the menu's background as it shows over black
const juce::Colour lightText { 0xFFD2D3D3 };
const juce::Colour nearWhite { 0xFFFAFBFB };
const juce::Colour violet { 0xFF89508E };

// The flags of one drawPopupMenuItem call. Each builder method sets one and returns the item so
// calls chain, as in Item().coloured (selectedItemMarker).underMouse().
struct Item
{
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    // Empty means no text colour is passed to the look.
    std::optional<juce::Colour> textColour;

    Item& asSeparator() { separator = true; return *this; }
    Item& inactive() { active = false; return *this; }
    Item& underMouse() { highlighted = true; return *this; }
    Item& withTick() { ticked = true; return *this; }
    Item& withSubMenu() { subMenu = true; return *this; }
    Item& coloured (juce::Colour colour) { textColour = colour; return *this; }
};

/** One item drawn by the look on the menu's background. */
juce::Image drawItem (Look& look, const Item& item, int width = 160, int height = 30)
{
    // Cleared, then filled with the background, so every expected colour is an opaque result over
    // it.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    // The caption is always MINOR with no shortcut text or icon; the text colour goes in as a
    // pointer into the item, or null when unset.
    look.drawPopupMenuItem (g, { 0, 0, width, height }, item.separator, item.active, item.highlighted, item.ticked,
                            item.subMenu, "MINOR", {}, nullptr,
                            item.textColour.has_value() ? &*item.textColour : nullptr);
    return image;
}

/** The brightest pixel inside an area: the core of the text's strokes. */
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts from black, so an area with nothing brighter returns black; on ties the first pixel
    // found is kept.
    juce::Colour best = juce::Colours::black;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);
    return best;
}

/** The box around the pixels that differ from `fill`. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
{
    // A pixel counts when isNear with tolerance 24 rejects it against the fill; if none does, the
    // result stays an empty rectangle.
    juce::Rectangle<int> box;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isNear (image.getPixelAt (x, y), fill, 24))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

// Walks every pixel within a's size and reads b at the same coordinates, stopping at the first
// difference.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// Fill behind the text and the text's colour, sampled in a margin and in the strokes.
TEST (LookMenu, MarkHighlightAndInactiveItemsShowInFillAndText)
{
    // A marked current choice is expected to show the accent at alpha 0x47 over the background.
    const auto accentFill = background.overlaidWith (accentColour.withAlpha (juce::uint8 (0x47)));
    struct Case { const char* what; Item item; juce::Colour fill, text; };
    const Case cases[] = {
        { "plain", Item(), background, lightText },
        { "current choice", Item().coloured (selectedItemMarker), accentFill, lightText },
        { "current choice under the mouse", Item().coloured (selectedItemMarker).underMouse(), violet, nearWhite },
        { "under the mouse", Item().underMouse(), violet, nearWhite },
        { "an ordinary text colour is kept", Item().coloured (juce::Colour (0xFF40C0FF)), background, juce::Colour (0xFF40C0FF) },
        { "an ordinary colour gives way under the mouse", Item().coloured (juce::Colour (0xFF40C0FF)).underMouse(), violet, nearWhite },
        { "inactive: text at 0.3", Item().inactive(), background, background.overlaidWith (lightText.withAlpha (0.3f)) },
        { "inactive current choice: the fill at full strength", Item().coloured (selectedItemMarker).inactive(),
          accentFill, accentFill.overlaidWith (lightText.withAlpha (0.3f)) },
    };

    Look look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = drawItem (look, c.item);
        // (4, 15) lies left of any text on the middle row, so it shows only the fill.
        const auto margin = image.getPixelAt (4, 15);
        expectNear (margin, c.fill, 2, "margin");
        // Strokes are searched in x 40 to 120 and y 4 to 26, with a tolerance of 6.
        const auto stroke = brightestIn (image, { 40, 4, 80, 22 });
        expectNear (stroke, c.text, 6, "text");
    }
}

TEST (LookMenu, ItemsHaveAShortDividerOnTopAndSeparatorsOnlyABottomLine)
{
    Look look;
    const auto item = drawItem (look, Item());
    const auto separator = drawItem (look, Item().asSeparator());
    // Both lines are expected at half their colour's alpha over the background.
    const auto divider = background.overlaidWith (menuDividerColour.withMultipliedAlpha (0.5f));   // half a pixel shows
    const auto bottomLine = background.overlaidWith (menuSeparatorColour.withMultipliedAlpha (0.5f));

    // The divider runs along the top edge between 40 % and 60 % of the width (64 to 96 of 160).
    expectNear (item.getPixelAt (80, 0), divider, 3, "divider's middle");
    // 66 lies just inside the left end at 64; 60 and 100 lie 4 pixels outside either end.
    expectNear (item.getPixelAt (66, 0), divider, 3, "divider's left end");
    expectNear (item.getPixelAt (60, 0), background, 1, "left of the divider");
    expectNear (item.getPixelAt (100, 0), background, 1, "right of the divider");
    expectNear (item.getPixelAt (80, 29), background, 1, "no bottom line on an item");

    // A separator: its bottom row, the whole width, and nothing else.
    for (const int x : { 0, 80, 159 })
    {
        // Left edge, middle and right edge of the bottom row.
        expectNear (separator.getPixelAt (x, 29), bottomLine, 3, "separator at x " + std::to_string (x));
    }
    // Every row above the bottom line must match the background.
    EXPECT_EQ (inkBounds (separator, { 0, 0, 160, 29 }, background), juce::Rectangle<int>()) << "no divider, no text";
}

TEST (LookMenu, TextIsCentredInTheItemsFontWithNoTickAndAnArrowForASubMenu)
{
    Look look;
    {
        // 0.64 of the item's height, plain.
        juce::Image image (juce::Image::ARGB, 160, 30, true);
        juce::Graphics g (image);
        // Only the font left on the context matters here: 0.64 x 30 = 19.2.
        look.drawPopupMenuItem (g, { 0, 0, 160, 30 }, false, true, false, false, false, "MINOR", {}, nullptr, nullptr);
        EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 19.2f);
        EXPECT_FALSE (g.getCurrentFont().isBold());
    }

    const auto plain = drawItem (look, Item());
    // Rows start at 1 to leave out the divider on row 0.
    const auto text = inkBounds (plain, { 0, 1, 160, 29 }, background);
    EXPECT_LE (std::abs (text.getCentreX() - 80), 2) << text.toString();
    EXPECT_LE (std::abs (text.getCentreY() - 15), 2) << text.toString();

    // Ticked and plain items must match pixel for pixel.
    EXPECT_TRUE (sameImages (drawItem (look, Item().withTick()), plain)) << "selection shows only through the marker colour";

    // The arrow: a right-pointing triangle at the right edge, the text centred in what is left.
    const auto withArrow = drawItem (look, Item().withSubMenu());
    // The arrow is sought in the last 20 columns; it must begin at x 149 or later and be centred
    // within a pixel of row 15.
    const auto arrow = inkBounds (withArrow, { 140, 1, 20, 29 }, background);
    ASSERT_FALSE (arrow.isEmpty());
    EXPECT_GE (arrow.getX(), 149);
    EXPECT_LE (std::abs (arrow.getCentreY() - 15), 1);
    EXPECT_GT (arrow.getHeight(), arrow.getWidth()) << "taller than wide, pointing right";
    const auto shiftedText = inkBounds (withArrow, { 0, 1, 140, 29 }, background);
    // The text moves left because it is centred in the width left beside the arrow.
    EXPECT_LT (shiftedText.getCentreX(), text.getCentreX());

    writePicture (plain, "menu-item-plain.png");
    writePicture (withArrow, "menu-item-arrow.png");
}

TEST (LookMenu, HeadersAreBoldAccentTextAndTheBackgroundIsARoundedTranslucentPanel)
{
    Look look;
    juce::Image header (juce::Image::ARGB, 160, 33, true);
    {
        juce::Graphics g (header);
        g.fillAll (background);
        look.drawPopupMenuSectionHeader (g, { 0, 0, 160, 33 }, "SCALE");
        // Read from the context after the call, as with the item's font.
        EXPECT_TRUE (g.getCurrentFont().isBold());
    }
    const auto ink = inkBounds (header, header.getBounds(), background);
    // With 33 rows, the middle is row 16.
    EXPECT_LE (std::abs (ink.getCentreX() - 80), 2) << ink.toString();
    EXPECT_LE (std::abs (ink.getCentreY() - 16), 2) << ink.toString();
    const auto stroke = brightestIn (header, ink);
    expectNear (stroke, accentColour, 8, "header text");
    writePicture (header, "menu-header.png");

    juce::Image panel (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (panel);
        look.drawPopupMenuBackground (g, 100, 60);
    }
    // The panel's middle must carry exactly the menu background's alpha, so the translucency is
    // kept as given.
    EXPECT_EQ (panel.getPixelAt (50, 30).getAlpha(), menuBackgroundColour.getAlpha());
    expectNear (panel.getPixelAt (50, 30), menuBackgroundColour, 1, "panel");
    // The opposite corners are fully transparent while the middle of the top edge is not: rounded
    // corners, straight edges.
    EXPECT_EQ (panel.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (panel.getPixelAt (99, 59).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (panel.getPixelAt (50, 0).getAlpha(), menuBackgroundColour.getAlpha()) << "straight edge";
}

// The window has no combo box; drawn all the same, one is a grey pill with a light ':'.
TEST (LookMenu, ComboBoxIsAGreyRoundedBox)
{
    Look look;
    juce::ComboBox box;
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        // A 120 x 30 box, not pressed, with the button area at x 90, 30 pixels square.
        look.drawComboBox (g, 120, 30, false, 90, 0, 30, 30, box);
    }
    const auto centre = image.getPixelAt (50, 15);
    // The red channel of the centre must fall between 0x32 and 0x49.
    EXPECT_GE (centre.getRed(), 0x32);
    EXPECT_LE (centre.getRed(), 0x49);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // Inside the button area the brightest pixel, from the ':' mark, must have red above 0xE0.
    EXPECT_GT (brightestIn (image, { 90, 0, 30, 30 }).getRed(), 0xE0) << "the ':'";
}
