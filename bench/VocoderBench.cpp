#include "bench/BenchCounters.h"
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
