#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murmelio
{

/** Under the mouse or being dragged (children not counted) and enabled, parents included:
    the state in which the look lights a control up. */
inline bool isHovered (const juce::Component& component)
{
    return component.isMouseOverOrDragging() && component.isEnabled();
}

} // namespace murmelio
