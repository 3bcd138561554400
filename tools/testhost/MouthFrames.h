#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

/**
    A strip of frames of the plug-in's window taken while audio plays: the square in the
    middle of the plug-in's view, as tall as the view, where the mouth display sits. In
    each frame the mouth's opening is measured: the display draws it in opaque black, and
    its height in the view's middle column is how far the mouth is open. The host reaches
    the plug-in only as a DAW does, so the pixels are all it has to go by.
*/
class MouthFrames
{
public:
    /** `view`: the plug-in's view, in `window`'s coordinates. */
    MouthFrames (juce::Component& window, juce::Rectangle<int> view);

    /** Takes a frame now; `seconds` is how much audio has been played. Throws HostError if
        the window cannot be read. */
    void capture (double seconds);

    /** One "mouth-opening:" line per frame: the audio time in ms and the opening in pixels. */
    void print() const;

    /** Writes the frames to `dir` as frame-0000.png, frame-0001.png, ... (replacing older ones). */
    void write (const std::string& dir) const;

private:
    struct Frame
    {
        double seconds;
        int opening;
        std::vector<std::uint32_t> pixels;
    };

    juce::Component& window;
    juce::Rectangle<int> area;
    int middleColumn;
    std::vector<Frame> frames;
};
