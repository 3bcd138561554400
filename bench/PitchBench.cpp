#include "engine/pitch/KeyDetector.h"
#include "engine/pitch/NoteTracker.h"
#include "engine/pitch/YinPitchDetector.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace murmelio;

namespace
{
std::vector<float> voiceLike (double rate, int samples)
{
    std::vector<float> out (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
    {
        double sum = 0.0;
        for (int k = 1; k <= 12; ++k)
            sum += std::sin (2.0 * M_PI * 180.0 * k * i / rate) / k;
        out[static_cast<size_t> (i)] = static_cast<float> (0.1 * sum);
    }
    return out;
}

// Reports how many times faster than real time the work runs at the engine rate.
void reportRealTime (benchmark::State& state, double rate, double samplesPerIteration)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * samplesPerIteration / rate;
    state.counters["xRealTime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

// The detector per engine sample: low-pass on every sample, an analysis every 8 ms.
static void PitchDetectorPerSample (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const auto signal = voiceLike (rate, static_cast<int> (rate)); // one second
    YinPitchDetector detector;
    detector.prepare (rate);
    for (auto _ : state)
    {
        int analyses = 0;
        for (float x : signal)
            analyses += detector.pushSample (x) ? 1 : 0;
        benchmark::DoNotOptimize (analyses);
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (signal.size()));
    reportRealTime (state, rate, static_cast<double> (signal.size()));
}
BENCHMARK (PitchDetectorPerSample)->Arg (22050)->Arg (44100)->Arg (48000)->Arg (50000)->Unit (benchmark::kMicrosecond);

// One analysis (difference function over the whole window and every lag).
static void PitchDetectorAnalysis (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const auto signal = voiceLike (rate, static_cast<int> (0.1 * rate));
    YinPitchDetector detector;
    detector.prepare (rate);
    for (float x : signal)
        detector.pushSample (x);
    for (auto _ : state)
    {
        detector.analyse();
        benchmark::DoNotOptimize (detector.f0);
    }
    // One analysis stands for one hop of audio.
    reportRealTime (state, rate, static_cast<double> (detector.decimation * detector.hop));
}
BENCHMARK (PitchDetectorAnalysis)->Arg (22050)->Arg (44100)->Arg (48000)->Arg (50000);

// The tracker and the key detector per analysis frame.
static void NoteAndKeyPerFrame (benchmark::State& state)
{
    NoteTracker tracker;
    KeyDetector keys;
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase += 0.29f;
        const float f0 = 220.0f * std::exp2 (0.04f * std::sin (phase));
        tracker.update (f0, -20.0f);
        keys.addObservation (tracker.getSmoothedNote(), -20.0f);
        keys.update();
        benchmark::DoNotOptimize (keys.pitchClassMask (false));
    }
}
BENCHMARK (NoteAndKeyPerFrame);
