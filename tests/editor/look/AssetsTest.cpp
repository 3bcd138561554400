/*
 * Checks the pictures and the typeface built into the plug-in. Each picture in the table must
 * start with the header bytes of its declared kind, decode to its declared size, and be opaque at
 * its chosen point. PNGs must also be fully transparent along every edge, and the JPEG texture
 * must wrap seamlessly from its last column to its first. Every decoded picture is drawn onto one
 * grey sheet and written out to be looked at. Further tests load the typeface from memory and
 * measure the logo's opaque area through an opened editor.
 */
#include "tests/editor/EditorProbe.h"

#include "MurmelioAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace murmelio;

namespace
{
// The kind decides the checks: a palette PNG needs colour type 3 and a tRNS chunk, a full-colour
// PNG needs type 6, and a JPEG only needs its start marker and is tested for a seamless wrap
// instead of a transparent border.
enum class Kind { palettePng, fullColourPng, jpeg };

struct Asset
{
    const char* name;
    const char* data;
    int size;
    Kind kind;
    int width, height;
    // This pixel, in the picture's full-size coordinates, must have an alpha above 150 once
    // decoded.
    juce::Point<int> opaquePoint;   // a pixel inside the shape
};

const Asset pictures[] = {
    { "panel texture", MurmelioAssets::paneltexture_jpg, MurmelioAssets::paneltexture_jpgSize, Kind::jpeg, 200, 200, { 100, 100 } },
    { "logo", MurmelioAssets::logo_png, MurmelioAssets::logo_pngSize, Kind::palettePng, 4000, 850, { 380, 200 } },
    { "switch off", MurmelioAssets::switchoff_png, MurmelioAssets::switchoff_pngSize, Kind::fullColourPng, 100, 100, { 77, 53 } },
    { "switch on", MurmelioAssets::switchon_png, MurmelioAssets::switchon_pngSize, Kind::fullColourPng, 100, 100, { 77, 53 } },
    { "display bezel", MurmelioAssets::displaybezel_png, MurmelioAssets::displaybezel_pngSize, Kind::fullColourPng, 1000, 1000, { 500, 500 } },
    { "knob", MurmelioAssets::knob_png, MurmelioAssets::knob_pngSize, Kind::palettePng, 300, 300, { 150, 150 } },
    { "knob halo", MurmelioAssets::knobhalo_png, MurmelioAssets::knobhalo_pngSize, Kind::fullColourPng, 300, 300, { 224, 150 } },
    { "slider thumb", MurmelioAssets::sliderthumb_png, MurmelioAssets::sliderthumb_pngSize, Kind::palettePng, 200, 200, { 100, 100 } },
    { "wide plate off", MurmelioAssets::platewideoff_png, MurmelioAssets::platewideoff_pngSize, Kind::palettePng, 400, 200, { 200, 100 } },
    { "wide plate on", MurmelioAssets::platewideon_png, MurmelioAssets::platewideon_pngSize, Kind::palettePng, 400, 200, { 200, 100 } },
    { "square plate off", MurmelioAssets::platesquareoff_png, MurmelioAssets::platesquareoff_pngSize, Kind::palettePng, 200, 200, { 100, 100 } },
    { "square plate on", MurmelioAssets::platesquareon_png, MurmelioAssets::platesquareon_pngSize, Kind::palettePng, 200, 200, { 100, 100 } },
    { "sliced plate off", MurmelioAssets::plateslicedoff_png, MurmelioAssets::plateslicedoff_pngSize, Kind::palettePng, 400, 200, { 200, 100 } },
    { "sliced plate on", MurmelioAssets::plateslicedon_png, MurmelioAssets::plateslicedon_pngSize, Kind::palettePng, 400, 200, { 200, 100 } },
};

const juce::uint8* bytes (const char* data) { return reinterpret_cast<const juce::uint8*> (data); }

// Looks for the type's four letters anywhere in the raw bytes, without walking the chunk list, so
// it shows only that the letters are present.
bool hasChunk (const char* data, int size, const std::string& type)
{
    return std::search (data, data + size, type.begin(), type.end()) != data + size;
}

// The largest alpha found along all four edges; 0 means every edge pixel is fully transparent.
int borderAlphaMax (const juce::Image& image)
{
    int most = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        most = juce::jmax (most, (int) image.getPixelAt (x, 0).getAlpha(), (int) image.getPixelAt (x, image.getHeight() - 1).getAlpha());
    for (int y = 0; y < image.getHeight(); ++y)
        most = juce::jmax (most, (int) image.getPixelAt (0, y).getAlpha(), (int) image.getPixelAt (image.getWidth() - 1, y).getAlpha());
    return most;
}

/** Mean brightness step between two columns of an image. */
float columnStep (const juce::Image& image, int a, int b)
{
    // Averages the absolute brightness difference over all rows. For example, columns differing by
    // 0.1 on every row give 0.1.
    float sum = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        sum += std::abs (image.getPixelAt (a, y).getBrightness() - image.getPixelAt (b, y).getBrightness());
    return sum / static_cast<float> (image.getHeight());
}
} // namespace

TEST (Assets, EachPictureHasItsFormatSizeAndTransparentSurround)
{
    // Every picture on the panel's grey, to be looked at.
    juce::Image sheet (juce::Image::RGB, 1640, 1180, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF5E6468));
    int x = 10, y = 10, rowHeight = 0;

    for (const auto& asset : pictures)
    {
        SCOPED_TRACE (asset.name);
        const auto* b = bytes (asset.data);
        if (asset.kind == Kind::jpeg)
        {
            EXPECT_TRUE (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) << "JPEG";
        }
        else
        {
            // Skips the first signature byte; the next three bytes spell PNG. The assertion ends
            // this asset's checks, because reading the colour type at byte 25 only makes sense for
            // a PNG.
            ASSERT_TRUE (juce::String (asset.data + 1, 3) == "PNG") << "PNG";
            // Byte 25 follows the 8-byte signature, the chunk's 4-byte length and 4-byte type, 4
            // bytes each of width and height, and the 1-byte bit depth.
            const int colourType = b[25];   // in the header chunk
            if (asset.kind == Kind::palettePng)
            {
                EXPECT_EQ (colourType, 3) << "palette";
                EXPECT_TRUE (hasChunk (asset.data, asset.size, "tRNS")) << "palette with transparency";
            }
            else
            {
                EXPECT_EQ (colourType, 6) << "RGBA";
            }
        }

        const auto image = juce::ImageFileFormat::loadFrom (asset.data, static_cast<size_t> (asset.size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), asset.width);
        EXPECT_EQ (image.getHeight(), asset.height);
        EXPECT_GT (image.getPixelAt (asset.opaquePoint.x, asset.opaquePoint.y).getAlpha(), 150) << "inside the shape";

        // The step from column 199 back to column 0 must stay below twice the step between columns
        // 99 and 100, an ordinary step inside the texture.
        if (asset.kind == Kind::jpeg)
        {
            // Seamless: the wrap from the last column to the first is no harder than any other step.
            EXPECT_LT (columnStep (image, asset.width - 1, 0), 2.0f * columnStep (image, 99, 100));
        }
        else
        {
            EXPECT_EQ (borderAlphaMax (image), 0) << "transparent around the shape";
        }

        // Pictures wider than 400 are shrunk to 400 on the sheet. The 4000 × 850 logo gets a scale
        // of 0.1 and is drawn at 400 × 85; a 200-wide plate keeps scale 1.
        const float scale = juce::jmin (1.0f, 400.0f / static_cast<float> (asset.width));
        const int w = juce::roundToInt (static_cast<float> (asset.width) * scale), h = juce::roundToInt (static_cast<float> (asset.height) * scale);
        // When a picture would run past the sheet's right edge, it starts a new row below the
        // tallest picture of the current row.
        if (x + w > sheet.getWidth()) { x = 10; y += rowHeight + 10; rowHeight = 0; }
        g.drawImage (image, { static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h) });
        x += w + 10;
        rowHeight = juce::jmax (rowHeight, h);
    }
    writePicture (sheet, "assets.png");
}

TEST (Assets, TypefaceIsTrueTypeLeagueSpartanMedium)
{
    const auto* b = bytes (MurmelioAssets::LeagueSpartanMedium_ttf);
    // The sfnt version 0x00010000 marks TrueType outlines rather than CFF.
    EXPECT_TRUE (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) << "TrueType outlines";

    // The face is built from the embedded bytes, so the name and style come from the font's own
    // tables.
    const auto face = juce::Typeface::createSystemTypefaceFor (MurmelioAssets::LeagueSpartanMedium_ttf,
                                                               static_cast<size_t> (MurmelioAssets::LeagueSpartanMedium_ttfSize));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "League Spartan");
    EXPECT_EQ (face->getStyle(), "Medium");
}

TEST (Assets, LogoIsTheWordMarkWithTransparentMargins)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    const auto bounds = editor.probe().logoOpaqueBounds();
    // The opaque part is a wide band well inside the picture: letters and emblem, no background.
    EXPECT_GT (bounds.getX(), 0);
    EXPECT_GT (bounds.getY(), 0);
    EXPECT_LT (bounds.getRight(), 4000);
    EXPECT_LT (bounds.getBottom(), 850);
    EXPECT_GT (bounds.getWidth(), 3 * 1000);
    // The band must be over 4.5 times as wide as it is high. For example, a band 3400 wide may be
    // at most about 755 high.
    EXPECT_GT (static_cast<float> (bounds.getWidth()) / static_cast<float> (bounds.getHeight()), 4.5f);
}
