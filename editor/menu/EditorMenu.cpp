#include "editor/MurmelioProcessorEditor.h"

#include "editor/menu/MenuEntry.h"
#include "engine/processor/MurmelioProcessor.h"
#include "engine/processor/Parameters.h"

#include <memory>
#include <utility>

namespace murmelio
{

namespace
{
// Result ids: keys 1..12, scales 100..115, LOCK, sources 300..302.
constexpr int keyResultBase = 1;
constexpr int scaleResultBase = 100;
constexpr int lockResult = 200;
constexpr int sourceResultBase = 300;
constexpr int tooltipDelayMs = 500;

struct SourceEntryText
{
    const char* text;
    const char* tooltip;
};

// Index = source.
const SourceEntryText sourceEntryTexts[] = {
    { "VOICE  -  synth played by your voice",
      "VOICE: your singing plays the internal synth (its notes follow your voice, key / scale on the right).\n"
      "80 ms latency, compensated by your DAW." },
    { "MIDI  -  synth played by MIDI notes",
      "MIDI: a MIDI track sent to Murmelio plays the internal synth\n"
      "(10 notes, pitch bend, vibrato on the mod wheel, sustain pedal). No latency." },
    { "SIDECHAIN  -  any sound on the sidechain input",
      "SIDECHAIN: the sound on the sidechain input (synth, guitar...) is shaped by your voice. No latency." },
};

using MenuEntry = MurmelioProcessorEditor::MenuEntry;

void addEntry (juce::PopupMenu& menu, int resultId, std::unique_ptr<MenuEntry> entry)
{
    const auto title = entry->text;
    menu.addCustomItem (resultId, std::move (entry), nullptr, title);
}

juce::String lockText (int scale, int detectedKey)
{
    return "LOCK " + keyNames[detectedKey % 12] + (detectedKey >= 12 ? " MINOR" : " MAJOR")
         + (scale == scaleAutoPenta ? " PENTA" : "");
}
} // namespace

void MurmelioProcessorEditor::openMenu()
{
    auto menu = createMenu();
    showMenu (menu);
}

juce::PopupMenu MurmelioProcessorEditor::createMenu()
{
    const int scale = choiceIndex (valueTreeState.getRawParameterValue ("scale"));
    const int source = choiceIndex (valueTreeState.getRawParameterValue ("mode"));
    shownLock = {};
    const juce::String footer = juce::String ("Version: ") + JucePlugin_VersionString;

    juce::PopupMenu menu;
    const auto addScale = [this, &menu] (int index)
    {
        addEntry (menu, scaleResultBase + index, std::make_unique<MenuEntry> (*this, MenuEntry::scaleKind, index, scaleNames[index]));
    };

    menu.addSectionHeader ("SOURCE");
    for (const int index : { sourceSidechain, sourceMidi, sourceVoice })
    {
        const auto& texts = sourceEntryTexts[index];
        auto entry = std::make_unique<MenuEntry> (*this, MenuEntry::sourceKind, index, texts.text);
        entry->setTooltip (texts.tooltip);
        addEntry (menu, sourceResultBase + index, std::move (entry));
    }

    // Key and scale only mean something to the internal oscillator that follows the voice.
    if (source != sourceVoice)
    {
        menu.addSectionHeader (footer);
        return menu;
    }

    menu.addColumnBreak();
    addScale (scaleAuto);
    addScale (scaleAutoPenta);

    // A key is locked only once one has been detected (no mask yet, or every pitch class, means none).
    const int pitchClasses = audioProcessor.detectedPitchClasses.load();
    if (isAutomaticScale (scale) && pitchClasses != 0 && pitchClasses != 0x0FFF)
    {
        const int detected = audioProcessor.detectedKey.load();
        shownLock = { detected % 12, fixedScaleOfDetectedKey (scale, detected) };
        menu.addItem (lockResult, lockText (scale, detected), true, false);
    }

    addScale (0);
    addScale (scaleFree);
    menu.addSeparator();

    menu.addSectionHeader ("KEY");
    for (int index = 0; index < keyNames.size(); ++index)
        addEntry (menu, keyResultBase + index, std::make_unique<MenuEntry> (*this, MenuEntry::keyKind, index, keyNames[index]));
    menu.addColumnBreak();

    menu.addSectionHeader ("SCALE");
    for (int index = 1; index < scaleAuto; ++index)
        addScale (index);
    menu.addSectionHeader (footer);
    return menu;
}

void MurmelioProcessorEditor::showMenu (juce::PopupMenu& menu)
{
    // One menu at a time, built from the values of this click: this window's menu still open
    // goes first. Another instance's menu in the same process is not ours to close.
    closeMenu();

    menuTooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, tooltipDelayMs);

    // The window's own look draws its menu: the framework's default may be another window's
    // look or, once that window has closed, the framework's own.
    menu.setLookAndFeel (&look);

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&menuButton)
                             .withMinimumWidth (menuButton.getWidth() / 2);

    // The menu dismissed above answers later, with 0: it must not take this menu's tooltips away.
    const int serial = ++menuSerial;
    auto& modalComponents = *juce::ModalComponentManager::getInstance();
    const int modalBefore = modalComponents.getNumModalComponents();
    menu.showMenuAsync (options.withTargetScreenArea (menuTargetArea (menu, options)),
                        [editor = juce::Component::SafePointer<MurmelioProcessorEditor> (this), serial] (int result)
                        {
                            if (editor != nullptr && editor->menuSerial == serial)
                                editor->handleMenuResult (result);
                        });

    // The framework makes the menu's window before it returns and shows it modally, on top of
    // the modal stack: that is the window to close later, and no other.
    if (modalComponents.getNumModalComponents() > modalBefore)
        menuWindow = modalComponents.getModalComponent (0);
}

void MurmelioProcessorEditor::closeMenu()
{
    // What the framework's own dismissal does to a menu window: it lets go of the look (this
    // window's, which may go before the framework deletes the menu window), leaves the modal
    // state with no choice (its answer, 0, arrives later) and hides.
    if (auto* window = menuWindow.getComponent())
    {
        window->setLookAndFeel (nullptr);
        window->exitModalState (0);
        window->setVisible (false);
    }
    menuWindow = nullptr;
}

juce::Rectangle<int> MurmelioProcessorEditor::menuTargetArea (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    auto& lf = getLookAndFeel();
    const int border = lf.getPopupMenuBorderSizeWithOptions (options);
    const int separator = lf.getPopupMenuColumnSeparatorWidthWithOptions (options);

    int total = 0, widest = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int width = 0, height = 0;
        if (item.customComponent != nullptr)
        {
            item.customComponent->getIdealSize (width, height);
        }
        else if (item.isSectionHeader)
        {
            // Sized the way the framework sizes its header items: an item of the text, a quarter wider.
            lf.getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, width, height, options);
            width += width / 4;
        }
        else
        {
            lf.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, options.getStandardItemHeight(),
                                                     width, height, options);
        }

        widest = juce::jmax (widest, width);
        if (item.shouldBreakAfter)
        {
            total += widest + 2 * border + separator;
            widest = 0;
        }
    }
    const int menuWidth = juce::jmax (options.getMinimumWidth(), total + widest + 2 * border);

    const auto button = menuButton.getScreenBounds();
    const auto window = getScreenBounds();
    int x = button.getX() + button.getWidth() / 2 - menuWidth / 2;

    // Kept inside the window only where it fits: a narrower window keeps it centred on the button.
    if (window.getWidth() >= menuWidth)
        x = x < window.getX() ? window.getX() : juce::jmin (x, window.getRight() - menuWidth);

    return { x, button.getY(), menuWidth, button.getHeight() };
}

void MurmelioProcessorEditor::handleMenuResult (int result)
{
    menuTooltipWindow.reset();
    menuWindow = nullptr;
    const auto lock = std::exchange (shownLock, {});

    if (result >= sourceResultBase && result < sourceResultBase + sourceNames.size())
    {
        // A source picked by the user ends the automatic choice for good and cancels one
        // that the processor's timer has not written yet.
        audioProcessor.userChoseSource.exchange (true);
        audioProcessor.pendingSourceSwitch.exchange (-1);
        setChoiceParameter ("mode", result - sourceResultBase);
        return;
    }

    // A detected key becomes the fixed key, set before the scale that leaves detection.
    const auto fixKey = [this] (int key, int fixedScale)
    {
        setChoiceParameter ("key", key);
        setChoiceParameter ("scale", fixedScale);
    };

    if (result == lockResult)
    {
        // What the item read, not what detection has found since the menu opened.
        if (lock.scale >= 0)
            fixKey (lock.key, lock.scale);
        return;
    }

    const int scale = choiceIndex (valueTreeState.getRawParameterValue ("scale"));
    const bool fixedScaleItem = result > scaleResultBase && result < scaleResultBase + scaleAuto;

    if (fixedScaleItem && isAutomaticScale (scale))
    {
        // The tonic detected at the pick: the one the menu button and the key column show now.
        fixKey (audioProcessor.detectedKey.load() % 12, result - scaleResultBase);
    }
    else if (result >= scaleResultBase)
    {
        setChoiceParameter ("scale", result - scaleResultBase);
    }
}

} // namespace murmelio
