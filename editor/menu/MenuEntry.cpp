#include "editor/menu/MenuEntry.h"

#include "editor/look/Palette.h"
#include "engine/processor/MurmelioProcessor.h"

namespace murmelio
{

MurmelioProcessorEditor::MenuEntry::MenuEntry (MurmelioProcessorEditor& editor, std::int32_t entryKind,
                                               std::int32_t entryIndex, juce::String entryText)
    : juce::PopupMenu::CustomComponent (entryKind != keyKind),   // sources and scales close the menu
      owner (&editor),
      kind (entryKind),
      selectsOnMouseUp (entryKind == keyKind),
      index (entryIndex),
      text (std::move (entryText))
{
}

MurmelioProcessorEditor::MenuEntry::~MenuEntry() = default;

bool MurmelioProcessorEditor::MenuEntry::isCurrentChoice() const
{
    if (owner == nullptr)
        return false;

    auto& state = owner->valueTreeState;
    const int scale = choiceIndex (state.getRawParameterValue ("scale"));
    const int detected = owner->audioProcessor.detectedKey.load();

    if (kind == sourceKind)
        return index == choiceIndex (state.getRawParameterValue ("mode"));

    if (kind == scaleKind)
        return index == scale || (isAutomaticScale (scale) && index == fixedScaleOfDetectedKey (scale, detected));

    if (isAutomaticScale (scale))
        return index == detected % 12;
    if (scale == 0 || scale == scaleFree)   // CHROMATIC and FREE have no key
        return false;
    return index == choiceIndex (state.getRawParameterValue ("key"));
}

void MurmelioProcessorEditor::MenuEntry::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;   // the menu is closing with its window

    // The look turns the marker colour into its accent fill; the entry draws nothing else.
    const auto* textColour = isCurrentChoice() ? &selectedItemMarker : nullptr;
    getLookAndFeel().drawPopupMenuItem (g, { 0, 0, getWidth(), getHeight() }, false, true, isItemHighlighted(),
                                        false, false, text, {}, nullptr, textColour);
}

void MurmelioProcessorEditor::MenuEntry::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, idealWidth, idealHeight);
}

void MurmelioProcessorEditor::MenuEntry::mouseUp (const juce::MouseEvent& event)
{
    if (! selectsOnMouseUp || owner == nullptr)
        return;   // the menu handles a source or scale click itself

    const auto point = event.getPosition();
    if (point.x < 0 || point.y < 0 || point.x >= getWidth() || point.y >= getHeight())
        return;

    // A key means nothing under CHROMATIC, FREE or a detected key: the key brings a fixed scale with it.
    const int scale = choiceIndex (owner->valueTreeState.getRawParameterValue ("scale"));
    if (scale == 0 || scale >= scaleAuto)
        owner->setChoiceParameter ("scale", scale == scaleAutoPenta ? 10 : 1);
    owner->setChoiceParameter ("key", index);

    // Every entry of the open menu redraws its mark.
    if (auto* menuWindow = getTopLevelComponent())
        menuWindow->repaint();
}

} // namespace murmelio
