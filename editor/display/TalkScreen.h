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
    activity and loudness; `paint` draws the lips and the opening from those values over the
    bezel that the window paints behind it (every outline stays inside the bezel's circle, so
    nothing is clipped). When no samples arrive for longer than a host's block gap (the host
    stopped calling the plug-in), the output is taken for silent and the mouth closes by its
    own laws. Mouse clicks pass through.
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
    int drainSampleFifo() noexcept; // returns how many samples arrived
    void analyseSpectrum (double sampleRate, bool silent) noexcept;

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
    int quietTicks = 0; // ticks in a row that brought no samples: the display's clock for silence

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkScreen)
};

} // namespace murmelio
