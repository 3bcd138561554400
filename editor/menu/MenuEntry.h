#pragma once

#include "editor/MurmelioProcessorEditor.h"
#include "engine/processor/Parameters.h"

#include <cstdint>

namespace murmelio
{

/** AUTO and AUTO PENTA: the key is detected from the voice. */
inline bool isAutomaticScale (int scale) noexcept
{
    return scale == scaleAuto || scale == scaleAutoPenta;
}

/** The fixed scale a detected key stands for under an automatic scale: MAJOR or MINOR,
    MAJOR PENTA or MINOR PENTA under AUTO PENTA. */
inline int fixedScaleOfDetectedKey (int scale, int detectedKey) noexcept
{
    return (scale == scaleAutoPenta ? 9 : 0) + (detectedKey >= 12 ? 1 : 0) + 1;
}

/**
    One source, scale or key of the menu. It draws itself through the look's menu item
    drawing and works out on every paint whether it is the current choice, so its mark
    follows any change while the menu is open. A key entry acts on its own mouse-up and
    leaves the menu open, so that keys can be tried one after another.
*/
struct MurmelioProcessorEditor::MenuEntry : public juce::PopupMenu::CustomComponent,
                                            public juce::SettableTooltipClient
{
    static constexpr std::int32_t keyKind = 0, scaleKind = 1, sourceKind = 2;

    MenuEntry (MurmelioProcessorEditor& owner, std::int32_t kind, std::int32_t index, juce::String text);
    ~MenuEntry() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    /** From the live parameters; under AUTO and AUTO PENTA the detected key counts. */
    bool isCurrentChoice() const;

    // A dismissed menu's window lives on until the framework deletes it, some messages after
    // the editor has gone, and may still paint: the entry must find out that its editor is gone.
    juce::Component::SafePointer<MurmelioProcessorEditor> owner;
    std::int32_t kind;
    bool selectsOnMouseUp;   // key entries only
    std::int32_t index;      // into keyNames or scaleNames, or the `mode` value
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuEntry)
};

} // namespace murmelio
