/*
 * Shapes each synthesized sample for the clarity control. amountsFrom clamps the settings once per
 * engine call, and beginCall then clears the state once after use when every amount is 0 and keeps
 * the vocoder's direct form only while enhance is positive. processSample feeds the delayed voice
 * to a high-band detector and the sibilance filters, runs the postfilter on the vocoder's gliding
 * direct form, and applies the fricative lift and a 300 ms level match back to the incoming
 * sample. The postfilter keeps 65-entry rings of its own inputs and outputs.
 */
#include "engine/voice/ConsonantEnhancer.h"

#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/TimeConstants.h"
#include "engine/voice/LpcVocoder.h"
#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

ConsonantEnhancer::Amounts ConsonantEnhancer::amountsFrom (const VoiceSettings& s) noexcept
{
    // Written so that a NaN amount reads as 0.
    Amounts a;
    a.enhance = s.clarityEnhance > 0.0f ? std::min (s.clarityEnhance, 1.3f) : 0.0f;
    a.sibilance = s.claritySibilance > 0.0f ? std::min (s.claritySibilance, 1.0f) : 0.0f;
    a.fricative = s.clarityFricative > 0.0f ? std::min (s.clarityFricative, 1.0f) : 0.0f;
    // A fricative amount of 1 gives 10^(9/20) ≈ 2.82, a 9 dB lift; 0 gives 1.
    a.fricativeGain = std::pow (10.0f, 9.0f * a.fricative / 20.0f);
    return a;
}

void ConsonantEnhancer::prepare (double fs) noexcept
{
    highBandDetector.makeHighPass (fs, 3000.0, 0.707);
    // Q 0.5412 and 1.3066 are the two sections of a fourth-order Butterworth high-pass.
    sibilanceHighPass[0].makeHighPass (fs, 4500.0, 0.5412);
    sibilanceHighPass[1].makeHighPass (fs, 4500.0, 1.3066);
    coefficient10ms = timeCoefficient (0.01, fs);
    coefficient20ms = timeCoefficient (0.02, fs);
    coefficient40ms = timeCoefficient (0.04, fs);
    coefficient3ms = timeCoefficient (0.003, fs);
    coefficient300ms = timeCoefficient (0.3, fs);
}

void ConsonantEnhancer::reset() noexcept
{
    highBandDetector.reset();
    sibilanceHighPass[0].reset();
    sibilanceHighPass[1].reset();
    postfilterReady = false;
    enhancerUsed = false;
    levelInputPower = levelOutputPower = 0.0f;
    sibilanceOutputPower = sibilanceVoicePower = 0.0f;
    highBandPower = fricativeEnvelope = voicePower = 0.0f;
}

bool ConsonantEnhancer::beginCall (const Amounts& amounts, LpcVocoder& vocoder) noexcept
{
    const bool runs = amounts.any();
    // enhancerUsed is set only by processSample and cleared by reset, so an idle enhancer resets
    // once, not on every call.
    if (! runs && enhancerUsed)
        reset();
    if (amounts.enhance > 0.0f)
    {
        vocoder.setDirectFormEnabled (true);
    }
    else
    {
        vocoder.setDirectFormEnabled (false);
        // The direct form stops gliding, so the rings hold stale history; they are cleared on the
        // next use.
        postfilterReady = false;
    }
    return runs;
}

float ConsonantEnhancer::postfilter (float y, float e, const LpcVocoder& vocoder) noexcept
{
    if (! postfilterReady)
    {
        std::fill (std::begin (postfilterInput), std::end (postfilterInput), 0.0f);
        std::fill (std::begin (postfilterOutput), std::end (postfilterOutput), 0.0f);
        postfilterPosition = 0;
        previousPostfilterOutput = 0.0f;
        postfilterInputPower = postfilterOutputPower = 0.0f;
        postfilterReady = true;
    }

    // Enhance 0 gives gamma 0.5, where numerator and denominator match and H(z) = 1; enhance 1
    // gives 0.88, and the clamp at 1.3 gives 0.994.
    const float gamma = 0.5f + 0.38f * e;
    if (gamma != powersGamma)
    {
        powersGamma = gamma;
        float half = 1.0f, g = 1.0f;
        for (int k = 0; k < 65; ++k)
        {
            halfPowers[k] = half;
            gammaPowers[k] = g;
            half *= 0.5f;
            g *= gamma;
        }
    }

    // H(z) = A(z/0.5)/A(z/gamma) on the vocoder's gliding predictor; k steps back is ring
    // index (position − k) mod 65, walked in two straight runs.
    const int p = std::min (vocoder.getOrder(), 64);
    const float* a = vocoder.getDirectForm();
    double sum = y;
    // The first run walks back from position − 1 to 0, and the second continues from 64 down. With
    // position 3 and p 10, k 1…3 read j 2…0 and k 4…10 read j 64…58.
    int j = postfilterPosition - 1;
    int k = 1;
    for (; k <= p && j >= 0; ++k, --j)
        sum += static_cast<double> (a[k]) * (static_cast<double> (halfPowers[k]) * postfilterInput[j]
                                             - static_cast<double> (gammaPowers[k]) * postfilterOutput[j]);
    for (j = 64; k <= p; ++k, --j)
        sum += static_cast<double> (a[k]) * (static_cast<double> (halfPowers[k]) * postfilterInput[j]
                                             - static_cast<double> (gammaPowers[k]) * postfilterOutput[j]);
    float filtered = static_cast<float> (sum);

    // A diverging filter clears both rings and passes this sample unfiltered.
    if (! std::isfinite (filtered) || std::abs (filtered) > 10000.0f)
    {
        std::fill (std::begin (postfilterInput), std::end (postfilterInput), 0.0f);
        std::fill (std::begin (postfilterOutput), std::end (postfilterOutput), 0.0f);
        filtered = y;
    }

    postfilterInput[postfilterPosition] = y;
    postfilterOutput[postfilterPosition] = filtered;
    if (++postfilterPosition == 65)
        postfilterPosition = 0;

    // Tilt compensation: a voiced envelope has a negative a1, so this is a gentle high-pass.
    const float tilted = filtered + 0.38f * e * a[1] * previousPostfilterOutput;
    previousPostfilterOutput = filtered;

    postfilterInputPower = followPower (postfilterInputPower, y, coefficient20ms);
    postfilterOutputPower = followPower (postfilterOutputPower, tilted, coefficient20ms);
    // The 20 ms powers of input and tilted output set the gain, so the postfilter's level follows
    // its input.
    return tilted * powerMatchGain (postfilterInputPower, postfilterOutputPower);
}

float ConsonantEnhancer::processSample (float v, float sample, const Amounts& amounts, const LpcVocoder& vocoder) noexcept
{
    enhancerUsed = true;
    float y = sample;

    voicePower = followPower (voicePower, v, coefficient10ms);
    const float h = highBandDetector.processSample (v);
    highBandPower = followPower (highBandPower, h, coefficient10ms);
    // A fricative is detected when the band above 3 kHz holds over 40 % of the voice power and the
    // voice is not near silence.
    const bool detected = voicePower > 1e-6f && highBandPower > 0.4f * voicePower;

    if (amounts.enhance > 0.0f)
        y = postfilter (y, amounts.enhance, vocoder);

    sibilanceOutputPower = followPower (sibilanceOutputPower, y, coefficient20ms);
    sibilanceVoicePower = followPower (sibilanceVoicePower, v, coefficient20ms);

    if (amounts.sibilance > 0.0f)
    {
        const float w = sibilanceHighPass[1].processSample (sibilanceHighPass[0].processSample (v));
        // The added band is scaled by the square root of the output-to-voice power ratio so it
        // follows the output's level. With both powers at 0 the ratio is sqrt(1e-14 / 1e-10) =
        // 0.01.
        y += 2.0f * amounts.sibilance * w * std::sqrt ((sibilanceOutputPower + 1e-14f) / (sibilanceVoicePower + 1e-10f));
    }

    if (amounts.fricative > 0.0f)
    {
        const float t = detected ? 1.0f : 0.0f;
        // The envelope rises toward 1 with the 3 ms coefficient and falls with the 40 ms one.
        const float c = t > fricativeEnvelope ? coefficient3ms : coefficient40ms;
        fricativeEnvelope = t + (fricativeEnvelope - t) * c;
        y *= 1.0f + (amounts.fricativeGain - 1.0f) * fricativeEnvelope;
    }

    levelInputPower = followPower (levelInputPower, sample, coefficient300ms);
    levelOutputPower = followPower (levelOutputPower, y, coefficient300ms);
    // As an amplitude ratio, the clamp lets the level match cut by at most 12 dB (0.25) and lift
    // by at most 6 dB (2).
    const float r = std::clamp (std::sqrt ((levelInputPower + 1e-14f) / (levelOutputPower + 1e-14f)), 0.25f, 2.0f);
    return y * r;
}

} // namespace murmelio
