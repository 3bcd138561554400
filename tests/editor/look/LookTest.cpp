/*
 * Checks the Look's typeface, its shared pictures, and how it is installed as the default look and
 * feel and then removed. Constructing a Look makes it the default, so a plain Font resolves to its
 * embedded face. That face also measures text differently from the framework's own face. Two Looks
 * share the same decoded pixel data. Editors closed in either order leave the built-in default in
 * place.
 */
#include "tests/editor/EditorProbe.h"
#include "tests/editor/look/LookProbe.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
// True while the process-wide default look and feel is some Look rather than the framework's
// built-in one.
bool defaultIsALook() { return dynamic_cast<Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; }
} // namespace

TEST (Look, EmbeddedFaceAnswersTheDefaultSansSerifFamily)
{
    Look look;
    EXPECT_EQ (look.fontHeight, 16.0f);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look);

    // This font names no typeface, so it goes through the Look that its constructor installed as
    // the default.
    const juce::Font font (20.0f);
    const auto embedded = look.getTypefaceForFont (font);
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (embedded->getName(), "League Spartan");
    EXPECT_EQ (juce::Font (20.0f).getTypefacePtr(), embedded) << "fonts resolve through the default look";

    // The framework's own face, as its built-in look would answer: the text measures differently.
    const auto fallback = juce::LookAndFeel_V4().getTypefaceForFont (font);
    ASSERT_NE (fallback, nullptr);
    EXPECT_NE (fallback->getName(), embedded->getName());
    const juce::String text ("VOICE - AUTO PENTA : F# MAJOR");
    const float embeddedWidth = juce::Font (embedded).withHeight (20.0f).getStringWidthFloat (text);
    const float fallbackWidth = juce::Font (fallback).withHeight (20.0f).getStringWidthFloat (text);
    // The widths must differ by more than 3% of the fallback width, which shows the embedded face
    // really changes the layout and not only the name.
    EXPECT_GT (std::abs (embeddedWidth - fallbackWidth), 0.03f * fallbackWidth) << embeddedWidth << " vs " << fallbackWidth;
}

TEST (Look, HoldsTheNineImagesSharedThroughTheImageCache)
{
    // Width and height of each picture, in Picture order: knob, halo and thumb, then the off/on
    // pairs of the wide, square and sliced plates.
    const int sizes[][2] = { { 300, 300 }, { 300, 300 }, { 200, 200 }, { 400, 200 }, { 400, 200 },
                             { 200, 200 }, { 200, 200 }, { 400, 200 }, { 400, 200 } };
    Look first;
    const auto images = LookProbe::images (first);
    Look second;
    const auto again = LookProbe::images (second);
    for (size_t i = 0; i < images.size(); ++i)
    {
        EXPECT_EQ (images[i].getWidth(), sizes[i][0]) << i;
        EXPECT_EQ (images[i].getHeight(), sizes[i][1]) << i;
        // Equal pixel-data pointers from two separate Looks mean both hold one image decoded once.
        EXPECT_EQ (images[i].getPixelData(), again[i].getPixelData()) << "decoded once: " << i;
    }
}

TEST (Look, TwoWindowsClosedInEitherOrderLeaveTheBuiltInDefault)
{
    for (const bool newerFirst : { true, false })
    {
        SCOPED_TRACE (newerFirst ? "newer closed first" : "older closed first");
        MurmelioProcessor olderProcessor, newerProcessor;
        OpenEditor older (olderProcessor);
        OpenEditor newer (newerProcessor);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &newer.probe().look());

        if (newerFirst)
        {
            newer.close();
            EXPECT_FALSE (defaultIsALook()) << "the older window's look does not become the default again";
            EXPECT_EQ (&older->getLookAndFeel(), &older.probe().look()) << "the older window keeps drawing with its own";
            older.close();
        }
        else
        {
            older.close();
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &newer.probe().look());
            newer.close();
        }
        EXPECT_FALSE (defaultIsALook());
    }
}
