#pragma once

#include <cstddef>
#include <vector>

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

        // The glide first, in a loop of its own that vectorises; the lattice then runs on the
        // moved coefficients, so each stage sees the same value as when it moved just before use.
        for (int i = 1; i <= order; ++i)
            reflection[i] += reflectionStep[i];

        // Lattice: the only serial chain is x; the top stage writes no state.
        float x = carrier - reflection[order] * latticeState[order - 1];
        for (int i = order - 1; i >= 1; --i)
        {
            x -= reflection[i] * latticeState[i - 1];
            latticeState[i] = reflection[i] * x + latticeState[i - 1];
        }
        latticeState[0] = x;
        gain += gainStep;

        if (directFormEnabled)
            for (int i = 1; i <= order; ++i)
                directForm[i] += directFormStep[i];

        return x * gain;
    }

    /** One analysis; run by processSample when a hop is complete. */
    void analyse() noexcept;

    /** Step-up of the target reflection coefficients to the direct form the consonant
        enhancer reads; does nothing unless directFormEnabled. */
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

private:
    static constexpr int lagsPerPass = 32; // the widest pass of the autocorrelation

    // The frame widened to double, forwards and reversed (with lagsPerPass zeros after it),
    // for the autocorrelation.
    std::vector<double> wideFrame;
    std::vector<double> reversedFrame;

    void glideTowards (const float* targetCoefficients, float targetGainValue) noexcept;
};
