#include "engine/voice/DecimatedVoiceEngine.h"

#include "engine/dsp/FirDesign.h"
#include "engine/dsp/Kernels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void DecimatedVoiceEngine::prepare (double hostRate, int maxBlockSize)
{
    factor = factorForRate (hostRate);
    stages = factor == 4 ? 2 : (factor == 2 ? 1 : 0);
    engineRate = hostRate / factor;

    VoiceEngine::prepare (engineRate);

    // Kaiser-windowed sinc (beta 8), cut-off at 0.19 of the faster rate, unity gain at DC.
    designKaiserLowPass (taps, numTaps, 0.38, 8.0);
    // The doubling stage's two phases: after a value the even taps meet the values, after its
    // zero the odd ones.
    for (int q = 0; q < numTaps; ++q)
        (q % 2 == 0 ? evenTaps[q / 2] : oddTaps[q / 2]) = taps[q];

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

// The taps meet the line oldest sample first; each output is a dot product in double precision
// (the rate adapter's FIR kernel). The stages work in pieces, each with the line's history in
// front of it in one run of doubles, so every output reads its inputs in a row.
namespace
{
constexpr int piece = 256; // input samples handled per pass over a stage
} // namespace

int DecimatedVoiceEngine::decimateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    const auto& k = kernels();
    int produced = 0;
    for (int begin = 0; begin < count; begin += piece)
    {
        const int n = std::min (piece, count - begin);
        const float* const in = input + begin;

        // The stream oldest first: the line's newest 62 samples, then this piece. After the write
        // of in[i] the line holds stream[i … i + 62], which the taps meet in order.
        constexpr int history = numTaps - 1;
        double stream[history + piece];
        for (int j = 0; j < history; ++j)
            stream[j] = state.line[state.position + 1 + j];
        for (int i = 0; i < n; ++i)
            stream[history + i] = in[i];

        // The first output comes with the input that brings the phase to 2, then every second one.
        const int first = 1 - state.phase;
        const int outputs = n > first ? (n - first + 1) / 2 : 0;
        k.firSums (taps, numTaps, stream + first, 2, outputs, output + produced, 1);
        produced += outputs;

        for (int i = 0; i < n; ++i)
        {
            state.line[state.position] = in[i];
            state.line[state.position + numTaps] = in[i];
            if (++state.position == numTaps)
                state.position = 0;
            if (++state.phase == 2)
                state.phase = 0;
        }
    }
    return produced;
}

int DecimatedVoiceEngine::interpolateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    const auto& k = kernels();
    for (int begin = 0; begin < count; begin += piece)
    {
        const int n = std::min (piece, count - begin);
        const float* const in = input + begin;
        float* const out = output + 2 * begin;

        // The values oldest first: the line's last 31 values (its odd entries, newest last, as
        // every value was followed by a zero), then 2·x of this piece. After the write of value
        // i the value on tap 62 − 2q is values[i + 31 − q]; after its zero, tap 61 − 2q holds it.
        constexpr int history = numTaps / 2;
        double values[history + piece];
        for (int q = 0; q < history; ++q)
            values[history - 1 - q] = state.line[state.position + numTaps - 2 - 2 * q];
        for (int i = 0; i < n; ++i)
            values[history + i] = static_cast<double> (2.0f * in[i]);

        k.firSums (evenTaps, history + 1, values, 1, n, out, 2);   // after the value
        k.firSums (oddTaps, history, values + 1, 1, n, out + 1, 2); // after its zero

        for (int i = 0; i < n; ++i)
        {
            const float value = 2.0f * in[i];
            state.line[state.position] = value;
            state.line[state.position + numTaps] = value;
            if (++state.position == numTaps)
                state.position = 0;
            state.line[state.position] = 0.0f;
            state.line[state.position + numTaps] = 0.0f;
            if (++state.position == numTaps)
                state.position = 0;
        }
    }
    return 2 * count;
}

} // namespace murmelio
