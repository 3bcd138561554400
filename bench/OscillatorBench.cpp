#include "bench/BenchCounters.h"
#include "engine/dsp/Oscillator.h"

using namespace murmelio;

namespace
{
constexpr int blockSize = 512;

// Per sample, as the engine and each synthesizer voice call it; arg = colour in per cent
// (below 50 the saw/triangle blend, from 50 the PolyBLEP saw).
void OscillatorPerSample (benchmark::State& state)
{
    const float colour = static_cast<float> (state.range (0)) * 0.01f;
    double phase = 0.0;
    float out[blockSize];
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[i] = renderOscillatorSample (phase, 220.0 / 48000.0, colour);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setSampleCounters (state, blockSize);
}
} // namespace

BENCHMARK (OscillatorPerSample)->Arg (20)->Arg (80);
