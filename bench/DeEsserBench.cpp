#include "engine/dsp/Noise.h"
#include "engine/processor/DeEsser.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace murmelio;

namespace
{
constexpr int blockSize = 512;

// The de-esser on one channel of 512-sample blocks, as the block road runs it on the wet signal:
// a low tone with noise bursts that cross the threshold now and then; arg = the rate.
void DeEsserBlock (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    DeEsser deEsser;
    deEsser.prepare (sampleRate, blockSize);
    deEsser.enabled = true;
    deEsser.thresholdDb = -30.0f;

    constexpr int blocks = 16;
    juce::AudioBuffer<float> signal (1, blockSize * blocks);
    XorshiftNoise noise { 5 };
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const float burst = (i / 2048) % 2 == 0 ? 0.3f : 0.01f;
        signal.setSample (0, i, 0.3f * (float) std::sin (0.02 * i) + burst * noise.nextSample());
    }

    juce::AudioBuffer<float> block (1, blockSize);
    int at = 0;
    for (auto _ : state)
    {
        block.copyFrom (0, 0, signal, 0, at * blockSize, blockSize);
        deEsser.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
        at = (at + 1) % blocks;
    }

    const double samples = (double) blockSize * (double) state.iterations();
    state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (DeEsserBlock)->ArgName ("rate")->Arg (48000)->Arg (192000);
