/*
 * Times two voice stages one sample at a time over a fixed 512-sample input at 48 kHz: the colour
 * shaper with the profileTalk settings, and the consonant enhancer fed by a vocoder whose
 * direct-form coefficients are written by hand. Each timed iteration runs a whole block and
 * reports through the shared sample counters.
 */
#include "bench/BenchCounters.h"
#include "engine/voice/ColorShaper.h"
#include "engine/voice/ConsonantEnhancer.h"
#include "engine/voice/LpcVocoder.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/LpcVocoderTestAccess.h"

#include <cmath>
#include <cstdint>

using namespace murmelio;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Colour shaper per sample; arg = colour in per cent (50 neutral, 80 saturation, 100 with noise).
void ColorShaperPerSample (benchmark::State& state)
{
    ColorShaper shaper;
    shaper.prepare (rate);
    const VoiceSettings settings = makeVoiceProfile (profileTalk);
    const float colour = static_cast<float> (state.range (0)) * 0.01f;
    XorshiftNoise random;
    float in[blockSize], out[blockSize];
    for (int i = 0; i < blockSize; ++i)
        in[i] = 0.5f * static_cast<float> (std::sin (0.03 * i));
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[i] = shaper.processSample (in[i], colour, settings, random);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setSampleCounters (state, blockSize);
}

// Consonant enhancer per sample with all three effects at full clarity and an order-64 envelope.
void ConsonantEnhancerPerSample (benchmark::State& state)
{
    LpcVocoder vocoder;
    vocoder.prepare (rate);
    vocoder.configure (makeVoiceProfile (profilePure));
    ConsonantEnhancer enhancer;
    enhancer.prepare (rate);
    VoiceSettings s;
    s.clarityEnhance = 0.5f;
    s.claritySibilance = 0.5f;
    s.clarityFricative = 0.3f;
    // The amounts are derived once from the settings, and the same values go to beginCall and to
    // every sample.
    const auto amounts = ConsonantEnhancer::amountsFrom (s);
    enhancer.beginCall (amounts, vocoder);
    // Runs after beginCall. Coefficients 1 to the order alternate in sign and fall as 1/k, for
    // example -0.5, 0.15 and -0.167.
    for (int k = 1; k <= vocoder.getOrder(); ++k)
        LpcVocoderTestAccess::directForm (vocoder)[k] = (k % 2 ? -0.5f : 0.3f) / static_cast<float> (k);
    float voice[blockSize], out[blockSize];
    for (int i = 0; i < blockSize; ++i)
        voice[i] = 0.2f * static_cast<float> (std::sin (0.2 * i) + std::sin (1.9 * i));
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[i] = enhancer.processSample (voice[i], 0.7f * voice[(i + 7) % blockSize], amounts, vocoder);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setSampleCounters (state, blockSize);
}
} // namespace

BENCHMARK (ColorShaperPerSample)->Arg (50)->Arg (80)->Arg (100);
BENCHMARK (ConsonantEnhancerPerSample);
