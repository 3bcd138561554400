#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murmelio
{

class MurmelioProcessor;

/** The mouth display in the middle of the window. Clicks pass through it to the window. */
class TalkScreen : public juce::Component
{
public:
    explicit TalkScreen (MurmelioProcessor& processor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkScreen)
};

} // namespace murmelio
