#include "tests/editor/display/TalkScreenRig.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace murmelio;

// The mouth display's cost on the message thread: one tick (drain the FIFO, transform, band
// and motion update), one paint into an image of the display's size, and the two together,
// as a window does 60 times a second. "core%@60/s" is the share of one core that takes.
namespace
{
struct ScreenBenchFixture
{
    explicit ScreenBenchFixture (int side)
        : screen (harness.processor), probe { screen }, image (juce::Image::ARGB, side, side, true)
    {
        harness.prepare (44100.0, 512);
        screen.setSize (side, side);
        SyntheticVoice v;
        v.f0 = 196.0;
        v.sampleRate = 44100.0;
        v.numSamples = 44100;
        voice = makeVoice (v);
        for (int i = 0; i < 30; ++i) // a sung vowel, settled
            feedAndTick (706);
    }

    /** What the audio thread would push in one tick's time, then the tick. */
    void feedAndTick (int samples)
    {
        int start1, size1, start2, size2;
        auto& fifo = harness.processor.sampleFifo;
        fifo.prepareToWrite (samples, start1, size1, start2, size2);
        auto& ring = harness.processor.sampleFifoBuffer;
        for (int i = 0; i < size1 + size2; ++i)
        {
            ring[static_cast<size_t> (i < size1 ? start1 + i : start2 + i - size1)] = voice[position];
            position = (position + 1) % voice.size();
        }
        fifo.finishedWrite (size1 + size2);
        probe.tick();
    }

    void paint()
    {
        juce::Graphics g (image);
        screen.paint (g);
    }

    ProcessorHarness harness;
    TalkScreen screen;
    TalkScreenProbe probe;
    juce::Image image;
    std::vector<float> voice;
    size_t position = 0;
};

// Runs the loop and reports the share of one core, in per cent, that 60 iterations a second take.
template <typename Body>
void runAtSixtyPerSecond (benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["core%@60/s"] = benchmark::Counter (elapsed.count() * 60.0 * 100.0, benchmark::Counter::kAvgIterations);
}

// Args: samples waiting (706 are 16 ms at 44.1 kHz; 8191 a full FIFO, the first tick of a window).
void TalkScreenTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ScreenBenchFixture fixture (360);
    runAtSixtyPerSecond (state, [&] { fixture.feedAndTick (static_cast<int> (state.range (0))); });
}

// Args: side in pixels (89 at the smallest window, 360 at the largest), wide open (1) or a sung vowel (0).
void TalkScreenPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ScreenBenchFixture fixture (static_cast<int> (state.range (0)));
    if (state.range (1) != 0)
    {
        MouthBands ones;
        ones.fill (1.0f);
        fixture.probe.setState (ones, ones, 1.0f, 1.0f);
    }
    runAtSixtyPerSecond (state, [&] { fixture.paint(); });
}

// One frame as an open window runs it: a tick of 16 ms of samples, then the paint. Args: side.
void TalkScreenFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ScreenBenchFixture fixture (static_cast<int> (state.range (0)));
    runAtSixtyPerSecond (state, [&]
    {
        fixture.feedAndTick (706);
        fixture.paint();
    });
}
} // namespace

BENCHMARK (TalkScreenTick)->ArgName ("waiting")->Arg (706)->Arg (8191)->Unit (benchmark::kMicrosecond);
BENCHMARK (TalkScreenPaint)->ArgNames ({ "side", "open" })->Args ({ 89, 0 })->Args ({ 360, 0 })->Args ({ 360, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK (TalkScreenFrame)->ArgName ("side")->Arg (89)->Arg (360)->Unit (benchmark::kMicrosecond);
