/*
 * Measures the synthesizer's render cost with notes held. The notes and a controller are delivered
 * in one untimed render; after that, each timed iteration renders a 512-sample block with no new
 * events. The counters turn the number of blocks into samples per second and into multiples of
 * real time at the chosen rate.
 */
#include "engine/synth/MidiSynth.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace murmelio;

namespace
{
constexpr int blockSize = 512;

// The synthesizer with held notes, in host-sized blocks; args: sounding voices, sample rate.
// Colour 0.7 keeps the colour shaper's saturation path in the measurement.
void MidiSynthRender (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const double sampleRate = (double) state.range (1);

    MidiSynth synth;
    synth.prepare (sampleRate, blockSize);
    VoiceSettings settings;
    std::vector<float> out (blockSize);

    juce::MidiBuffer notes;
    // Notes a minor third apart starting from 48, so ten voices reach note 75.
    for (int k = 0; k < voices; ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), 0);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    // This untimed render starts the notes, so the timing covers only voices that are already
    // held.
    synth.render (notes, out.data(), blockSize, 0.7f, settings);

    const juce::MidiBuffer none;
    for (auto _ : state)
    {
        synth.render (none, out.data(), blockSize, 0.7f, settings);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    const double samples = (double) blockSize * (double) state.iterations();
    state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (MidiSynthRender)->ArgNames ({ "voices", "rate" })->Args ({ 1, 48000 })->Args ({ 10, 48000 })->Args ({ 1, 96000 })->Args ({ 10, 96000 });
