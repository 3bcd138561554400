#include "editor/look/Look.h"

#include "editor/look/Hover.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace murmelio
{

namespace
{
const juce::Colour pointerColour { 0xFFD2D3D3 };

bool isVerticalLinear (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
        || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

bool isHorizontalLinear (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

/**
    Turns a slider's value text pink while the look lights the slider up. Changing a slider's
    colour makes the framework rebuild its value box, which then takes the colour from
    createSliderTextBox; that must not happen while the slider paints, so the colour is set
    where the state changes: the mouse entering, leaving, pressing or letting go, and the
    slider's enabling. One watcher serves every slider; it keeps no state and is never
    destroyed, so a slider may outlive the look that drew it.
*/
struct ValueTextWatch final : juce::MouseListener, juce::ComponentListener
{
    static ValueTextWatch& instance()
    {
        static auto& watch = *new ValueTextWatch();
        return watch;
    }

    void watch (juce::Slider& slider)
    {
        slider.addMouseListener (this, false);   // both lists ignore a listener already there
        slider.addComponentListener (this);
    }

    void mouseEnter (const juce::MouseEvent& event) override { show (event.eventComponent); }
    void mouseExit (const juce::MouseEvent& event) override { show (event.eventComponent); }
    void mouseDown (const juce::MouseEvent& event) override { show (event.eventComponent); }
    void mouseUp (const juce::MouseEvent& event) override { show (event.eventComponent); }
    void componentEnablementChanged (juce::Component& component) override { show (&component); }

    static void show (juce::Component* component)
    {
        auto* slider = dynamic_cast<juce::Slider*> (component);
        if (slider == nullptr || dynamic_cast<Look*> (&slider->getLookAndFeel()) == nullptr)
            return;
        slider->setColour (juce::Slider::textBoxTextColourId, isHovered (*slider) ? valueTextHoverColour : valueTextColour);
    }
};

/** The dark rounded plate behind a value box whose top is at boxTop, centred on centreX. */
void drawValuePlate (juce::Graphics& g, const juce::Slider& slider, double centreX, int boxTop, float corner, bool hovered)
{
    const double w = slider.getTextBoxWidth(), hb = slider.getTextBoxHeight();
    g.setColour (hovered ? valueRimHoverColour : valueRimColour);
    g.drawRoundedRectangle (static_cast<float> (centreX - w / 2), static_cast<float> (boxTop + 3),
                            static_cast<float> (w), static_cast<float> (hb - 6), corner, 2.0f);
    g.setColour (valueFillColour);
    g.fillRoundedRectangle (static_cast<float> (centreX - w / 2 - 1), static_cast<float> (boxTop + 2),
                            static_cast<float> (w - 1), static_cast<float> (hb - 6), corner);
}
} // namespace

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                             float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const bool hovered = isHovered (slider);
    const float r = static_cast<float> (juce::jmin (height / 2, width / 2)) - static_cast<float> (width) * 0.22f;
    const float cx = static_cast<float> (width) * 0.5f + static_cast<float> (x);
    const float cy = static_cast<float> (height) * 0.5f + static_cast<float> (y);
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // The picture does not turn, and sits a tenth of its size high so its shadow falls inside.
    const int dy = -static_cast<int> (width * 0.1);
    const auto knobArea = juce::Rectangle<int> (0, dy, width, width).toFloat();
    g.drawImage (knobImage, knobArea, juce::RectanglePlacement::stretchToFit);

    // The pointer alone shows the value: an upright bar turned about a point just above the centre.
    juce::Path pointer;
    pointer.addRectangle (-2.0f, -r - 1.0f, 4.0f, r * 0.55f + 1.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy - 1.0f));
    g.setColour (hovered ? accentColour : pointerColour);
    g.fillPath (pointer);

    if (hovered)
        g.drawImage (knobHoverImage, knobArea, juce::RectanglePlacement::stretchToFit);

    drawValuePlate (g, slider, static_cast<double> (cx), height, 0.05f * static_cast<float> (height), hovered);
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V2::createSliderTextBox (slider);
    box->setColour (juce::Label::textColourId, slider.isMouseOverOrDragging() ? valueTextHoverColour : valueTextColour);
    ValueTextWatch::instance().watch (slider);   // a slider with a value box is one whose text colour matters
    return box;
}

juce::Slider::SliderLayout Look::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);

    // A fader leaves a little room above its value box.
    if (isVerticalLinear (slider.getSliderStyle()))
        layout.sliderBounds.removeFromBottom (juce::jmin (layout.sliderBounds.getHeight(),
                                                          static_cast<int> (std::lround (slider.getTextBoxHeight() * 0.25))));
    return layout;
}

int Look::getSliderThumbRadius (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    if (isVerticalLinear (style))
        return static_cast<int> (std::lround (static_cast<float> (slider.getWidth()) * 0.7f * 0.31f));
    if (isHorizontalLinear (style))
        return juce::jmin (12, static_cast<int> (slider.getHeight() * 0.5));
    return juce::jmin (12, static_cast<int> (slider.getWidth() * 0.5));
}

// A vertical fader; the window has none. Horizontal sliders keep the framework's drawing.
void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                             float sliderPos, float minSliderPos, float maxSliderPos,
                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (! isVerticalLinear (style))
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool hovered = isHovered (slider);
    const float cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const float top = static_cast<float> (y), bottom = static_cast<float> (y + height);
    const float trackWidth = juce::jmax (4.0f, static_cast<float> (width) * 0.18f);
    const juce::Rectangle<float> track (cx - trackWidth * 0.5f, top, trackWidth, bottom - top);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF646565), top, juce::Colour (0xFF5F6060), bottom));
    g.fillRoundedRectangle (track, trackWidth * 0.5f);

    // The fill rises from the bottom to the value.
    const auto inside = track.reduced (2.0f);
    const float level = juce::jlimit (inside.getY(), inside.getBottom(), sliderPos);
    const auto fill = inside.withTop (level);
    if (! fill.isEmpty())
    {
        juce::ColourGradient gradient = hovered
            ? juce::ColourGradient::vertical (accentColour, fill.getY(), deepColour, fill.getBottom())
            : juce::ColourGradient::vertical (juce::Colour (0xFFB34FA9), fill.getY(), juce::Colour (0xFF77186A), fill.getBottom());
        if (! hovered)
            gradient.addColour (0.5, juce::Colour (0xFF8F2680));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (fill, inside.getWidth() * 0.5f);
    }

    // A level meter the owner may feed through the slider's "vu" property, 0 to 1.
    const auto vu = static_cast<float> (static_cast<double> (slider.getProperties().getWithDefault ("vu", 0.0)));
    if (vu > 0.001f)
    {
        const float barWidth = juce::jmax (1.0f, inside.getWidth() * 0.35f);
        const float barHeight = inside.getHeight() * juce::jmin (1.0f, vu);
        g.setColour (juce::Colour (0xFFFAFBFB).withAlpha (0.5f));
        g.fillRect (cx - barWidth * 0.5f, inside.getBottom() - barHeight, barWidth, barHeight);
    }

    g.setColour (juce::Colour (0xFF282929));
    g.drawRoundedRectangle (track, trackWidth * 0.5f, 2.0f);

    const auto thumbRadius = static_cast<float> (getSliderThumbRadius (slider));
    const auto thumb = juce::Rectangle<float> (thumbRadius * 2.0f, thumbRadius * 2.0f).withCentre ({ cx, sliderPos });
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (thumbImage, thumb, juce::RectanglePlacement::stretchToFit);
    if (hovered)
    {
        // Round the thumb picture's rim, which lies at seven tenths of its half-size.
        g.setColour (accentColour);
        g.drawEllipse (thumb.reduced (thumbRadius * 0.28f), 2.0f);
    }

    const auto box = getSliderLayout (slider).textBoxBounds;
    drawValuePlate (g, slider, box.getCentreX(), box.getY(), 0.05f * static_cast<float> (height), hovered);
}

} // namespace murmelio
