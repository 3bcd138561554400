#include "bench/BenchCounters.h"
#include "engine/dsp/Kernels.h"
#include "engine/dsp/kernels/LatticeRun.h"
#include "engine/voice/LpcVocoder.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/LpcVocoderTestAccess.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace murmelio;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> voiceLike (int samples)
{
    std::vector<float> out (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
    {
        double sum = 0.0;
        for (int k = 1; k <= 20; ++k)
            sum += std::sin (2.0 * M_PI * 150.0 * k * i / rate) / (k * (1.0 + std::abs (k * 150.0 - 700.0) / 300.0));
        out[static_cast<size_t> (i)] = static_cast<float> (0.1 * sum);
    }
    return out;
}

// The kernels of the instruction set named by argument `arg`, or null (the run skipped) where
// this processor lacks it.
const KernelTable* tableOrSkip (benchmark::State& state, int arg)
{
    const auto* table = kernelTable (static_cast<InstructionSet> (state.range (arg)));
    if (table == nullptr)
        state.SkipWithError ("this processor lacks the instruction set");
    return table;
}

std::vector<float> noise (int samples)
{
    std::vector<float> out (static_cast<size_t> (samples));
    std::uint32_t state = 1;
    for (auto& s : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        s = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656613e-10f * 0.3f;
    }
    return out;
}

// Whole per-sample cost at 48 kHz including the analysis every 4 ms (30 ms window);
// arg 0 = the working order (16 to 64), arg 1 = direct form kept for the enhancer.
void VocoderPerSample (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    LpcVocoder vocoder;
    vocoder.prepare (rate);
    VoiceSettings s;
    s.lpcOrder = static_cast<int> (std::lround (order * 31250.0 / rate)); // gives `order` at 48 kHz
    vocoder.configure (s);
    LpcVocoderTestAccess::order (vocoder) = order;
    vocoder.setDirectFormEnabled (state.range (1) != 0);

    const int length = 48000;
    const auto voice = voiceLike (length);
    const auto carrier = noise (length);
    int position = 0;
    float out[blockSize];
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[i] = vocoder.processSample (voice[static_cast<size_t> (position + i)], carrier[static_cast<size_t> (position + i)]);
        position = (position + blockSize) % (length - blockSize);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    state.counters["order"] = order;
    setSampleCounters (state, blockSize);
}
} // namespace

BENCHMARK (VocoderPerSample)->ArgsProduct ({ { 16, 32, 46, 64 }, { 0, 1 } });

namespace
{
// The lattice alone over blocks of 512 samples with three glide changes, for each instruction
// set. Args: order, instruction set (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512).
void LatticeRunPerSample (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    const auto* table = tableOrSkip (state, 1);
    if (table == nullptr)
        return;
    const auto carrier = noise (blockSize);
    std::vector<float> k (65), step (65), s (65), target (65), out (blockSize);
    for (int i = 1; i <= 64; ++i)
    {
        k[static_cast<size_t> (i)] = 0.5f * std::sin (0.7f * static_cast<float> (i));
        target[static_cast<size_t> (i)] = 0.5f * std::cos (0.3f * static_cast<float> (i));
    }
    std::vector<LatticeChange> changes { { 10, target.data(), 1.0f / 192.0f }, { 202, k.data(), 1.0f / 192.0f },
                                         { 394, target.data(), 1.0f / 192.0f } };
    for (auto _ : state)
    {
        table->latticeRun ({ order, k.data(), step.data(), s.data(), carrier.data(), out.data(), blockSize,
                             changes.data(), static_cast<int> (changes.size()) });
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setSampleCounters (state, blockSize);
}
} // namespace

BENCHMARK (LatticeRunPerSample)->ArgsProduct ({ { 46, 64 }, { 0, 1, 2, 3 } });

namespace
{
// One autocorrelation of the vocoder's analysis (lags 0 … order of a windowed frame), for each
// instruction set. Args: frame length, order, instruction set (0 scalar … 3 AVX-512).
void AutocorrelationPerAnalysis (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const int order = static_cast<int> (state.range (1));
    const auto* table = tableOrSkip (state, 2);
    if (table == nullptr)
        return;
    const auto values = noise (n);
    std::vector<double> frame (static_cast<size_t> (n) + 160, 0.0);
    for (int i = 0; i < n; ++i)
        frame[static_cast<size_t> (72 + i)] = values[static_cast<size_t> (i)];
    double out[65];
    for (auto _ : state)
    {
        table->autocorrelate (frame.data() + 72, n, order, out);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (AutocorrelationPerAnalysis)->ArgsProduct ({ { 720, 1200 }, { 64 }, { 0, 2, 3 } });
