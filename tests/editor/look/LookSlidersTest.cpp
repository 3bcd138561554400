#include "tests/editor/EditorProbe.h"
#include "tests/editor/OnScreen.h"
#include "tests/editor/Pixels.h"
#include "tests/editor/ReferencePictures.h"
#include "tests/editor/look/LookFixtures.h"
#include "tests/editor/look/LookProbe.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace murmelio;

namespace
{
const juce::Colour knobColour { 0xFF2A5A3A };
const juce::Colour haloColour { 0xFFC0C020 };
const juce::Colour thumbColour { 0xFF2040C0 };
const juce::Colour pointerColour { 0xFFD2D3D3 };
const juce::Colour valueText { 0xFF969798 }, valueTextUnderTheMouse { 0xFFCA75D2 };

/** A halo clear within 120 pixels of its middle, so the pointer still shows through it. */
juce::Image haloFixture()
{
    auto image = solidPicture (300, 300, haloColour);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (juce::Point<int> (x, y).getDistanceFrom ({ 150, 150 }) < 120)
                image.setPixelAt (x, y, juce::Colours::transparentBlack);
    return image;
}

void useFixtureKnob (Look& look)
{
    LookProbe::picture (look, LookProbe::knob) = solidPicture (300, 300, knobColour);
    LookProbe::picture (look, LookProbe::knobHalo) = haloFixture();
    LookProbe::picture (look, LookProbe::thumb) = solidPicture (200, 200, thumbColour);
}

/** An outer knob on a stage, drawn by a look with the fixture pictures and the default width's font. */
struct KnobOnStage
{
    KnobOnStage()
    {
        look.fontHeight = 11.7f;
        useFixtureKnob (look);
        stage.addAndMakeVisible (knob);
    }

    Look look;
    Stage stage { look, 200, 200 };
    OuterKnob knob;
};

/** The colour the text of a value box is drawn in: its ink un-premultiplied, on nothing. */
juce::Colour valueTextColourOf (juce::Label& box)
{
    return Ink::of (Stage::snapshotOf (box)).strongest.withAlpha (juce::uint8 (255));
}

/** What the knob shows: pointer, halo, plate rim and fill, sampled where the default width puts them. */
struct KnobSamples
{
    juce::Colour pointerMiddle, besideThePointer, topLeft, rimBottom, rimRight, fill;

    static KnobSamples of (OuterKnob& knob)
    {
        const auto image = Stage::snapshotOf (knob);
        const float a = knob.angleNow();
        const auto at = [&] (juce::Point<float> p) { return pixelAt (image, p.x, p.y); };
        // The bar runs from 7.39 to 17.42 pixels out; the rim (13.5, 75, 62, 11) and the fill
        // (12.5, 74, 61, 11) lie below the knob's square, which ends at 81.
        return { at (OuterKnob::fromTheTurningPoint (12.4f, a)), at (OuterKnob::fromTheTurningPoint (12.4f, a + 1.5f)),
                 at ({ 1.0f, 1.0f }), at ({ 20.0f, 85.0f }), at ({ 75.0f, 80.0f }), at ({ 16.0f, 83.0f }) };
    }
};
} // namespace

TEST (LookSliders, KnobAtTheDefaultWidthShowsItsValueByThePointerAlone)
{
    KnobOnStage fixture;
    auto& knob = fixture.knob;
    const auto rotary = knob.getRotaryParameters();
    struct Case { double value; float angle; };
    const Case cases[] = { { 0.0, rotary.startAngleRadians }, { 50.0, juce::MathConstants<float>::twoPi }, { 100.0, rotary.endAngleRadians } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_FLOAT_EQ (knob.angleNow(), c.angle);
        const auto image = Stage::snapshotOf (knob);

        // The pointer along the value's angle, measured clockwise from straight up; the
        // knob's picture everywhere else around it, with no track or arc.
        for (const float distance : { 8.5f, 12.4f, 16.4f })
        {
            const auto p = OuterKnob::fromTheTurningPoint (distance, c.angle);
            expectNear (pixelAt (image, p.x, p.y), pointerColour, 2, "pointer at " + std::to_string (distance));
        }
        for (int i = 1; i < 12; ++i)
        {
            const float angle = c.angle + static_cast<float> (i) * juce::MathConstants<float>::twoPi / 12.0f;
            for (const float distance : { 12.4f, 19.5f, 30.0f })
            {
                const auto p = OuterKnob::fromTheTurningPoint (distance, angle);
                expectNear (pixelAt (image, p.x, p.y), knobColour, 2, "knob at " + std::to_string (distance) + ", " + std::to_string (angle));
            }
        }

        // The picture stays upright in the square (0, -8, 89, 89).
        expectNear (pixelAt (image, 3, 0), knobColour, 0, "top row");
        expectNear (pixelAt (image, 3, 80), knobColour, 0, "last row of the square");
        expectNear (pixelAt (image, 3, 82), juce::Colours::transparentBlack, 0, "below the square");

        // The value box's plate: rim, and the fill drawn over it.
        const auto samples = KnobSamples::of (knob);
        expectNear (samples.rimBottom, valueRimColour, 2, "rim below the fill");
        expectNear (samples.rimRight, knobColour.overlaidWith (valueRimColour), 2, "rim right of the fill");
        expectNear (samples.fill, valueFillColour, 2, "fill");
    }

    auto* box = knob.valueBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getFont().getHeight(), 11.7f) << "the value box is a label in the look's font";
    expectNear (valueTextColourOf (*box), valueText, 4, "value text away from the mouse");
}

TEST (LookSliders, UnderTheMouseAnEnabledKnobLightsUpAndRebuildsItsValueBox)
{
    KnobOnStage fixture;
    auto& knob = fixture.knob;
    knob.setTopLeftPosition (20, 20);
    knob.setValue (30.0);
    OnScreen screen (fixture.stage);

    struct Step { const char* what; bool enabled, underTheMouse, lit; };
    const Step steps[] = {
        { "away", true, false, false },
        { "under the mouse", true, true, true },
        { "left again", true, false, false },
        { "disabled under the mouse", false, true, false },
        { "enabled again under the mouse", true, true, true },
    };

    Stage::snapshotOf (knob);   // the first paint gives the knob its value text colour
    knob.valueBox()->getProperties().set ("seen", true);
    juce::Label* box = nullptr;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        knob.setEnabled (step.enabled);
        if (step.underTheMouse)
            screen.hover (knob, { 44.5f, 36.0f });
        else
            screen.hoverNothing();

        const auto samples = KnobSamples::of (knob);
        expectNear (samples.pointerMiddle, step.lit ? accentColour : pointerColour, 2, "pointer");
        expectNear (samples.besideThePointer, knobColour, 2, "the halo is clear in the middle");
        expectNear (samples.topLeft, step.lit ? haloColour : knobColour, 2, "halo");
        expectNear (samples.rimBottom, step.lit ? valueRimHoverColour : valueRimColour, 4, "rim");
        expectNear (samples.fill, valueFillColour, 2, "fill");

        // Lighting up or going dark rebuilds the box with its new text colour; a disabled
        // knob under the mouse stays dark and keeps the box it has.
        box = knob.valueBox();
        ASSERT_NE (box, nullptr);
        const bool rebuilt = ! box->getProperties().contains ("seen");
        box->getProperties().set ("seen", true);
        EXPECT_EQ (rebuilt, step.lit || std::string (step.what) == "left again");
        const auto text = step.lit ? valueTextUnderTheMouse : valueText;
        EXPECT_EQ (box->findColour (juce::Label::textColourId), text);
        expectNear (valueTextColourOf (*box), text, 4, "value text");
        EXPECT_EQ (box->getText(), "30 %");
    }
}

TEST (LookSliders, LayoutAndThumbRadiusFollowTheStyle)
{
    using S = juce::Slider;
    using R = juce::Rectangle<int>;
    struct Case { const char* what; S::SliderStyle style; int w, h, boxW, boxH; S::TextEntryBoxPosition box; int radius; R slider, valueBox; };
    const Case cases[] = {
        { "knob: the standard layout", S::RotaryHorizontalVerticalDrag, 89, 89, 62, 17, S::TextBoxBelow, 12, { 0, 0, 89, 72 }, { 13, 72, 62, 17 } },
        { "narrow knob", S::RotaryHorizontalVerticalDrag, 10, 40, 10, 8, S::TextBoxBelow, 5, { 0, 0, 10, 32 }, { 0, 32, 10, 8 } },
        { "fader: room above the box", S::LinearVertical, 60, 200, 50, 20, S::TextBoxBelow, 13, { 0, 13, 60, 149 }, { 5, 180, 50, 20 } },
        { "two-value fader", S::TwoValueVertical, 60, 200, 50, 20, S::TextBoxBelow, 13, { 0, 13, 60, 149 }, { 5, 180, 50, 20 } },
        { "vertical bar", S::LinearBarVertical, 40, 100, 40, 20, S::TextBoxBelow, 9, { 1, 1, 38, 93 }, { 0, 0, 40, 100 } },
        { "horizontal slider", S::LinearHorizontal, 200, 16, 50, 20, S::NoTextBox, 8, { 8, 0, 184, 16 }, {} },
        { "wide horizontal slider", S::LinearHorizontal, 200, 40, 50, 20, S::TextBoxBelow, 12, { 12, 0, 176, 20 }, { 75, 20, 50, 20 } },
    };

    Look look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Slider slider (c.style, c.box);
        slider.setTextBoxStyle (c.box, true, c.boxW, c.boxH);
        slider.setLookAndFeel (&look);
        slider.setSize (c.w, c.h);
        EXPECT_EQ (look.getSliderThumbRadius (slider), c.radius);
        const auto layout = look.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.slider);
        EXPECT_EQ (layout.textBoxBounds, c.valueBox);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (LookSliders, FaderFillsUpToItsValueUnderTheThumbPicture)
{
    Look look;
    look.fontHeight = 11.7f;
    useFixtureKnob (look);
    Stage stage (look, 120, 240);
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    fader.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 50, 20);
    fader.setRange (0.0, 1.0);
    fader.setValue (0.5);
    fader.setBounds (20, 20, 60, 200);
    stage.addAndMakeVisible (fader);
    OnScreen screen (stage);

    // The track from 13 to 162, the thumb half-way, at 87.5; the fill from there to 160.
    const auto fillAt = [] (bool hovered, float y)
    {
        auto gradient = hovered ? juce::ColourGradient::vertical (accentColour, 87.5f, deepColour, 160.0f)
                                : juce::ColourGradient::vertical (juce::Colour (0xFFB34FA9), 87.5f, juce::Colour (0xFF77186A), 160.0f);
        if (! hovered)
            gradient.addColour (0.5, juce::Colour (0xFF8F2680));
        return gradient.getColourAtPosition ((y + 0.5 - 87.5) / (160.0 - 87.5));
    };
    auto image = Stage::snapshotOf (fader);
    expectNear (pixelAt (image, 30, 40), juce::Colour (0xFF626363), 4, "track above the value");
    for (const float y : { 110.0f, 130.0f, 150.0f })
        expectNear (pixelAt (image, 30, y), fillAt (false, y), 4, "fill at " + std::to_string (y));
    expectNear (pixelAt (image, 30, 87), thumbColour, 2, "thumb");
    EXPECT_EQ (fader.findColour (juce::Slider::textBoxTextColourId), valueText);

    fader.getProperties().set ("vu", 0.8);
    const auto metered = Stage::snapshotOf (fader);
    EXPECT_GT (pixelAt (metered, 30, 150).getBrightness(), pixelAt (image, 30, 150).getBrightness() + 0.1f) << "the level bar";
    expectNear (pixelAt (metered, 30, 40), pixelAt (image, 30, 40), 0, "no bar above the level");
    fader.getProperties().remove ("vu");

    screen.hover (fader, { 30.0f, 130.0f });
    image = Stage::snapshotOf (fader);
    for (const float y : { 110.0f, 130.0f, 150.0f })
        expectNear (pixelAt (image, 30, y), fillAt (true, y), 4, "fill under the mouse at " + std::to_string (y));
    EXPECT_EQ (fader.findColour (juce::Slider::textBoxTextColourId), valueTextUnderTheMouse);
}

// The real pictures against their reference: knobs of the window's three sizes at the start,
// middle and end of their range, under the mouse and dimmed as the sidechain knob is when it rests.
TEST (LookSliders, RendersTheWindowsKnobsFromTheRealPictures)
{
    Look look;
    Sheet sheet (look, 1020, 580);
    OnScreen screen (sheet);
    struct Size { int side, boxW, boxH; float font; };
    const Size sizes[] = { { 44, 31, 8, 5.85f }, { 89, 62, 17, 11.7f }, { 179, 76, 35, 11.7f }, { 180, 125, 36, 23.4f } };
    int y = 10;
    for (const auto& size : sizes)
    {
        look.fontHeight = size.font;
        int x = 10;
        for (const int state : { 0, 1, 2, 3, 4 })   // start, middle, end, middle under the mouse, dimmed
        {
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            knob.setRange (-20.0, 20.0, 0.1);
            knob.setTextValueSuffix (" dB");
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, size.boxW, size.boxH);
            knob.setBounds (x, y, size.side, size.side);
            knob.setValue (state == 0 ? -20.0 : state == 2 ? 20.0 : 0.0);
            sheet.addAndMakeVisible (knob);
            if (state == 3)
                screen.hover (knob, { size.side * 0.5f, size.side * 0.4f });
            if (state == 4)
            {
                knob.setEnabled (false);
                knob.setAlpha (0.5f);
            }
            sheet.keep (knob);
            screen.hoverNothing();
            x += size.side + 20;
        }
        y += size.side + 16;
    }
    writePicture (sheet.image, "look-knobs.png");
    expectLikeReference (sheet.image, "look-knobs");
}

// Painting draws the state it finds and changes nothing: the value text's colour is set where
// the mouse or the enabling changes the knob's state, never while the knob paints (a new value
// box made during a paint would change the component tree in the middle of it).
TEST (LookSliders, PaintingChangesNeitherTheKnobNorItsValueBox)
{
    KnobOnStage fixture;
    auto& knob = fixture.knob;
    knob.setTopLeftPosition (20, 20);
    OnScreen screen (fixture.stage);

    enum class Text { atRest, lit, notPinned };
    struct Step { const char* what; std::function<void()> act; Text text; };
    const Step steps[] = {
        { "at rest", [] {}, Text::atRest },
        { "under the mouse", [&] { screen.hover (knob, { 44.5f, 36.0f }); }, Text::lit },
        { "dragged", [&] { screen.press(); screen.dragBy ({ 0.0f, -15.0f }); }, Text::lit },
        { "dragged beyond it", [&] { screen.dragBy ({ 80.0f, 0.0f }); }, Text::lit },
        { "let go beyond it", [&] { screen.release(); }, Text::atRest },
        { "disabled under the mouse", [&] { screen.hover (knob, { 44.5f, 36.0f }); knob.setEnabled (false); }, Text::notPinned },
        { "enabled again under the mouse", [&] { knob.setEnabled (true); }, Text::lit },
        { "left", [&] { screen.hoverNothing(); }, Text::atRest },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        auto* box = knob.valueBox();
        ASSERT_NE (box, nullptr);
        const auto knobState = knob.getProperties();   // a component's own colours live here
        const auto boxText = box->findColour (juce::Label::textColourId);
        if (step.text != Text::notPinned)
        {
            EXPECT_EQ (boxText, step.text == Text::lit ? valueTextUnderTheMouse : valueText);
        }

        Stage::snapshotOf (knob);
        EXPECT_EQ (knob.valueBox(), box) << "the value box was made again while the knob painted";
        EXPECT_EQ (knob.getProperties(), knobState);
        EXPECT_EQ (knob.valueBox()->findColour (juce::Label::textColourId), boxText);
    }
}
