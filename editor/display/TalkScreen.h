#pragma once

#include "editor/display/MouthAnalysis.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace murmelio
{

class MurmelioProcessor;

/**
    The animated mouth in the middle of the window. Every 16 ms it drains the output
    samples that the audio thread pushed into the processor's sample FIFO (it is the FIFO's
    only reader), keeps the newest 2048, measures them in 32 bands and follows the voice's
    activity and loudness; `paint` draws the lips and the opening from those values, clipped
    to a circle, over the bezel that the window paints behind it. Mouse clicks pass through.
*/
class TalkScreen : public juce::Component,
                   private juce::Timer
{
public:
    explicit TalkScreen (MurmelioProcessor& processor);
    ~TalkScreen() override;

    void paint (juce::Graphics& g) override;

private:
    friend struct TalkScreenProbe; // tests drive the ticks and read the analysis through it

    void timerCallback() override;
    void drainSampleFifo() noexcept;
    void analyseSpectrum() noexcept;

    static constexpr int historySize = mouthSpectrumSize;

    MurmelioProcessor& audioProcessor;
    juce::dsp::FFT fft { 11 };
    juce::dsp::WindowingFunction<float> window { static_cast<size_t> (mouthSpectrumSize),
                                                 juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, historySize> history {};
    int historyWritePos = 0; // next write, and the oldest sample
    MouthBands fastBands {};
    MouthBands slowBands {};
    juce::Path mouthPath; // the opening, rebuilt by every paint
    float activity = 1.0f;
    float openness = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkScreen)
};

} // namespace murmelio
