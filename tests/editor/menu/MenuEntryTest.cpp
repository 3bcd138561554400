#include "tests/editor/menu/MenuTestSupport.h"

#include "editor/look/Palette.h"
#include "tests/editor/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murmelio;

namespace
{
const juce::Colour background { 0xFF1A1A1A };

/** The entries of a freshly built menu, by text; the menu keeps them alive. */
struct BuiltMenu
{
    explicit BuiltMenu (OpenEditor& editor) : menu (editor.probe().createMenu()) {}

    MenuEntry& entry (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* e = dynamic_cast<MenuEntry*> (it.getItem().customComponent.get()); e != nullptr && e->text == text)
                return *e;
        throw std::runtime_error ("no entry " + text.toStdString());
    }

    juce::PopupMenu menu;
};

juce::Image paintEntry (MenuEntry& entry, int width = 200, int height = 22)
{
    entry.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    entry.paint (g);
    return image;
}

/** The columns the text covers: pixels lighter than the divider and the selection fill. */
juce::Range<int> textColumns (const juce::Image& image)
{
    int first = image.getWidth(), last = -1;
    for (int y = 1; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getGreen() > 120)
            {
                first = std::min (first, x);
                last = std::max (last, x);
            }
    return { first, last + 1 };
}
} // namespace

// The mark is worked out at every paint: a change while the menu is open shows at the next one.
TEST (MenuEntry, PaintsTheMarkFromTheLiveParameters)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    applyMenuState (processor, { 0, 5, 2 });   // D DORIAN
    BuiltMenu built (editor);
    auto& dorian = built.entry ("DORIAN");
    auto& minor = built.entry ("MINOR");

    const auto accentFill = background.overlaidWith (accentColour.withAlpha (juce::uint8 (0x47)));
    const auto marginOf = [] (MenuEntry& entry) { return paintEntry (entry).getPixelAt (3, 11); };
    expectNear (marginOf (dorian), accentFill, 1, "DORIAN, the current scale");
    expectNear (marginOf (minor), background, 1, "MINOR");

    setFromHost (processor, "scale", 2.0f);
    expectNear (marginOf (dorian), background, 1, "DORIAN");
    expectNear (marginOf (minor), accentFill, 1, "MINOR, the current scale");

    // Under the mouse the highlight covers the mark.
    minor.setHighlighted (true);
    expectNear (marginOf (minor), juce::Colour (0xFF89508E), 1, "MINOR under the mouse");
    writePicture (paintEntry (minor), "menu-entry-marked-under-mouse.png");
}

// The menu gives each column the width of its widest entry: at the size it asks for, every
// entry's text must show in the embedded face as wide as it does with room to spare, neither
// squeezed to fit nor cut.
TEST (MenuEntry, TheirTextFitsTheirSizeInTheEmbeddedTypeface)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    applyMenuState (processor, { 0, 13, 0, 21, 0x0AB5 });   // VOICE under AUTO: every source, scale and key
    BuiltMenu built (editor);
    EXPECT_EQ (editor.probe().look().getPopupMenuFont().getTypefacePtr()->getName(), "League Spartan");

    int entries = 0;
    for (juce::PopupMenu::MenuItemIterator it (built.menu); it.next();)
    {
        auto* entry = dynamic_cast<MenuEntry*> (it.getItem().customComponent.get());
        if (entry == nullptr)
            continue;
        ++entries;
        SCOPED_TRACE (entry->text);
        int width = 0, height = 0;
        entry->getIdealSize (width, height);
        const auto fitted = textColumns (paintEntry (*entry, width, height));
        const auto free = textColumns (paintEntry (*entry, 3 * width, height));
        EXPECT_GT (fitted.getStart(), 0);
        EXPECT_LT (fitted.getEnd(), width);
        EXPECT_NEAR (fitted.getLength(), free.getLength(), 1);
    }
    EXPECT_EQ (entries, 3 + 16 + 12) << "the sources, scales and keys";
}

// A source entry shows the parameter, not the road: marked even while an automatic switch waits.
TEST (MenuEntry, SourceMarkFollowsTheModeParameter)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    processor.pendingSourceSwitch = 2;
    processor.activeSource = 2;
    BuiltMenu built (editor);
    EXPECT_TRUE (built.entry ("VOICE  -  synth played by your voice").isCurrentChoice());
    EXPECT_FALSE (built.entry ("SIDECHAIN  -  any sound on the sidechain input").isCurrentChoice());
}
