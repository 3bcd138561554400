#pragma once

#include "editor/display/TalkScreen.h"
#include "tests/support/ProcessorHarness.h"

#include <algorithm>
#include <vector>

namespace murmelio
{

// Tests' access to the display: the tick, run by hand, and the analysis state.
struct TalkScreenProbe
{
    TalkScreen& screen;

    void tick() { screen.timerCallback(); }

    const MouthBands& fastBands() const { return screen.fastBands; }
    const MouthBands& slowBands() const { return screen.slowBands; }
    float activity() const { return screen.activity; }
    float openness() const { return screen.openness; }
    const juce::Path& mouthPath() const { return screen.mouthPath; }

    /** The history, oldest sample first. */
    std::vector<float> history() const
    {
        std::vector<float> samples;
        for (int i = 0; i < TalkScreen::historySize; ++i)
            samples.push_back (screen.history[static_cast<size_t> ((screen.historyWritePos + i) % TalkScreen::historySize)]);
        return samples;
    }

    void setState (const MouthBands& fast, const MouthBands& slow, float activity, float openness)
    {
        screen.fastBands = fast;
        screen.slowBands = slow;
        screen.activity = activity;
        screen.openness = openness;
    }
};

// A processor playing into a display. Each tick first renders the samples that 16 ms bring
// at the processor's rate, from a looping signal, then runs the display's tick.
class TalkScreenRig
{
public:
    /** `dry` passes the signal through unchanged (mix 0, no carrier): the display then sees
        exactly what is played; otherwise the default talking road runs. */
    explicit TalkScreenRig (bool dry = true, double sampleRate = 44100.0, int blockSize = 512)
        : rate (sampleRate), block (blockSize)
    {
        if (dry)
        {
            harness.set ("mix", 0);
            harness.set ("mode", 2);
        }
        harness.prepare (sampleRate, blockSize);
    }

    int samplesPerTick() const { return static_cast<int> (rate * 0.016 + 0.5); }

    /** Renders n samples of the signal into the FIFO (as the audio thread would) and returns the output. */
    std::vector<float> render (int n) { return harness.render (nextInput (n), block); }

    /** n samples of the signal, in blocks, as a host plays them with its bypass engaged. */
    void renderBypassed (int n) { harness.renderBypassed (nextInput (n), block); }

    void play (std::vector<float> newSignal)
    {
        signal = std::move (newSignal);
        position = 0;
    }

    void tick()
    {
        render (samplesPerTick());
        probe.tick();
    }

    /** A tick while the host bypasses the plug-in. */
    void bypassedTick()
    {
        renderBypassed (samplesPerTick());
        probe.tick();
    }

    double rate;
    int block;
    ProcessorHarness harness;
    TalkScreen screen { harness.processor };
    TalkScreenProbe probe { screen };

private:
    std::vector<float> nextInput (int n)
    {
        std::vector<float> in (static_cast<size_t> (n), 0.0f);
        if (! signal.empty())
            for (auto& x : in)
            {
                x = signal[position];
                position = (position + 1) % signal.size();
            }
        return in;
    }

    std::vector<float> signal;
    size_t position = 0;
};

} // namespace murmelio
