#pragma once

#include "engine/dsp/Biquad.h"

namespace murmelio
{

class LpcVocoder;
struct VoiceSettings;

// The clarity control's shaping of the synthesized sample: a formant-sharpening postfilter
// on the vocoder's envelope, the voice's own sibilance above 4.5 kHz, a lift on fricatives,
// and a slow level match back to the incoming sample. The voice engine owns one by value.
class ConsonantEnhancer
{
public:
    /** The three amounts of one engine call, clamped, and the fricative gain. */
    struct Amounts
    {
        float enhance = 0.0f;
        float sibilance = 0.0f;
        float fricative = 0.0f;
        float fricativeGain = 1.0f;

        bool any() const noexcept { return enhance > 0.0f || sibilance > 0.0f || fricative > 0.0f; }
    };

    static Amounts amountsFrom (const VoiceSettings& settings) noexcept;

    /** Designs the detectors and the time constants at the engine rate; keeps the state. */
    void prepare (double sampleRate) noexcept;

    /** Clears every power and filter state; the postfilter restarts on its next use. */
    void reset() noexcept;

    /** Once per engine call, before the per-sample loop: clears the state once after use
        when every amount is 0, and tells the vocoder whether to keep its direct form.
        Returns whether the enhancer runs during this call. */
    bool beginCall (const Amounts& amounts, LpcVocoder& vocoder) noexcept;

    /** Enhances one synthesized sample; `voice` is the delayed voice sample. */
    float processSample (float voice, float sample, const Amounts& amounts, const LpcVocoder& vocoder) noexcept;

private:
    friend struct ConsonantEnhancerTestAccess;

    float postfilter (float y, float enhance, const LpcVocoder& vocoder) noexcept;

    Biquad highBandDetector;
    Biquad sibilanceHighPass[2];
    float coefficient10ms = 0.0f;
    float coefficient20ms = 0.0f;
    float coefficient40ms = 0.0f;
    float coefficient3ms = 0.0f;
    float levelInputPower = 0.0f;
    float levelOutputPower = 0.0f;
    float coefficient300ms = 0.0f;
    float voicePower = 0.0f;
    float highBandPower = 0.0f;
    float fricativeEnvelope = 0.0f;
    float sibilanceOutputPower = 0.0f;
    float sibilanceVoicePower = 0.0f;
    float postfilterInput[65] = {};
    float postfilterOutput[65] = {};
    int postfilterPosition = 0;
    float previousPostfilterOutput = 0.0f;
    float postfilterInputPower = 0.0f;
    float postfilterOutputPower = 0.0f;
    bool postfilterReady = false;
    bool enhancerUsed = false;

    // 0.5^k and gamma^k for k = 0 … 64, rebuilt only when gamma (the postfilter's pole weight) changes.
    float powersGamma = -1.0f;
    float halfPowers[65] = {};
    float gammaPowers[65] = {};
};

} // namespace murmelio
