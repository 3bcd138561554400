#pragma once

#include <cstddef>
#include <vector>

namespace murmelio
{

struct VoiceSettings;

// Linear-prediction vocoder: analyses the voice every hop (windowed autocorrelation, lag
// window, Levinson-Durbin), glides the reflection coefficients between analyses and
// filters the carrier through the all-pole lattice they describe. Reading the voice
// faster or slower than real time shifts the formants.
class LpcVocoder
{
public:
    static constexpr int maxOrder = 64;
    static constexpr int coefficientCount = maxOrder + 1;

    /** Sizes the voice ring and the window for this rate (allocates), sets a 30 ms window
        with rise 0.75 and resets. */
    void prepare (double engineRate);

    /** Order, hop, formant shift, pre-emphasis, window and lag window from the settings. */
    void configure (const VoiceSettings& settings) noexcept;

    /** Asymmetric window: a raised-cosine rise over `riseFraction` of it, a quarter-cosine fall. */
    void setWindow (float windowMs, float riseFraction) noexcept;

    /** Clears the voice and the envelope; the next sample analyses at once. */
    void reset() noexcept;

    /** Pushes one voice sample and returns the carrier filtered through the current envelope. */
    float processSample (float voice, float carrier) noexcept
    {
        if (ringLength == 0)
            return 0.0f; // not prepared

        pushVoice (voice);
        glide();

        // Lattice: the only serial chain is x; the top stage writes no state.
        float x = carrier - reflection[order] * latticeState[order - 1];
        for (int i = order - 1; i >= 1; --i)
        {
            x -= reflection[i] * latticeState[i - 1];
            latticeState[i] = reflection[i] * x + latticeState[i - 1];
        }
        latticeState[0] = x;
        return x * gain;
    }

    /** Two consecutive samples, each with its own hold flags: the same results as setting the flags
        and calling processSample twice. The two lattices run interleaved, the second one stage
        behind the first, so that their serial chains overlap. */
    void processPair (float voice0, float carrier0, bool freeze0, bool capture0,
                      float voice1, float carrier1, bool freeze1, bool capture1,
                      float& out0, float& out1) noexcept
    {
        if (ringLength == 0)
        {
            out0 = out1 = 0.0f; // not prepared
            return;
        }

        freeze = freeze0;
        capture = capture0;
        pushVoice (voice0);
        glide();
        float first[coefficientCount];
        for (int i = 1; i <= order; ++i)
            first[i] = reflection[i];
        const float firstGain = gain;

        freeze = freeze1;
        capture = capture1;
        pushVoice (voice1);
        glide();
        const float* const second = reflection;

        // Stage i of the second sample reads the state that stage i − 1 of the first wrote; every
        // value is formed exactly as in two sequential passes.
        float* const state = latticeState;
        float x0 = carrier0 - first[order] * state[order - 1];
        float x1 = carrier1;
        {
            const int i = order - 1;
            x0 -= first[i] * state[i - 1];
            state[i] = first[i] * x0 + state[i - 1];
            x1 -= second[i + 1] * state[i];
        }
        for (int i = order - 2; i >= 1; --i)
        {
            x0 -= first[i] * state[i - 1];
            state[i] = first[i] * x0 + state[i - 1];
            x1 -= second[i + 1] * state[i];
            state[i + 1] = second[i + 1] * x1 + state[i];
        }
        state[0] = x0;
        x1 -= second[1] * state[0];
        state[1] = second[1] * x1 + state[0];
        state[0] = x1;

        out0 = x0 * firstGain;
        out1 = x1 * gain;
    }

    /** The hold flags for the next processSample: `freeze` holds the envelope (gliding to the
        held one, if any), `capture` stores the next analysis as the held envelope. */
    void setHoldFlags (bool freezeEnvelope, bool captureEnvelope) noexcept
    {
        freeze = freezeEnvelope;
        capture = captureEnvelope;
    }

    /** Keeps the direct form of the gliding envelope up to date, for the consonant enhancer. */
    void setDirectFormEnabled (bool enabled) noexcept { directFormEnabled = enabled; }
    bool isDirectFormEnabled() const noexcept { return directFormEnabled; }

    /** a1 … a64 of A(z) = 1 + a1·z^−1 + … (index 0 unused), gliding with the envelope. */
    const float* getDirectForm() const noexcept { return directForm; }

    /** The order of the analysis at this rate. */
    int getOrder() const noexcept { return order; }

private:
    friend struct LpcVocoderTestAccess;

    // One analysis; run when a hop is complete.
    void analyse() noexcept;

    // Step-up of the target reflection coefficients to the direct form the consonant enhancer
    // reads; does nothing unless directFormEnabled.
    void updateDirectForm (const float* targetCoefficients) noexcept;

    bool freeze = false;             // hold the envelope
    bool capture = false;            // store the next analysis as the held envelope
    bool directFormEnabled = false;  // keep directForm up to date
    float directForm[coefficientCount] = {};  // a1 … a64 of A(z) = 1 + a1·z^−1 + …

    double sampleRate = 44100.0;
    int windowLength = 64;
    int maxWindowLength = 0;
    int hop = 16;
    int ringLength = 0;
    int writePosition = 0;
    int hopCounter = 0;
    int order = 2;
    float readStep = 1.0f;
    float preEmphasis = 0.95f;
    float previousInput = 0.0f;
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<float> window;
    double lagWindow[coefficientCount] = { 1.001 };
    float targetReflection[coefficientCount] = {};
    float reflection[coefficientCount] = {};
    float reflectionStep[coefficientCount] = {};
    float latticeState[coefficientCount] = {};
    float targetGain = 0.0f;
    float gain = 0.0f;
    float gainStep = 0.0f;
    float heldReflection[coefficientCount] = {};
    float directFormStep[coefficientCount] = {};
    float heldGain = 0.0f;
    bool hasHeld = false;

    // Pre-emphasis into the ring, and the analysis when a hop is complete.
    void pushVoice (float voice) noexcept
    {
        const float e = voice - preEmphasis * previousInput;
        previousInput = voice;
        ring[static_cast<std::size_t> (writePosition)] = e;
        if (++writePosition == ringLength)
            writePosition = 0;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            analyse();
        }
    }

    // One sample of the linear glide toward the latest analysis, in loops that vectorise.
    void glide() noexcept
    {
        for (int i = 1; i <= order; ++i)
            reflection[i] += reflectionStep[i];
        gain += gainStep;
        if (directFormEnabled)
            for (int i = 1; i <= order; ++i)
                directForm[i] += directFormStep[i];
    }

    static constexpr int lagsPerPass = 32; // the widest pass of the autocorrelation

    // The frame widened to double, forwards and reversed (with lagsPerPass zeros after it),
    // for the autocorrelation.
    std::vector<double> wideFrame;
    std::vector<double> reversedFrame;

    void glideTowards (const float* targetCoefficients, float targetGainValue) noexcept;
};

} // namespace murmelio
