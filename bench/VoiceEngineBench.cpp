#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/voice/VoiceSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace murmelio;

// The VOICE path (internal oscillator, lookahead) and the external-carrier path of every program,
// at the usual host rates, in host blocks of 512 samples. The "x realtime" counter is seconds of
// audio processed per second: the multiple of real time on one core.
namespace
{
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586476925286766559;

std::vector<float> makeSungVowel (double hostRate, int numSamples)
{
    // A 150 Hz pulse-rich tone with a slow vibrato and two formant-like partial groups.
    std::vector<float> x (static_cast<size_t> (numSamples));
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double f = 150.0 * (1.0 + 0.01 * std::sin (twoPi * 5.0 * i / hostRate));
        phase += f / hostRate;
        double y = 0.0;
        for (int k = 1; k <= 20; ++k)
            y += std::sin (twoPi * k * phase) / k * (k == 4 || k == 5 || k == 8 ? 3.0 : 1.0);
        x[static_cast<size_t> (i)] = static_cast<float> (0.05 * y);
    }
    return x;
}

void runEngine (benchmark::State& state)
{
    const int program = static_cast<int> (state.range (0));
    const double hostRate = static_cast<double> (state.range (1));
    const bool external = state.range (2) != 0;

    auto engine = std::make_unique<DecimatedVoiceEngine>();
    engine->prepare (hostRate, blockSize);
    const double engineRate = engine->getEngineRate();

    auto settings = makeVoiceProfile (voiceProfileOfProgram[program]);
    settings.scaleMask = 0x0AB5;
    settings.lookaheadSamples = external ? 0 : static_cast<int> (std::lround (0.08 * engineRate));

    const int length = static_cast<int> (hostRate); // one second, looped
    const auto voice = makeSungVowel (hostRate, length);
    std::vector<float> carrier (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        carrier[static_cast<size_t> (i)] = static_cast<float> (0.3 * (2.0 * std::fmod (110.0 * i / hostRate, 1.0) - 1.0));
    std::vector<float> buffer (blockSize);

    int offset = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        if (offset + blockSize > length)
            offset = 0;
        std::copy (voice.begin() + offset, voice.begin() + offset + blockSize, buffer.begin());
        VoiceSettings copy = settings;
        engine->process (buffer.data(), external ? carrier.data() + offset : nullptr, blockSize, copy);
        benchmark::DoNotOptimize (buffer.data());
        offset += blockSize;
        samples += blockSize;
    }
    state.counters["x realtime"] = benchmark::Counter (static_cast<double> (samples) / hostRate, benchmark::Counter::kIsRate);
}

void programsAndRates (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "program", "rate", "external" });
    for (int external : { 0, 1 })
        for (int rate : { 44100, 48000, 96000, 192000 })
            for (int program = 0; program < 5; ++program)
                b->Args ({ program, rate, external });
}
} // namespace

BENCHMARK (runEngine)->Apply (programsAndRates)->Unit (benchmark::kMicrosecond);
