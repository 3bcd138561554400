#include "editor/look/Look.h"

#include "editor/look/Palette.h"

#include "MurmelioAssets.h"

namespace murmelio
{

namespace
{
juce::Image embeddedImage (const char* data, int size)
{
    // Keyed by the data's address: every window of the module shares one decoded copy.
    return juce::ImageCache::getFromMemory (data, size);
}

const juce::Colour lightText { 0xFFD2D3D3 };
const juce::Colour nearWhite { 0xFFFAFBFB };
const juce::Colour violet { 0xFF89508E };
const juce::Colour nearBlack { 0xFF282929 };
const juce::Colour darkGrey { 0xFF414242 };
} // namespace

Look::Look()
{
    // The embedded face answers every font of the default sans-serif family.
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (MurmelioAssets::LeagueSpartanMedium_ttf,
                                                                 static_cast<size_t> (MurmelioAssets::LeagueSpartanMedium_ttfSize)))
        setDefaultSansSerifTypeface (typeface);

    // Fonts everywhere resolve through the default look-and-feel: this is what gives the
    // popup menu and the tooltips the face too.
    juce::LookAndFeel::setDefaultLookAndFeel (this);

    setColour (juce::Label::textColourId, lightText);
    setColour (juce::PopupMenu::textColourId, lightText);
    setColour (juce::PopupMenu::backgroundColourId, menuBackgroundColour);
    setColour (juce::PopupMenu::headerTextColourId, accentColour);
    setColour (juce::PopupMenu::highlightedTextColourId, nearWhite);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, violet);
    setColour (juce::ProgressBar::backgroundColourId, accentColour);
    setColour (juce::ProgressBar::foregroundColourId, nearWhite);
    setColour (juce::AlertWindow::textColourId, nearWhite);
    setColour (juce::AlertWindow::backgroundColourId, darkGrey);
    setColour (juce::AlertWindow::outlineColourId, nearWhite);
    setColour (juce::TextButton::buttonColourId, nearWhite);   // anything but transparent black lets the plates draw
    setColour (juce::TextButton::buttonOnColourId, violet);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFAAACB1));
    setColour (juce::TextButton::textColourOnId, accentColour);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFFE6E7E7));
    setColour (juce::ScrollBar::thumbColourId, nearWhite);
    setColour (juce::ScrollBar::backgroundColourId, accentColour);
    setColour (juce::ScrollBar::trackColourId, accentColour);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF323333));
    setColour (juce::TextEditor::highlightColourId, accentColour);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF57345A));
    setColour (juce::TextEditor::outlineColourId, lightText);
    setColour (juce::TextEditor::textColourId, nearWhite);
    setColour (juce::TextEditor::shadowColourId, nearBlack);
    setColour (juce::ListBox::outlineColourId, nearWhite);
    setColour (juce::ListBox::backgroundColourId, nearBlack);
    setColour (juce::TableHeaderComponent::backgroundColourId, nearBlack);
    setColour (juce::TableHeaderComponent::textColourId, nearWhite);
    setColour (juce::TableHeaderComponent::outlineColourId, nearBlack);
    setColour (juce::TableHeaderComponent::highlightColourId, nearBlack);
    setColour (juce::FileChooserDialogBox::titleTextColourId, nearWhite);
    setColour (juce::TooltipWindow::backgroundColourId, nearBlack);
    setColour (juce::TooltipWindow::textColourId, nearWhite);
    setColour (juce::TooltipWindow::outlineColourId, darkGrey);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, nearWhite);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, nearWhite);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, nearBlack);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, nearWhite);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // The value text of a knob the mouse has not lit up yet: the sliders themselves carry the
    // colour only once their state has changed (LookSliders.cpp).
    setColour (juce::Slider::textBoxTextColourId, valueTextColour);

    knobImage = embeddedImage (MurmelioAssets::knob_png, MurmelioAssets::knob_pngSize);
    knobHoverImage = embeddedImage (MurmelioAssets::knobhalo_png, MurmelioAssets::knobhalo_pngSize);
    thumbImage = embeddedImage (MurmelioAssets::sliderthumb_png, MurmelioAssets::sliderthumb_pngSize);
    widePlateOff = embeddedImage (MurmelioAssets::platewideoff_png, MurmelioAssets::platewideoff_pngSize);
    widePlateOn = embeddedImage (MurmelioAssets::platewideon_png, MurmelioAssets::platewideon_pngSize);
    squarePlateOff = embeddedImage (MurmelioAssets::platesquareoff_png, MurmelioAssets::platesquareoff_pngSize);
    squarePlateOn = embeddedImage (MurmelioAssets::platesquareon_png, MurmelioAssets::platesquareon_pngSize);
    slicedPlateOff = embeddedImage (MurmelioAssets::plateslicedoff_png, MurmelioAssets::plateslicedoff_pngSize);
    slicedPlateOn = embeddedImage (MurmelioAssets::plateslicedon_png, MurmelioAssets::plateslicedon_pngSize);
}

// The framework holds its default look-and-feel by weak reference: once this one is
// gone it falls back to its own built-in look, not to another window's.
Look::~Look() = default;

} // namespace murmelio
