#pragma once

#include "editor/display/TalkScreen.h"
#include "editor/look/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace murmelio
{

class MurmelioProcessor;

/**
    The plug-in window: six knobs, the on/off switch, the five program buttons, the
    source menu button, the mouth display and two level lights on a textured panel.
    It changes the sound only through parameters and refreshes itself every 33 ms
    from what the audio thread publishes. Message thread only.
*/
class MurmelioProcessorEditor : public juce::AudioProcessorEditor,
                                public juce::Timer
{
public:
    MurmelioProcessorEditor (MurmelioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~MurmelioProcessorEditor() override;

    void paint (juce::Graphics& g) override;      // EditorPainting.cpp
    void resized() override;                      // EditorLayout.cpp
    void timerCallback() override;                // EditorRefresh.cpp

    /** Sets a choice parameter to an index inside a change gesture; other IDs are ignored. */
    void setChoiceParameter (const juce::String& parameterId, int index);

    /** Opens the source, key and scale menu under the menu button (editor/menu/EditorMenu.cpp). */
    void openMenu();

    /** One source, scale or key of that menu (editor/menu/MenuEntry.h). */
    struct MenuEntry;

private:
    friend struct EditorProbe; // tests look at the lights, bounds and children through it

    /** The box around the pixels with an alpha above 40; the whole image when there are none. */
    static juce::Rectangle<int> findOpaqueBounds (const juce::Image& image);

    /** The layers under the lights (background, panel, bezel), drawn into g. */
    void paintBackground (juce::Graphics& g);

    /** The menu for the parameters and the detected key of this moment; records the key its
        LOCK item shows, if it has one. */
    juce::PopupMenu createMenu();
    void showMenu (juce::PopupMenu& menu);
    /** Where the menu opens: centred under the menu button, inside the window when it fits. */
    juce::Rectangle<int> menuTargetArea (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);
    void handleMenuResult (int result);
    /** Closes this window's own menu, if one is open; other windows' menus stay. */
    void closeMenu();

    void setupKnob (juce::Slider& knob, juce::String suffix);
    void setupCaption (juce::Label& caption, juce::String text, juce::Component& knob);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    MurmelioProcessor& audioProcessor;

    // Declared before every child, so it is already the default look-and-feel when they are made.
    Look look;

    juce::Image logo;
    juce::Rectangle<int> logoOpaqueBounds;
    juce::ColourGradient backgroundGradient;
    juce::ColourGradient panelGradient;

    // Declared before the button it binds, so the destructor lets go of it by hand first.
    std::unique_ptr<ButtonAttachment> onAttachment;

    juce::Slider micKnob;
    juce::Label micLabel;
    std::unique_ptr<SliderAttachment> micAttachment;
    juce::Slider outputKnob;
    juce::Label outputLabel;
    std::unique_ptr<SliderAttachment> outputAttachment;
    juce::Slider sidechainKnob;                    // its caption is sourceLabel
    std::unique_ptr<SliderAttachment> sidechainAttachment;
    juce::Slider colorKnob;
    juce::Label colorLabel;
    std::unique_ptr<SliderAttachment> colorAttachment;
    juce::Slider mixKnob;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> mixAttachment;
    juce::Slider clarityKnob;
    juce::Label clarityLabel;
    std::unique_ptr<SliderAttachment> clarityAttachment;

    juce::ImageButton onButton;
    juce::TextButton menuButton;
    juce::TooltipWindow tooltipWindow { this, 500 };
    std::unique_ptr<juce::TooltipWindow> menuTooltipWindow;   // while a popup menu is open
    int menuSerial = 0;                                        // counts the menus opened, so a replaced one's answer is ignored
    juce::Component::SafePointer<juce::Component> menuWindow;  // the framework's window of this editor's open menu

    /** The key and fixed scale the LOCK item reads, as the menu was built: detection moves on
        while the menu is open, and LOCK must set what it showed. A scale of -1: no LOCK item. */
    struct ShownLock
    {
        int key = 0, scale = -1;
    };
    ShownLock shownLock;
    std::array<juce::TextButton, 5> modeButtons;               // index = program
    juce::Label sourceLabel;

    // Set by resized, drawn by paint.
    juce::Rectangle<int> inputLedBounds, sourceLedBounds;
    juce::Rectangle<int> panelBounds;
    int panelInset = 9;

    // The lights' state, kept by the refresh.
    float inputLevel = 0.0f;
    bool inputClip = false;
    int inputClipHold = 0;
    float sourceLevel = 0.0f;
    bool sourceClip = false;
    int sourceClipHold = 0;
    float midiFlash = 0.0f;
    int lastSource = -1;

    juce::Component screenBox;   // never shown: only its bounds place the display and its bezel
    TalkScreen screen;
    juce::Image backgroundTexture;

    // The layers under the lights, rendered once per size and pixel scale: the light
    // repaints 30 times a second and a full repaint then cost a copy, not the gradients.
    juce::Image backgroundCache;
    float backgroundCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurmelioProcessorEditor)
};

} // namespace murmelio
