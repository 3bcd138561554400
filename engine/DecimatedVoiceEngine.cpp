#include "engine/DecimatedVoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

// Modified Bessel function of order 0 by its power series, 29 terms.
double besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 29; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}
} // namespace

void DecimatedVoiceEngine::prepare (double hostRate, int maxBlockSize)
{
    factor = factorForRate (hostRate);
    stages = factor == 4 ? 2 : (factor == 2 ? 1 : 0);
    engineRate = hostRate / factor;

    VoiceEngine::prepare (engineRate);

    // Kaiser-windowed sinc (beta 8), cut-off at 0.19 of the faster rate, unity gain at DC.
    const double i0Beta = besselI0 (8.0);
    double sum = 0.0;
    for (int i = 0; i < numTaps; ++i)
    {
        const int c = i - 31;
        const double ideal = c == 0 ? 0.38 : std::sin (0.38 * pi * c) / (pi * c);
        const double u = 2.0 * i / 62.0 - 1.0;
        const double window = besselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - u * u))) / i0Beta;
        taps[i] = ideal * window;
        sum += taps[i];
    }
    for (double& tap : taps)
        tap /= sum;

    // A halving stage yields its output on the first of each pair of inputs, so that each stage
    // delays by exactly 31 samples of its faster rate and the whole road by 62 + R (R = 2) or
    // 186 + R (R = 4) host samples, the latency the processor reports.
    for (int k = 0; k < 2; ++k)
    {
        voiceDecimators[k].clear();
        voiceDecimators[k].phase = 1;
        carrierDecimators[k].clear();
        carrierDecimators[k].phase = 1;
        interpolators[k].clear();
    }

    preparedBlockSize = std::max (1, maxBlockSize);
    const size_t padded = static_cast<size_t> (preparedBlockSize) + 64;
    voiceBuffer.assign (padded, 0.0f);
    carrierBuffer.assign (padded, 0.0f);
    scratchBuffer.assign (4 * padded, 0.0f);
    interpolationBuffer.assign (2 * padded, 0.0f);
    outputRing.assign (4 * padded + 64, 0.0f);

    // The ring starts R samples ahead, so it never runs dry while the halving holds samples back.
    ringRead = 0;
    ringWrite = factor;
}

void DecimatedVoiceEngine::process (float* voice, const float* carrier, int n, VoiceSettings& settings) noexcept
{
    processWith (voice, carrier, n, settings, [this] (float* samples, int count, const VoiceSettings& s) noexcept {
        VoiceEngine::process (samples, count, s);
    });
}

// The taps meet the line oldest sample first; the sum runs in double precision in tap order.
float DecimatedVoiceEngine::firSum (const double* t, const float* line) noexcept
{
    double acc = 0.0;
    for (int j = 0; j < numTaps; ++j)
        acc += t[j] * line[j];
    return static_cast<float> (acc);
}

// After a doubling stage has written its zero, every even tap meets a zero; after the value,
// every odd one. Skipping those terms leaves the sum unchanged.
float DecimatedVoiceEngine::firSumEven (const double* t, const float* line) noexcept
{
    double acc = 0.0;
    for (int j = 0; j < numTaps; j += 2)
        acc += t[j] * line[j];
    return static_cast<float> (acc);
}

float DecimatedVoiceEngine::firSumOdd (const double* t, const float* line) noexcept
{
    double acc = 0.0;
    for (int j = 1; j < numTaps; j += 2)
        acc += t[j] * line[j];
    return static_cast<float> (acc);
}

int DecimatedVoiceEngine::decimateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    int produced = 0;
    for (int i = 0; i < count; ++i)
    {
        state.line[state.position] = input[i];
        state.line[state.position + numTaps] = input[i];
        if (++state.position == numTaps)
            state.position = 0;

        if (++state.phase == 2)
        {
            state.phase = 0;
            output[produced++] = firSum (taps, state.line + state.position);
        }
    }
    return produced;
}

int DecimatedVoiceEngine::interpolateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float value = 2.0f * input[i];
        state.line[state.position] = value;
        state.line[state.position + numTaps] = value;
        if (++state.position == numTaps)
            state.position = 0;
        // The newest sample (the value) meets the last tap, so the values sit on the even taps.
        output[2 * i] = firSumEven (taps, state.line + state.position);

        state.line[state.position] = 0.0f;
        state.line[state.position + numTaps] = 0.0f;
        if (++state.position == numTaps)
            state.position = 0;
        output[2 * i + 1] = firSumOdd (taps, state.line + state.position);
    }
    return 2 * count;
}
