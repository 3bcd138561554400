#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murmelio
{

/**
    The window's look-and-feel: the embedded typeface as the default sans-serif face,
    the colour scheme and the images of the knobs, the slider thumb and the button
    plates. Each window owns one; constructing it makes it the framework's default
    look-and-feel, so the popup menu and the tooltips use the typeface too.
*/
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

private:
    friend struct LookProbe; // tests check the images through it

    juce::Image thumbImage;
    juce::Image knobImage;
    juce::Image knobHoverImage;
    juce::Image widePlateOff;
    juce::Image widePlateOn;
    juce::Image squarePlateOff;
    juce::Image squarePlateOn;
    juce::Image slicedPlateOff;
    juce::Image slicedPlateOn;

public:
    /** Height of every label's font; the window sets it from its width. */
    float fontHeight = 16.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};

} // namespace murmelio
