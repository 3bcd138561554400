#include "editor/MurmelioProcessorEditor.h"

#include "engine/processor/MurmelioProcessor.h"
#include "engine/processor/Parameters.h"

#include "MurmelioAssets.h"

namespace murmelio
{

namespace
{
constexpr int refreshIntervalMs = 33;
constexpr float aspectRatio = 900.0f / 350.0f;   // single precision, as the constrainer gets it
constexpr int logoAlphaThreshold = 40;

/** Alpha of one pixel, whatever the image's format; RGB counts as opaque. Un-premultiplying
    leaves an ARGB pixel's alpha as it is, so it is read straight. */
int pixelAlpha (const juce::Image::BitmapData& data, int x, int y)
{
    switch (data.pixelFormat)
    {
        case juce::Image::RGB:            return 255;
        case juce::Image::ARGB:           return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
        case juce::Image::SingleChannel:  return *data.getPixelPointer (x, y);
        case juce::Image::UnknownFormat:
        default:                          return 0;
    }
}

const char* const menuTooltip =
    "SOURCE: the sound shaped by your voice.\n"
    "VOICE: the internal synth follows your singing (key / scale in this menu).\n"
    "MIDI: a MIDI track sent to Murmelio plays the internal synth.\n"
    "SIDECHAIN: any sound on the sidechain input (synth, guitar...).\n"
    "Just inserted, Murmelio switches by itself once (sidechain sound, MIDI note) ; the source is then kept "
    "with the project. Change it here at any time.";
const char* const sourceLabelTooltip =
    "The source playing (choose it in the top menu).\n"
    "The knob: volume of the sidechain input (SIDECHAIN source).";
const char* const sidechainKnobTooltip = "SIDECHAIN: volume of the sidechain input.";
} // namespace

//==============================================================================
MurmelioProcessorEditor::MurmelioProcessorEditor (MurmelioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (processor),
      valueTreeState (state),
      audioProcessor (processor),
      screen (processor)
{
    setLookAndFeel (&look);

    backgroundTexture = juce::ImageCache::getFromMemory (MurmelioAssets::paneltexture_jpg, MurmelioAssets::paneltexture_jpgSize);
    logo = juce::ImageCache::getFromMemory (MurmelioAssets::logo_png, MurmelioAssets::logo_pngSize);
    logoOpaqueBounds = findOpaqueBounds (logo);

    const auto switchOff = juce::ImageCache::getFromMemory (MurmelioAssets::switchoff_png, MurmelioAssets::switchoff_pngSize);
    const auto switchOn = juce::ImageCache::getFromMemory (MurmelioAssets::switchon_png, MurmelioAssets::switchon_pngSize);
    // The image button shows its down image while held or toggled on: violet while `on` is on.
    onButton.setImages (false, true, true,
                        switchOff, 1.0f, juce::Colours::transparentBlack,
                        juce::Image(), 1.0f, juce::Colours::transparentBlack,
                        switchOn, 1.0f, juce::Colours::transparentBlack,
                        0.0f);
    addAndMakeVisible (onButton);
    onButton.setClickingTogglesState (true);
    onAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, "on", onButton);

    addAndMakeVisible (menuButton);
    menuButton.setTooltip (menuTooltip);
    menuButton.onClick = [this] { openMenu(); };
    menuButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF191A1A));
    menuButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFD2D3D3));

    // The program buttons do not toggle themselves: the refresh shows the parameter's program.
    for (int i = 0; i < static_cast<int> (modeButtons.size()); ++i)
    {
        auto& button = modeButtons[static_cast<size_t> (i)];
        button.setButtonText (modeNames[i]);
        button.onClick = [this, i] { setChoiceParameter ("program", i); };
        addAndMakeVisible (button);
    }

    // The knob groups in the order they are made; CLARITY's attachment comes last of all.
    struct KnobGroup
    {
        juce::Slider& knob;
        const char* suffix;
        juce::Label& caption;
        const char* text;
        const char* parameterId;
        std::unique_ptr<SliderAttachment>& attachment;
    };
    const KnobGroup knobGroups[] = {
        { micKnob, " dB", micLabel, "MIC", "mic", micAttachment },
        { outputKnob, " dB", outputLabel, "OUTPUT", "output", outputAttachment },
        { clarityKnob, " %", clarityLabel, "CLARITY", "clarity", clarityAttachment },
        { sidechainKnob, " dB", sourceLabel, "VOICE", "instru", sidechainAttachment },
        { colorKnob, " %", colorLabel, "COLOR", "color", colorAttachment },
        { mixKnob, " %", mixLabel, "MIX", "mix", mixAttachment },
    };
    auto& parameters = audioProcessor.parameters;
    for (const auto& group : knobGroups)
    {
        setupKnob (group.knob, group.suffix);
        setupCaption (group.caption, group.text, group.knob);
        if (&group.knob == &sidechainKnob)
        {
            sourceLabel.setTooltip (sourceLabelTooltip);
            sidechainKnob.setTooltip (sidechainKnobTooltip);
        }
        if (&group.knob != &clarityKnob)
            group.attachment = std::make_unique<SliderAttachment> (parameters, group.parameterId, group.knob);
    }
    clarityAttachment = std::make_unique<SliderAttachment> (parameters, "clarity", clarityKnob);

    addAndMakeVisible (screen);

    setOpaque (true);
    setPaintingIsUnclipped (true);
    setWantsKeyboardFocus (true);

    // The window reopens at the width it had; the height follows from the ratio.
    const int width = audioProcessor.editorSize.width;
    setResizable (true, false);
    setSize (width, width * 350 / 900);
    // JUCE 7 attaches its default constrainer only here, so the ratio goes on after the
    // limits and the size is checked against both once more.
    setResizeLimits (450, 175, 1800, 700);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setBoundsConstrained (getBounds());

    startTimer (refreshIntervalMs);
    timerCallback();   // buttons, labels and lights current before the window first shows
}

MurmelioProcessorEditor::~MurmelioProcessorEditor()
{
    // Open menu entries refer to this window: its menu closes first (another instance's stays).
    closeMenu();
    onAttachment.reset();   // declared before its button, so it goes by hand
    menuTooltipWindow.reset();
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> MurmelioProcessorEditor::findOpaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (pixelAlpha (data, x, y) > logoAlphaThreshold)
            {
                minX = juce::jmin (minX, x);
                minY = juce::jmin (minY, y);
                maxX = juce::jmax (maxX, x);
                maxY = juce::jmax (maxY, y);
            }
        }
    }

    if (maxX < 0)
        return image.getBounds();

    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

void MurmelioProcessorEditor::setupKnob (juce::Slider& knob, juce::String suffix)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (suffix);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 15);   // resized gives the final size
}

void MurmelioProcessorEditor::setupCaption (juce::Label& caption, juce::String text, juce::Component& knob)
{
    addAndMakeVisible (caption);
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.attachToComponent (&knob, false);   // kept above the knob, as wide as it
}

void MurmelioProcessorEditor::setChoiceParameter (const juce::String& parameterId, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (parameterId));
    if (choice == nullptr)
        return;

    const auto& range = choice->getNormalisableRange();
    choice->beginChangeGesture();
    choice->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (index))));
    choice->endChangeGesture();
}

} // namespace murmelio
