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

    /** Samples of a block, each with its own hold flags: the same as setting the flags and
        calling processSample for each (to rounding), but the lattice runs over the block at once. */
    void processBlock (const float* voice, const float* carrier, const bool* freezeFlags, const bool* captureFlags,
                       float* out, int count) noexcept;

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

    // Where an analysis sends the glide: toward `target` (with the gain), or, with no target,
    // nowhere (the envelope holds still); `glides` is false when nothing was analysed.
    struct Glide
    {
        bool glides = false;
        const float* target = nullptr;
        float targetGain = 0.0f;
    };

    // One analysis; run when a hop is complete.
    Glide analyse() noexcept;

    // Entries [first, end) of the frame whose newest sample sits at ring index `newest`.
    void buildFrame (int first, int end, int newest) noexcept;

    // The resampled frame's read positions, for the window's length and the read step.
    void makeReadPositions() noexcept;

    // Builds and correlates the next analysis's frame ahead, as far as the voice it reads has
    // arrived and spread evenly over the hop, so the analysis itself only has the newest part
    // left. The sums are those of fixed pieces of the frame added in order, so they come out
    // the same however the samples arrive in blocks.
    void prepareAhead() noexcept;
    static constexpr int piece = 256; // entries; whole batches of eight, so no piece reads past its end

    // Adds the correlation sums of frame entries [first, first + count) to sums[0 … order].
    void correlatePiece (int first, int count, double* sums) const noexcept;

    // The part of the next frame built ahead: its first `entries` entries and their share of
    // the correlation sums, valid while the frame's newest sample, length, read step and order
    // are still these.
    struct Ahead
    {
        int entries = 0;
        int newest = -1;
        int length = 0;
        float step = 0.0f;
        int order = 0;
        double sums[coefficientCount] = {};
    };
    Ahead ahead;
    int aheadDueAt = 0; // prepareAhead has nothing to do before hopCounter + 1 reaches this

    // The hopCounter + 1 at which the piece after those built ahead is due.
    int nextPieceDue() const noexcept;

    // A stretch of up to maxStretch samples of processBlock.
    void processStretch (const float* voice, const float* carrier, const bool* freezeFlags, const bool* captureFlags,
                         float* out, int count) noexcept;

    // Step-up of the target reflection coefficients to the direct form the consonant enhancer
    // reads; does nothing unless directFormEnabled.
    void updateDirectForm (const float* targetCoefficients) noexcept;

    bool freeze = false;             // hold the envelope
    bool capture = false;            // store the next analysis as the held envelope
    bool directFormEnabled = false;  // keep directForm up to date
    float directForm[coefficientCount] = {};  // a1 … a64 of A(z) = 1 + a1·z^−1 + …

    double sampleRate = 44100.0;
    int windowLength = 64;
    float windowRise = -1.0f; // of the window last made; −1 none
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
    std::vector<double> frame;   // the windowed frame, with framePadding zeros on either side
    std::vector<float> window;
    std::vector<int> readBack;        // per frame entry: whole samples back from the newest it reads
    std::vector<float> readFraction;  // and the fraction toward the sample after that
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
        if (writePosition == 0)
            ring[static_cast<std::size_t> (ringLength)] = e; // the last entry repeats the first
        if (++writePosition == ringLength)
            writePosition = 0;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            const Glide g = analyse();
            if (g.glides)
                glideTowards (g.target, g.targetGain);
        }
        else
        {
            prepareAhead();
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

    static constexpr int framePadding = 72; // zeros the correlation kernel reads around the frame

    // Sets the steps of the glide toward the target over one hop; no target stops the glide.
    void glideTowards (const float* targetCoefficients, float targetGainValue) noexcept;

    // A block's lattice runs in stretches; each has its gains and the glide's changes, with a
    // copy of the coefficients each change heads for (a hop is at least 16 samples).
    static constexpr int maxStretch = 512;
    static constexpr int maxChanges = maxStretch / 16 + 1;
    float stretchGains[maxStretch] = {};
    float changeTargets[maxChanges][coefficientCount] = {};
};

} // namespace murmelio
