#pragma once

#include <benchmark/benchmark.h>

// Throughput of a per-sample block: samples per second and multiples of real time at 48 kHz.
inline void setSampleCounters (benchmark::State& state, double samplesPerIteration)
{
    const double samples = samplesPerIteration * static_cast<double> (state.iterations());
    state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["x realtime@48k"] = benchmark::Counter (samples / 48000.0, benchmark::Counter::kIsRate);
}
