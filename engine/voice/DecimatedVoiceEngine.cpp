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

// The taps meet the inputs oldest first; the sums run in double precision (the rate adapter's
// FIR kernel). The stages work in pieces, each with the stage's history in front of it in one
// row of doubles. Both stages run as two phases over contiguous rows: the halving stage's
// inputs split into those that complete an output and those between, which meet the even and
// the odd taps; the doubling stage's values meet the even taps after each value and the odd
// taps after its zero.
namespace
{
constexpr int piece = 256; // input samples handled per pass over a stage
constexpr int evenCount = DecimatedVoiceEngine::numTaps / 2 + 1;
constexpr int oddCount = DecimatedVoiceEngine::numTaps / 2;
} // namespace

int DecimatedVoiceEngine::decimateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    const auto& k = kernels();
    constexpr int history = numTaps - 1;
    int produced = 0;
    for (int begin = 0; begin < count; begin += piece)
    {
        const int n = std::min (piece, count - begin);
        const float* const in = input + begin;

        // The stream oldest first: the stage's last 62 inputs, then this piece. Output o sums
        // taps[j]·stream[first + 2o + j], its newest input being in[first + 2o].
        double stream[history + piece];
        std::copy_n (state.history, history, stream);
        for (int i = 0; i < n; ++i)
            stream[history + i] = in[i];

        // The first output comes with the input that brings the phase to 2, then every second one.
        const int first = 1 - state.phase;
        const int outputs = n > first ? (n - first + 1) / 2 : 0;
        if (outputs > 0)
        {
            double even[piece / 2 + evenCount], odd[piece / 2 + oddCount], sums[piece / 2 + 1];
            for (int m = 0; m < outputs + evenCount - 1; ++m)
                even[m] = stream[first + 2 * m];
            for (int m = 0; m < outputs + oddCount - 1; ++m)
                odd[m] = stream[first + 2 * m + 1];
            std::fill_n (sums, outputs, 0.0);
            k.firSums (evenTaps, evenCount, even, outputs, sums);
            k.firSums (oddTaps, oddCount, odd, outputs, sums);
            for (int o = 0; o < outputs; ++o)
                output[produced + o] = static_cast<float> (sums[o]);
            produced += outputs;
        }

        std::copy_n (stream + n, history, state.history);
        state.phase = (state.phase + n) % 2;
    }
    return produced;
}

int DecimatedVoiceEngine::interpolateByTwo (const float* input, int count, FirState& state, float* output) const noexcept
{
    const auto& k = kernels();
    constexpr int history = oddCount;
    double* const kept = state.history + (numTaps - 1 - history);
    for (int begin = 0; begin < count; begin += piece)
    {
        const int n = std::min (piece, count - begin);
        const float* const in = input + begin;
        float* const out = output + 2 * begin;

        // The values oldest first: the stage's last 31 values, then 2·x of this piece. After
        // value i the tap 2q meets values[i + q]; after its zero, the tap 2q + 1 meets values[i + 1 + q].
        double values[history + piece];
        std::copy_n (kept, history, values);
        for (int i = 0; i < n; ++i)
            values[history + i] = static_cast<double> (2.0f * in[i]);

        double afterValue[piece], afterZero[piece];
        std::fill_n (afterValue, n, 0.0);
        std::fill_n (afterZero, n, 0.0);
        k.firSums (evenTaps, evenCount, values, n, afterValue);
        k.firSums (oddTaps, oddCount, values + 1, n, afterZero);
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = static_cast<float> (afterValue[i]);
            out[2 * i + 1] = static_cast<float> (afterZero[i]);
        }

        std::copy_n (values + n, history, kept);
    }
    return 2 * count;
}

} // namespace murmelio
