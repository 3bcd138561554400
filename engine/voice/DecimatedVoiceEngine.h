#pragma once

#include "engine/dsp/RingCopy.h"
#include "engine/voice/VoiceEngine.h"

#include <vector>

namespace murmelio
{

// Keeps the voice engine at a speech-processing rate when the host runs fast: above 50 kHz
// the engine runs at half the host rate, above 100 kHz at a quarter. One 63-tap linear-phase
// low-pass serves every halving and doubling stage. An output ring absorbs the uneven number
// of samples the halving yields per block, so every call returns one sample per input sample
// at a fixed added delay (0, 64 or 190 host samples).
class DecimatedVoiceEngine : public VoiceEngine
{
public:
    static constexpr int numTaps = 63;

    /** A stage's history, oldest first, kept in a row so that a block's inputs follow it: a
        halving stage's last 62 inputs, a doubling stage's last 31 values (at the end). */
    struct FirState
    {
        double history[numTaps - 1] {};
        int phase = 0; // input samples counted toward the next halving output

        void clear() noexcept { *this = FirState(); }
    };

    DecimatedVoiceEngine() = default;
    ~DecimatedVoiceEngine() = default;

    /** Chooses the factor for host rate fs, prepares the engine at fs / factor and sizes every
        buffer for blocks of up to maxBlockSize samples. Allocates. */
    void prepare (double hostRate, int maxBlockSize);

    /** Runs n host samples of voice (in place) and the optional external carrier (n host samples,
        or null for the internal oscillator) through the engine. Stores the carrier pointer of
        the engine rate in settings. n must not exceed the prepared block size. */
    void process (float* voice, const float* carrier, int n, VoiceSettings& settings) noexcept;

    /** One halving stage; returns the number of outputs written. */
    int decimateByTwo (const float* input, int count, FirState& state, float* output) const noexcept;

    /** One doubling stage (zero stuffing with gain 2); writes 2·count outputs and returns that. */
    int interpolateByTwo (const float* input, int count, FirState& state, float* output) const noexcept;

    int getFactor() const noexcept { return factor; }
    double getEngineRate() const noexcept { return engineRate; }

    /** Host samples of delay this adapter adds: 0, 64 or 190 at factor 1, 2 or 4. */
    int getAddedLatency() const noexcept { return stages == 0 ? 0 : (stages == 1 ? 62 : 186) + factor; }

    /** The adapter's factor for a host rate (strict comparisons: 50 kHz gives 1, 100 kHz gives 2). */
    static int factorForRate (double hostRate) noexcept { return hostRate > 100000.0 ? 4 : (hostRate > 50000.0 ? 2 : 1); }

protected:
    // The resampling road around an engine stage; process() runs it with VoiceEngine::process.
    // Kept as a template so a test can put a known stage in the engine's place.
    template <typename EngineStage>
    void processWith (float* voice, const float* carrier, int n, VoiceSettings& settings, EngineStage&& engineStage) noexcept;

private:
    int factor = 1;
    int stages = 0;
    double engineRate = 44100.0;
    double taps[numTaps] {};
    double evenTaps[numTaps / 2 + 1] {};
    double oddTaps[numTaps / 2] {};
    FirState voiceDecimators[2];
    FirState carrierDecimators[2];
    FirState interpolators[2];
    std::vector<float> voiceBuffer;
    std::vector<float> carrierBuffer;
    std::vector<float> scratchBuffer;
    std::vector<float> outputRing;
    std::vector<float> interpolationBuffer;
    int ringRead = 0;
    int ringWrite = 0;
    int preparedBlockSize = 0;
};

template <typename EngineStage>
void DecimatedVoiceEngine::processWith (float* voice, const float* carrier, int n, VoiceSettings& settings,
                                        EngineStage&& engineStage) noexcept
{
    if (n <= 0)
    {
        settings.carrier = carrier;
        engineStage (voice, 0, settings);
        return;
    }

    if (stages == 0)
    {
        settings.carrier = carrier;
        engineStage (voice, n, settings);
        return;
    }

    // A stretch longer than the buffers were sized for is taken in prepared-size pieces.
    while (n > preparedBlockSize)
    {
        processWith (voice, carrier, preparedBlockSize, settings, engineStage);
        voice += preparedBlockSize;
        if (carrier != nullptr)
            carrier += preparedBlockSize;
        n -= preparedBlockSize;
    }

    int m = 0;
    if (stages == 1)
    {
        m = decimateByTwo (voice, n, voiceDecimators[0], voiceBuffer.data());
    }
    else
    {
        const int half = decimateByTwo (voice, n, voiceDecimators[0], scratchBuffer.data());
        m = decimateByTwo (scratchBuffer.data(), half, voiceDecimators[1], voiceBuffer.data());
    }

    if (carrier != nullptr)
    {
        if (stages == 1)
        {
            decimateByTwo (carrier, n, carrierDecimators[0], carrierBuffer.data());
        }
        else
        {
            const int half = decimateByTwo (carrier, n, carrierDecimators[0], scratchBuffer.data());
            decimateByTwo (scratchBuffer.data(), half, carrierDecimators[1], carrierBuffer.data());
        }
        settings.carrier = carrierBuffer.data();
    }
    else
    {
        settings.carrier = nullptr;
    }

    engineStage (voiceBuffer.data(), m, settings);

    int u = 0;
    if (stages == 1)
    {
        u = interpolateByTwo (voiceBuffer.data(), m, interpolators[0], scratchBuffer.data());
    }
    else
    {
        const int doubled = interpolateByTwo (voiceBuffer.data(), m, interpolators[0], interpolationBuffer.data());
        u = interpolateByTwo (interpolationBuffer.data(), doubled, interpolators[1], scratchBuffer.data());
    }

    const int ringLength = static_cast<int> (outputRing.size());
    ringWrite = writeToRing (outputRing.data(), ringLength, ringWrite, scratchBuffer.data(), u);
    ringRead = readFromRing (outputRing.data(), ringLength, ringRead, voice, n);
}

} // namespace murmelio
