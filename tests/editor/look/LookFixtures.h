#pragma once

#include "editor/look/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace murmelio
{

/** A picture of one colour. */
inline juce::Image solidPicture (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

/** An outer knob of the window at its default width of 900: 89 x 89 with a 62 x 17 value box. */
struct OuterKnob : juce::Slider
{
    OuterKnob() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
    {
        setRange (0.0, 100.0, 1.0);
        setTextValueSuffix (" %");
        setTextBoxStyle (juce::Slider::TextBoxBelow, true, 62, 17);
        setBounds (0, 0, 89, 89);
    }

    juce::Label* valueBox() const
    {
        for (auto* child : getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    /** A point at a distance from where the pointer turns, (44.5, 35), in a direction clockwise from up. */
    static juce::Point<float> fromTheTurningPoint (float distance, float angle)
    {
        return { 44.5f + distance * std::sin (angle), 35.0f - distance * std::cos (angle) };
    }

    float angleNow()
    {
        const auto rotary = getRotaryParameters();
        return rotary.startAngleRadians + static_cast<float> (valueToProportionOfLength (getValue())) * (rotary.endAngleRadians - rotary.startAngleRadians);
    }
};

/** A component on which the tests place controls drawn by a look, as the window places its own. */
class Stage : public juce::Component
{
public:
    Stage (Look& look, int width, int height)
    {
        setLookAndFeel (&look);
        setSize (width, height);
    }

    ~Stage() override { setLookAndFeel (nullptr); }

    /** A control with its children, drawn on nothing: what the look alone puts there. */
    static juce::Image snapshotOf (juce::Component& control)
    {
        return control.createComponentSnapshot (control.getLocalBounds(), true, 1.0f);
    }
};

/** A stage whose controls are also laid, as drawn, on a sheet of the panel's grey, to be looked at. */
class Sheet : public Stage
{
public:
    Sheet (Look& look, int width, int height) : Stage (look, width, height), image (juce::Image::ARGB, width, height, true)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF3A3C3E));
    }

    /** Lays a control's drawing on the sheet where the control stands. */
    void keep (juce::Component& control)
    {
        juce::Graphics g (image);
        g.drawImageAt (snapshotOf (control), control.getX(), control.getY());
    }

    juce::Image image;
};

/** Where a rendering has ink: the box around every pixel that is not transparent, and its most opaque pixel. */
struct Ink
{
    juce::Rectangle<int> bounds;
    juce::Colour strongest;

    static Ink of (const juce::Image& image)
    {
        Ink ink;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() == 0)
                    continue;
                ink.bounds = ink.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                  : ink.bounds.getUnion ({ x, y, 1, 1 });
                if (c.getAlpha() > ink.strongest.getAlpha())
                    ink.strongest = c;
            }
        }
        return ink;
    }
};

} // namespace murmelio
