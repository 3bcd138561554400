/*
 * Checks how the look draws text buttons, image buttons, labels and a rotary knob by painting real
 * components on a Stage and reading pixels from their snapshots. Most tests first swap the look's
 * plate pictures for flat or four-band fixtures. A sampled colour then shows which plate was
 * chosen and which column of it landed at that spot. Each test sets state on a component (size,
 * toggle, enabled, colours, mouse) and adds it to the stage so the look applies. It then compares
 * snapshot pixels or ink bounds with expected colours within a small tolerance. The last test
 * instead lays the real plates on a sheet and matches a stored reference picture.
 */
#include "tests/editor/EditorProbe.h"
#include "tests/editor/OnScreen.h"
#include "tests/editor/Pixels.h"
#include "tests/editor/ReferencePictures.h"
#include "tests/editor/look/LookFixtures.h"
#include "tests/editor/look/LookProbe.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace murmelio;

namespace
{
using Bands = std::array<juce::Colour, 4>;

// Plates of one colour each and sliced plates of four column bands, so a pixel tells which
// picture, and which part of it, was drawn there.
const juce::Colour wideOffColour { 0xFF203848 }, wideOnColour { 0xFF482038 };
const juce::Colour squareOffColour { 0xFF384820 }, squareOnColour { 0xFF202848 };
const Bands slicedOffBands { juce::Colour (0xFF601010), juce::Colour (0xFF106010), juce::Colour (0xFF101060), juce::Colour (0xFF606010) };
const Bands slicedOnBands { juce::Colour (0xFF106060), juce::Colour (0xFF601060), juce::Colour (0xFF303030), juce::Colour (0xFF503010) };

// Builds a 400 x 200 plate whose four 100-pixel columns each hold one band colour. The image is
// created uncleared, but the four clears together cover every pixel.
juce::Image bandedPicture (const Bands& bands)
{
    juce::Image image (juce::Image::ARGB, 400, 200, false);
    for (int i = 0; i < 4; ++i)
        image.clear ({ i * 100, 0, 100, 200 }, bands[static_cast<size_t> (i)]);
    return image;
}

// Replaces the look's six button plates with the fixtures: the wide and sliced ones at 2:1 and the
// square ones at 1:1. The tests that sample plate colours call this before drawing anything.
void useFixturePlates (Look& look)
{
    LookProbe::picture (look, LookProbe::wideOff) = solidPicture (400, 200, wideOffColour);
    LookProbe::picture (look, LookProbe::wideOn) = solidPicture (400, 200, wideOnColour);
    LookProbe::picture (look, LookProbe::squareOff) = solidPicture (200, 200, squareOffColour);
    LookProbe::picture (look, LookProbe::squareOn) = solidPicture (200, 200, squareOnColour);
    LookProbe::picture (look, LookProbe::slicedOff) = bandedPicture (slicedOffBands);
    LookProbe::picture (look, LookProbe::slicedOn) = bandedPicture (slicedOnBands);
}

// The plate a test expects for a button size. Square and wide show one flat colour, fullCaps and
// halfCaps show the sliced plate's bands in different places, and none means nothing is drawn.
enum class Plate { square, wide, fullCaps, halfCaps, none };

/** Points along a button's middle row and the colour each shows for the plate drawn. */
std::vector<std::pair<float, juce::Colour>> alongTheMiddle (int width, int height, bool on, Plate plate)
{
    // Returns x positions on the row at half height, each paired with the colour expected there.
    // The toggle state picks the on or off bands.
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const auto& b = on ? slicedOnBands : slicedOffBands;
    switch (plate)
    {
        case Plate::square:
        case Plate::wide:
        {
            // A flat plate looks the same everywhere, so three points at a tenth, a half and nine
            // tenths of the width are enough.
            const auto c = plate == Plate::square ? (on ? squareOnColour : squareOffColour) : (on ? wideOnColour : wideOffColour);
            return { { w * 0.1f, c }, { w * 0.5f, c }, { w * 0.9f, c } };
        }
        case Plate::fullCaps:   // caps of the picture's square halves, its third quarter between
            // For 74 x 36: the samples at 9 and 27 fall in bands 0 and 1 of the left square half.
            // The samples at 37 and 47 fall in the stretched band 2, and the one at 65 falls in
            // band 3 of the right half.
            return { { h * 0.25f, b[0] }, { h * 0.75f, b[1] }, { w * 0.5f, b[2] }, { w - h * 0.75f, b[2] }, { w - h * 0.25f, b[3] } };
        case Plate::halfCaps:   // outer quarters as caps, the picture from a quarter to 0.55 between
            // For 70 x 36: 9 hits the left cap (band 0), and 18 + 34 x 0.3 = 28.2 falls in band 1.
            // Then 70 - 18 - 1.7 = 50.3 falls in band 2, and 61 hits the right cap (band 3).
            return { { h * 0.25f, b[0] }, { h * 0.5f + (w - h) * 0.3f, b[1] }, { w - h * 0.5f - (w - h) * 0.05f, b[2] }, { w - h * 0.25f, b[3] } };
        case Plate::none:
        default:
            // With no plate the middle must stay fully transparent; any other Plate value also
            // lands here.
            return { { w * 0.5f, juce::Colours::transparentBlack } };
    }
}

/** A text button with no caption, so only the plate and the veil show. */
struct PlainButton : juce::TextButton
{
    // The toggle state is set without notification, so it only selects the off or on plate.
    PlainButton (int w, int h, bool on)
    {
        setSize (w, h);
        setToggleState (on, juce::dontSendNotification);
    }
};
} // namespace

TEST (LookButtons, PlateFollowsTheButtonsProportionAndToggleState)
{
    struct Case { int w, h; bool on; Plate plate; };
    // Sizes straddle the limits between plates: exactly square, 2:1 give or take one pixel, two
    // pixels past 2:1 on either side, and a button taller than wide.
    const Case cases[] = {
        { 36, 36, false, Plate::square }, { 33, 33, true, Plate::square },     // the on/off switch's size
        { 72, 36, false, Plate::wide }, { 72, 36, true, Plate::wide },         // a program button
        { 73, 36, false, Plate::wide }, { 71, 36, true, Plate::wide },         // within a pixel of 2:1
        { 74, 36, false, Plate::fullCaps }, { 225, 39, true, Plate::fullCaps }, // 2h + 2; the menu button
        { 70, 36, false, Plate::halfCaps }, { 50, 36, true, Plate::halfCaps },  // 2h - 2; nearer square
        { 30, 40, false, Plate::none },
    };

    Look look;
    useFixturePlates (look);
    // The stage carries the look, and each button joins it before the snapshot so that this look
    // paints it.
    Stage stage (look, 300, 100);

    for (const auto& c : cases)
    {
        // The button lives for one pass of the loop, and its destructor takes it off the stage
        // again, so cases never overlap.
        PlainButton button (c.w, c.h, c.on);
        stage.addAndMakeVisible (button);
        const auto image = Stage::snapshotOf (button);
        // Every expected point is sampled on the row at half the height with a tolerance of 2. The
        // message names size, state and x so that a failure points at its case.
        for (const auto& [x, colour] : alongTheMiddle (c.w, c.h, c.on, c.plate))
            expectNear (pixelAt (image, x, static_cast<float> (c.h) * 0.5f), colour, 2,
                        std::to_string (c.w) + " x " + std::to_string (c.h) + (c.on ? " on" : " off") + " at x " + std::to_string (x));
    }
}

TEST (LookButtons, TransparentBlackButtonColourDrawsNoPlateButAnyOtherColourDoes)
{
    struct Case { juce::Colour buttonColour; bool plate; };
    // The cases expect exact equality with transparent black to suppress the plate. A colour with
    // zero alpha but white channels still gets one, so alpha alone does not decide.
    const Case cases[] = { { juce::Colour (0x00000000), false }, { juce::Colour (0x00FFFFFF), true }, { juce::Colour (0xFF000000), true } };

    Look look;
    useFixturePlates (look);
    Stage stage (look, 100, 100);
    // An opaque orange picture for the image button's normal and down states, so its middle is
    // known in either state.
    const auto picture = solidPicture (100, 100, juce::Colours::orange);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hex (c.buttonColour));
        juce::TextButton text ("ROBO");
        text.setSize (72, 36);
        juce::ImageButton image;
        // The arguments mean no resize to fit now, rescale on resize and keep proportions. Normal
        // and down are the orange picture at full opacity, with no overlays and no over image.
        image.setImages (false, true, true, picture, 1.0f, {}, {}, 1.0f, {}, picture, 1.0f, {});
        image.setSize (33, 33);
        // Both buttons get the same button colour and both join the stage before any snapshot.
        for (juce::Button* button : { static_cast<juce::Button*> (&text), static_cast<juce::Button*> (&image) })
        {
            button->setColour (juce::TextButton::buttonColourId, c.buttonColour);
            stage.addAndMakeVisible (*button);
        }

        const auto textImage = Stage::snapshotOf (text);
        // At x 3 on the middle row of the 72 x 36 text button, a wide plate shows its off colour;
        // without a plate the pixel stays transparent.
        expectNear (pixelAt (textImage, 3, 18), c.plate ? wideOffColour : juce::Colours::transparentBlack, 2, "text button's plate");
        // The caption region must hold at least one non-transparent pixel whether or not a plate
        // is drawn.
        EXPECT_FALSE (Ink::of (textImage.getClippedImage ({ 20, 10, 32, 16 })).bounds.isEmpty()) << "the caption is drawn either way";

        const auto imageImage = Stage::snapshotOf (image);
        // The 33 x 33 image button takes the square plate. Its orange picture is expected only
        // when the plate is, so a transparent black button colour hides the picture too.
        expectNear (pixelAt (imageImage, 3, 16), c.plate ? squareOffColour : juce::Colours::transparentBlack, 2, "image button's plate");
        expectNear (pixelAt (imageImage, 16, 16), c.plate ? juce::Colours::orange : juce::Colours::transparentBlack, 2, "image button's picture");
    }
}

TEST (LookButtons, HoverVeilShowsOnlyOverAnEnabledButtonUnderTheMouse)
{
    struct Case
    {
        int w, h;
        std::vector<juce::Point<float>> inside, outside;
    };
    // Worked limits: a 32-pixel circle round (20, 20) holds (6, 20) at 14 but not (2, 20) at 18 or
    // (7, 7) at about 18.4. Next, 0.7 of 36 is 25.2, spanning about 5.4 to 30.6 down the 72 x 36
    // button. Then 0.9 of 202 leaves 10.1 at each side and 0.94 of 203 leaves about 6.1, placing
    // each edge between the case's inside and outside points.
    const Case cases[] = {
        { 40, 40, { { 20, 20 }, { 6, 20 } }, { { 2, 20 }, { 7, 7 } } },              // a circle 0.8 across
        { 72, 36, { { 36, 18 }, { 36, 7 } }, { { 36, 4 }, { 36, 32 } } },             // 0.7 of the height
        { 202, 100, { { 12, 50 } }, { { 8, 50 } } },                                  // 2h + 2: 0.9 of the width
        { 203, 100, { { 8, 50 } }, { { 4, 50 } } },                                   // 2h + 3: 0.94 of the width
        { 20, 40, { { 10, 20 } }, { { 10, 4 } } },                                    // taller than wide: a veil, no plate
    };

    Look look;
    useFixturePlates (look);
    Stage stage (look, 260, 140);
    OnScreen screen (stage);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        PlainButton button (c.w, c.h, false);
        button.setTopLeftPosition (20, 20);
        stage.addAndMakeVisible (button);
        // Taken before the mouse arrives; every later state is compared with this bare drawing.
        const auto bare = Stage::snapshotOf (button);

        // Inside points must equal the bare pixel with the hover veil composited over it, and
        // outside points must not change at all, hence a tolerance of 0.
        screen.hover (button);
        const auto veiled = Stage::snapshotOf (button);
        for (const auto p : c.inside)
            expectNear (pixelAt (veiled, p.x, p.y), pixelAt (bare, p.x, p.y).overlaidWith (hoverVeilColour), 2, "veiled at " + p.toString().toStdString());
        for (const auto p : c.outside)
            expectNear (pixelAt (veiled, p.x, p.y), pixelAt (bare, p.x, p.y), 0, "clear at " + p.toString().toStdString());

        // Pressed, the button looks the same: the look has no down state.
        screen.press();
        // Captured while the mouse button is held; it is released before the next state is set up.
        const auto pressed = Stage::snapshotOf (button);
        screen.release();
        for (const auto p : c.inside)
            expectNear (pixelAt (pressed, p.x, p.y), pixelAt (veiled, p.x, p.y), 0, "pressed at " + p.toString().toStdString());

        // Disabled while the mouse still rests on it: the veil must vanish even though the button
        // is under the mouse.
        button.setEnabled (false);
        const auto disabled = Stage::snapshotOf (button);
        for (const auto p : c.inside)
            expectNear (pixelAt (disabled, p.x, p.y), pixelAt (bare, p.x, p.y), 0, "disabled at " + p.toString().toStdString());

        // Enabled again before the mouse leaves, so the last snapshot shows that leaving alone
        // removes the veil.
        button.setEnabled (true);
        screen.hoverNothing();
        const auto left = Stage::snapshotOf (button);
        for (const auto p : c.inside)
            expectNear (pixelAt (left, p.x, p.y), pixelAt (bare, p.x, p.y), 0, "after the mouse left, at " + p.toString().toStdString());
    }
}

TEST (LookButtons, CaptionColourFollowsToggleStateWithHalfAlphaWhenDisabled)
{
    // A default, transparent ownColour means the case keeps the look's caption colours.
    struct Case { const char* what; bool on, enabled; juce::Colour ownColour; juce::Colour expected; };
    const Case cases[] = {
        { "off", false, true, {}, juce::Colour (0xFFAAACB1) },
        { "on", true, true, {}, accentColour },
        { "off, disabled", false, false, {}, juce::Colour (0xFFAAACB1).withAlpha (juce::uint8 (128)) },
        { "on, disabled", true, false, {}, accentColour.withAlpha (juce::uint8 (128)) },
        { "the button's own colour wins", false, true, juce::Colour (0xFF191A1A), juce::Colour (0xFF191A1A) },
    };

    Look look;
    Stage stage (look, 200, 100);
    for (const auto& c : cases)
    {
        juce::TextButton button ("TALK");
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);   // the caption alone
        // Only a visible own colour is set as the off text colour; the default-constructed one is
        // skipped.
        if (! c.ownColour.isTransparent())
            button.setColour (juce::TextButton::textColourOffId, c.ownColour);
        button.setToggleState (c.on, juce::dontSendNotification);
        // Disabled cases expect the same colour at alpha 128 of 255.
        button.setEnabled (c.enabled);
        button.setSize (200, 100);   // a 30-pixel face has stems several pixels wide: their middle is the colour itself
        stage.addAndMakeVisible (button);

        // strongest is the first most opaque pixel in scan order. At this size it sits inside a
        // stem and carries the full caption colour.
        const auto ink = Ink::of (Stage::snapshotOf (button));
        expectNear (ink.strongest, c.expected, 3, c.what);
        // Capitals at this size leave ink about 21 pixels tall, give or take 3.
        EXPECT_NEAR (ink.bounds.getHeight(), 21, 3) << c.what << ": capitals of a 30-pixel face, " << ink.bounds.toString();
    }
}

TEST (LookButtons, CaptionStaysInsideItsIndentsOfATenthOfTheHeight)
{
    // 72 x 36, a program button at the default width: l = 4, u = 18; the text area is
    // (4, 5, 64, 28), or (2, 5, 68, 28) with both sides joined to neighbours.
    struct Case { bool connected; juce::Rectangle<int> area; };
    // Connected on both sides, the area widens by 2 pixels each way, from 4..68 to 2..70, while
    // rows 5..33 stay.
    const Case cases[] = { { false, { 4, 5, 64, 28 } }, { true, { 2, 5, 68, 28 } } };

    Look look;
    Stage stage (look, 100, 100);
    for (const auto& c : cases)
    {
        juce::TextButton button ("VOICE - AUTO PENTA : F# MAJOR");
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        // Zero means no connected edges.
        button.setConnectedEdges (c.connected ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight : 0);
        button.setSize (72, 36);
        stage.addAndMakeVisible (button);

        // The caption is long enough that it has to wrap and fill the width, which the next checks
        // rely on.
        const auto ink = Ink::of (Stage::snapshotOf (button)).bounds;
        SCOPED_TRACE (ink.toString());
        EXPECT_TRUE (c.area.contains (ink)) << "inside " << c.area.toString();
        // Ink must start within a pixel of the area's left edge and end within a pixel of its
        // right, so a caption that falls short of either side fails.
        EXPECT_LE (ink.getX(), c.area.getX() + 1) << "a long caption fills its width";
        EXPECT_GE (ink.getRight(), c.area.getRight() - 1);
        // At least 16 pixels of ink height is taken as a sign of two lines.
        EXPECT_GE (ink.getHeight(), 16) << "on two lines";
    }
}

TEST (LookButtons, ImageButtonShowsItsPictureOnAPlateAtFourTenthsOfItsSize)
{
    const auto normal = solidPicture (100, 100, juce::Colour (0xFFC08040));
    const auto down = solidPicture (100, 100, juce::Colour (0xFF40C080));
    const juce::Colour overlay (0xFFEE1010), halfOverlay (0x80EE1010);

    // The picture covers the middle 40 % of a square button; on a wide one the image button
    // gives it a square area in the middle, of which it covers 40 % too.
    struct Case { const char* what; int w, h; bool on, enabled; juce::Colour overlay; juce::Rectangle<float> picture; juce::Colour plate, middle; };
    // Worked: 40 % of 40 is 16, starting at 12. An 80 x 40 button gets a square area from 20 to
    // 60, whose middle 16 pixels start at 32.
    const juce::Rectangle<float> squareMiddle (12, 12, 16, 16), wideMiddle (32, 12, 16, 16);
    const Case cases[] = {
        { "off", 40, 40, false, true, {}, squareMiddle, squareOffColour, normal.getPixelAt (0, 0) },
        { "on: the down picture", 40, 40, true, true, {}, squareMiddle, squareOnColour, down.getPixelAt (0, 0) },
        { "wide: the wide plate", 80, 40, false, true, {}, wideMiddle, wideOffColour, normal.getPixelAt (0, 0) },
        { "disabled: the picture at 0.3", 40, 40, false, false, {}, squareMiddle, squareOffColour,
          squareOffColour.overlaidWith (normal.getPixelAt (0, 0).withAlpha (0.3f)) },
        { "an opaque overlay replaces the picture", 40, 40, false, true, overlay, squareMiddle, squareOffColour, overlay },
        { "a translucent overlay goes over it", 40, 40, false, true, halfOverlay, squareMiddle, squareOffColour,
          normal.getPixelAt (0, 0).overlaidWith (halfOverlay) },
    };

    Look look;
    useFixturePlates (look);
    Stage stage (look, 100, 100);
    for (const auto& c : cases)
    {
        juce::ImageButton button;
        // The same overlay colour is given for the normal and down states, so on and off cases are
        // affected alike; there is no over image.
        button.setImages (false, true, true, normal, 1.0f, c.overlay, {}, 1.0f, {}, down, 1.0f, c.overlay);
        // The on case expects the down picture's colour at the centre.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setSize (c.w, c.h);
        stage.addAndMakeVisible (button);

        const auto image = Stage::snapshotOf (button);
        const auto& p = c.picture;
        const std::string what (c.what);
        // The centre and one pixel inside the picture's top-left corner must show the picture. Two
        // pixels left of it and one below it must show the plate. For the square case these are
        // (20, 20), (13, 13), (10, 20) and (20, 29).
        expectNear (pixelAt (image, p.getCentreX(), p.getCentreY()), c.middle, 3, what + ", middle");
        expectNear (pixelAt (image, p.getX() + 1.0f, p.getY() + 1.0f), c.middle, 3, what + ", inside the picture's corner");
        expectNear (pixelAt (image, p.getX() - 2.0f, p.getCentreY()), c.plate, 3, what + ", left of the picture");
        expectNear (pixelAt (image, p.getCentreX(), p.getBottom() + 1.0f), c.plate, 3, what + ", below the picture");
    }
}

TEST (LookButtons, EveryLabelIsDrawnPlainAtTheLooksFontHeightInItsColours)
{
    Look look;
    Stage stage (look, 300, 100);
    juce::Label caption ("caption", "MIC");
    caption.setFont (juce::Font (30.0f, juce::Font::bold));
    caption.setBounds (0, 0, 300, 100);
    stage.addAndMakeVisible (caption);

    // Changed after the label got its own bold 30-pixel font; drawing once must leave the label
    // with the look's plain font at this height.
    look.fontHeight = 11.7f;
    // The result is discarded; the checks below depend only on the drawing having happened.
    Stage::snapshotOf (caption);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 11.7f);
    EXPECT_FALSE (caption.getFont().isBold());
    EXPECT_EQ (caption.getFont().getTypefacePtr()->getName(), "League Spartan");

    // The caption colour of the look's table, and a colour of the label's own.
    look.fontHeight = 40.0f;
    // At 40 pixels the strokes are thick enough that the most opaque pixel carries the caption
    // colour itself. Then a colour set on the label must win over the look's.
    expectNear (Ink::of (Stage::snapshotOf (caption)).strongest, juce::Colour (0xFFD2D3D3), 3, "caption");
    caption.setColour (juce::Label::textColourId, juce::Colour (0xFF969798));
    expectNear (Ink::of (Stage::snapshotOf (caption)).strongest, juce::Colour (0xFF969798), 3, "own colour");
}

TEST (LookButtons, PicturesThatDidNotDecodeDrawNothingAndTheRestGoesOn)
{
    Look look;
    // Empties every picture from knob through slicedOn before the stage is built; this walks the
    // LookProbe::Picture values as consecutive integers.
    for (int i = LookProbe::knob; i <= LookProbe::slicedOn; ++i)
        LookProbe::picture (look, static_cast<LookProbe::Picture> (i)) = {};
    Stage stage (look, 300, 100);

    // Sizes that reach the square, wide, full-caps and half-caps plates in turn.
    for (const auto size : { juce::Point<int> (36, 36), { 72, 36 }, { 225, 39 }, { 50, 36 } })
    {
        juce::TextButton button ("TALK");
        button.setSize (size.x, size.y);
        stage.addAndMakeVisible (button);
        const auto image = Stage::snapshotOf (button);
        // With no plate the pixel near the left edge at half height must be exactly transparent.
        expectNear (pixelAt (image, 2, static_cast<float> (size.y) * 0.5f), juce::Colours::transparentBlack, 0, "no plate at " + size.toString().toStdString());
        EXPECT_FALSE (Ink::of (image).bounds.isEmpty()) << "the caption still shows at " << size.toString();
    }

    juce::ImageButton onOff;
    // All three images are empty, so the image button must leave every pixel transparent.
    onOff.setImages (false, true, true, {}, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
    onOff.setSize (33, 33);
    stage.addAndMakeVisible (onOff);
    EXPECT_TRUE (Ink::of (Stage::snapshotOf (onOff)).bounds.isEmpty());

    OuterKnob knob;
    // 50 on the 0 to 100 range is the middle, where the pointer stands upright: (44, 25) lies 10
    // pixels above the fixture's turning point (44.5, 35).
    knob.setValue (50.0);
    stage.addAndMakeVisible (knob);
    const auto drawn = Stage::snapshotOf (knob);
    expectNear (pixelAt (drawn, 44, 25), juce::Colour (0xFFD2D3D3), 2, "the pointer, upright in the middle of the range");
    expectNear (pixelAt (drawn, 20, 20), juce::Colours::transparentBlack, 0, "no knob picture");
}

// The real pictures against their reference: every plate at the window's sizes, off, on and under the mouse.
TEST (LookButtons, RendersTheWindowsButtonsFromTheRealPlates)
{
    Look look;
    // Five rows of buttons at y 10, 60, 150, 200 and 230, each holding three copies of one size.
    Sheet sheet (look, 760, 300);
    OnScreen screen (sheet);
    struct Row { int y, w, h; const char* text; };
    const Row rows[] = { { 10, 72, 36, "SHINE" }, { 60, 144, 72, "RETRO" }, { 150, 225, 39, "VOICE - AUTO : A MINOR" },
                         { 200, 112, 19, "SIDECHAIN" }, { 230, 50, 36, "HALF" } };
    for (const auto& row : rows)
    {
        // Copies sit 12 pixels apart: for 72-wide buttons at x 10, 94 and 178, and for 225-wide
        // ones ending at 709, inside the 760-wide sheet.
        int x = 10;
        for (const int state : { 0, 1, 2 })   // off, on, off under the mouse
        {
            juce::TextButton button (row.text);
            button.setSize (row.w, row.h);
            button.setTopLeftPosition (x, row.y);
            button.setToggleState (state == 1, juce::dontSendNotification);
            sheet.addAndMakeVisible (button);
            // Only the third copy is hovered, and its drawing goes onto the sheet while the mouse
            // is over it.
            if (state == 2)
                screen.hover (button);
            // Copies the drawing into the sheet's image at once, so the button, destroyed at the
            // end of the pass, is not needed afterwards.
            sheet.keep (button);
            x += row.w + 12;
        }
    }
    screen.hoverNothing();
    // Written out for inspection, then compared with the stored reference named look-buttons.
    writePicture (sheet.image, "look-buttons.png");
    expectLikeReference (sheet.image, "look-buttons");
}
