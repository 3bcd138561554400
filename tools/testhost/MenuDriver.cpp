#include "MenuDriver.h"

#include "CommandLine.h"
#include "Commands.h"
#include "ScreenText.h"
#include "WindowPictures.h"

#include "MurmelioAssets.h"

#include <algorithm>

namespace
{
// The line that shows the text matches it all but pixel for pixel; other lines stay below this.
constexpr float sameTextScore = 0.93f;
// The menu ignores clicks in its first quarter of a second.
constexpr int menuSettleMs = 400;

bool stillShown (const PopupWindow& window)
{
    const auto shown = listPopupWindows();
    return std::any_of (shown.begin(), shown.end(), [&] (const PopupWindow& w) { return w.handle == window.handle; });
}
} // namespace

MenuDriver::MenuDriver (juce::Component& pluginWindow)
    : editor (pluginWindow),
      typeface (juce::Typeface::createSystemTypefaceFor (MurmelioAssets::LeagueSpartanMedium_ttf,
                                                         static_cast<size_t> (MurmelioAssets::LeagueSpartanMedium_ttfSize)))
{
}

void MenuDriver::click (int screenX, int screenY)
{
    movePointer (screenX, screenY);
    pumpMessages (200);   // the window sees the pointer arrive and highlights what is under it
    setPointerButtonDown (true);
    pumpMessages (80);
    setPointerButtonDown (false);
    pumpMessages (250);
}

void MenuDriver::open()
{
    const auto before = listPopupWindows();

    // The plug-in's menu button sits at the top centre of its window, whatever the window's size.
    const auto bounds = editor.getScreenBounds();
    click (bounds.getCentreX(), bounds.getY() + bounds.getHeight() * 65 / 1000);

    for (int waited = 0; waited < 3000; waited += 50)
    {
        // The largest popup that was not there before the click: tooltips are small.
        PopupWindow found;
        for (const auto& w : listPopupWindows())
            if (std::none_of (before.begin(), before.end(), [&] (const PopupWindow& b) { return b.handle == w.handle; })
                && w.width * w.height > found.width * found.height)
                found = w;

        if (found.handle != nullptr)
        {
            menu = found;
            pumpMessages (menuSettleMs);
            return;
        }
        pumpMessages (50);
    }
    throw HostError ("the menu button opened no menu");
}

bool MenuDriver::isOpen() const
{
    return menu.handle != nullptr && stillShown (menu);
}

juce::Image MenuDriver::menuPicture() const
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    if (! captureXWindow (menu.handle, width, height, pixels))
        throw HostError ("cannot read the menu's pixels");
    return imageOf (pixels, width, height);
}

void MenuDriver::pick (const juce::String& text)
{
    if (! isOpen())
        open();

    const auto picture = menuPicture();
    juce::Rectangle<int> best;
    float bestScore = 0.0f;
    for (const auto& line : findTextLines (picture))
    {
        const float score = matchText (picture, line, text, typeface);
        if (score > bestScore)
        {
            bestScore = score;
            best = line;
        }
    }
    if (bestScore < sameTextScore)
        throw HostError ("no menu entry shows '" + text.toStdString() + "'");

    click (menu.x + best.getCentreX(), menu.y + best.getCentreY());
}
