#pragma once

#include <juce_graphics/juce_graphics.h>

// Every picture of the window, drawn at the pixel size the window and its look
// expect. Each returns a full-colour ARGB image; make-assets.sh turns the ones the
// look wants in indexed colour into palette PNGs.
namespace murmelio::art
{

juce::Image panelTexture();                            // 200 x 200, opaque, seamless
juce::Image logo (juce::Typeface::Ptr letters);        // 4000 x 850
juce::Image switchSymbol (bool on);                    // 100 x 100
juce::Image displayBezel();                            // 1000 x 1000
juce::Image knob();                                    // 300 x 300
juce::Image knobHalo();                                // 300 x 300
juce::Image sliderThumb();                             // 200 x 200
juce::Image plate (int width, int height, bool sliced, bool on);  // 400 x 200 or 200 x 200

} // namespace murmelio::art
