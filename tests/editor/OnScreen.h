#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace murmelio
{

/**
    Tests that need the X server itself, not only a window's peer: the framework's popup menus
    place themselves on a screen and crash the process when it has none. Without a server such
    a test is skipped, saying why; where the variable CI is set it fails instead, so that a
    continuous-integration run without its X server cannot pass by skipping.
*/
class OnXServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

/**
    A component in a real top-level window on the X server the tests run under, mapped
    beyond the screen's edge. The mouse is driven through the window's peer, the road
    the system's own mouse events take: enter, move and exit reach the components under
    the pointer, presses and drags are mouse gestures. Message thread only.
*/
class OnScreen
{
public:
    explicit OnScreen (juce::Component& content);
    ~OnScreen();

    /** Moves the mouse, no button held, to a point of a component in the window (its centre by default). */
    void hover (juce::Component& target, juce::Point<float> point);
    void hover (juce::Component& target) { hover (target, target.getLocalBounds().toFloat().getCentre()); }

    /** Moves the mouse onto the window itself, over none of its children. */
    void hoverNothing();

    /** Presses the left button where the mouse is, drags it by steps and lets go. */
    void press();
    void dragBy (juce::Point<float> offset, int steps = 8);
    void release();

    void click (juce::Component& target);

private:
    void send (juce::Point<float> position, juce::ModifierKeys buttons);

    juce::Component& window;
    juce::Point<float> mouse;
    bool held = false;
    juce::int64 time;

    JUCE_DECLARE_NON_COPYABLE (OnScreen)
};

} // namespace murmelio
