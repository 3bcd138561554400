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

    //==============================================================================
    // Buttons and labels (LookButtons.cpp): plates by proportion and toggle state, a
    // light veil under the mouse, no separate pressed look.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
    juce::Font getLabelFont (juce::Label&) override;

    //==============================================================================
    // Sliders (LookSliders.cpp): the knob picture with a turning pointer, the halo and
    // the value box's plate; a vertical fader for linear sliders.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    //==============================================================================
    // Popup menu and combo box (LookMenu.cpp). A menu item whose text colour is
    // selectedItemMarker is the current choice: drawn with an accent fill, not a tick.
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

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
