#include "tests/editor/OnScreen.h"

#include "tests/editor/EditorProbe.h"
#include "tools/testhost/XDisplay.h"

namespace murmelio
{

namespace
{
/** A point of the window, outside every child: its first child-free pixel from the top left. */
juce::Point<float> bareSpot (juce::Component& window)
{
    for (int y = 0; y < window.getHeight(); ++y)
        for (int x = 0; x < window.getWidth(); ++x)
            if (window.getComponentAt (x, y) == &window)
                return { static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f };
    ADD_FAILURE() << "the window has no spot without a child";
    return {};
}
/** The framework finds its screens through the X server; with none it has no screen at all. */
bool hasScreen()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool isContinuousIntegration()
{
    const auto ci = juce::SystemStats::getEnvironmentVariable ("CI", {}).trim().toLowerCase();
    return ci.isNotEmpty() && ci != "0" && ci != "false";
}
} // namespace

void OnXServerTest::SetUp()
{
    if (! hasScreen())
    {
        if (isContinuousIntegration())
            FAIL() << "needs an X server (run under xvfb-run); CI is set, so every test must run";
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    }

    installXErrorHandler();   // as a host does: see OnScreen
}

OnScreen::OnScreen (juce::Component& content)
    : window (content), time (juce::Time::currentTimeMillis())
{
    // Without a window manager the framework's window property queries draw X errors, which
    // Xlib's own handler would answer by ending the process; a host installs its own, so do we.
    installXErrorHandler();

    // Mapped, but beyond the screen's edge: tests running beside these ones read their own
    // windows' pixels from the X server, which a window of ours must never cover, and the
    // real pointer cannot reach it, so only the events sent here move the mouse over it.
    window.setTopLeftPosition (-4000, -4000);
    window.addToDesktop (0);
    window.setVisible (true);
    deliverPendingMessages();
    EXPECT_NE (window.getPeer(), nullptr) << "no window on the X server";
}

OnScreen::~OnScreen()
{
    if (held)
        release();
    hoverNothing();
    window.removeFromDesktop();
    deliverPendingMessages();
}

void OnScreen::send (juce::Point<float> position, juce::ModifierKeys buttons)
{
    mouse = position;
    time += 20;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
    if (auto* peer = window.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    deliverPendingMessages();
}

void OnScreen::hover (juce::Component& target, juce::Point<float> point)
{
    send (window.getLocalPoint (&target, point), {});
}

void OnScreen::hoverNothing() { send (bareSpot (window), {}); }

void OnScreen::press()
{
    // Presses far apart in time: two of them are never taken for a double click.
    time += 1000;
    held = true;
    send (mouse, juce::ModifierKeys::leftButtonModifier);
}

void OnScreen::dragBy (juce::Point<float> offset, int steps)
{
    const auto start = mouse;
    for (int i = 1; i <= steps; ++i)
        send (start + offset * (static_cast<float> (i) / static_cast<float> (steps)), juce::ModifierKeys::leftButtonModifier);
}

void OnScreen::release()
{
    held = false;
    send (mouse, {});
}

void OnScreen::click (juce::Component& target)
{
    hover (target);
    press();
    release();
}

} // namespace murmelio
