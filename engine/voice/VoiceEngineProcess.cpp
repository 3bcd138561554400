#include "engine/voice/VoiceEngine.h"

#include "engine/dsp/Levels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/NoteFrequency.h"
#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/Sanitise.h"
#include "engine/dsp/TimeConstants.h"
#include "engine/voice/Oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace murmelio
{

// The per-sample steps below are inline, so that each sample's road still compiles as one body
// (the compiler would otherwise call several of them, and keep their state out of registers).

VoiceEngine::CallValues VoiceEngine::beginCall (const VoiceSettings& s) noexcept
{
    CallValues v;
    const double fs = sampleRate;

    if (! lastSettingsValid || settingsChanged (s))
        applySettings (s);

    std::uint16_t mask = s.scaleMask;
    if (s.autoScale > 0)
    {
        keyDetector.update();
        detectedScaleMask = keyDetector.pitchClassMask (s.autoScale == 2);
        mask = detectedScaleMask;
    }
    if ((mask & allPitchClasses) == 0)
        mask = allPitchClasses;
    noteTracker.setAllowedPitchClasses (mask);

    v.micGain = decibelsToGainUnfloored (s.micGainDb);
    v.finalGain = decibelsToGainUnfloored (s.finalGainDb);

    v.enhancement = ConsonantEnhancer::amountsFrom (s);
    v.enhancerOn = enhancer.beginCall (v.enhancement, vocoder);

    v.clarity = std::clamp (s.clarityConsonant, 0.0f, 1.5f);
    v.clarityOne = std::min (1.0f, v.clarity);
    if (v.clarity <= 0.0f && clarityActive)
        clearClarity();

    v.carrierGateLevel = decibelsToGainUnfloored (s.carrierGateDb);

    v.gateRelease = timeCoefficient (std::max (s.gateReleaseMs, 1.0f) * 0.001, fs);
    v.gateEnvelope = timeCoefficient (std::max (s.gateEnvelopeMs, 0.5f) * 0.001, fs);
    v.glide = smoothingStep (std::max (s.glideMs, 0.1f) * 0.001, fs);

    // Powers 0.1 % below and above the gate's thresholds (see the gate in analyseSample). A
    // threshold that is not a number gives bounds that are not either, so the level is taken.
    const double openPower = std::pow (10.0, 0.1 * s.gateOpenDb);
    const double closePower = std::pow (10.0, 0.1 * s.gateCloseDb);
    v.gateOpenPowerLow = static_cast<float> (openPower * 0.999);
    v.gateOpenPowerHigh = static_cast<float> (openPower * 1.001);
    v.gateClosePowerLow = static_cast<float> (closePower * 0.999);
    v.gateClosePowerHigh = static_cast<float> (closePower * 1.001);

    v.breathNoise = std::clamp (s.breathNoise, 0.0f, 1.0f);
    v.noiseAmount = std::sqrt (v.breathNoise) * sqrtThree;
    v.toneAmount = std::sqrt (1.0f - v.breathNoise);

    // Constant over the call; the per-sample road uses them as they stand.
    if (s.powerMatchMs > 0.0f)
        v.powerMatch = timeCoefficient (s.powerMatchMs * 0.001, fs);
    v.softenGain = decibelsToGainUnfloored (s.softenGainDb);
    v.reference = s.levelReferenceDb <= 0.0f ? s.levelReferenceDb : s.levelThresholdDb;

    const int lineSize = static_cast<int> (lookaheadLine.size());
    v.lookahead = s.lookaheadSamples > 0 ? std::min (s.lookaheadSamples, lineSize - 1) : 0;
    v.analysisLead = std::min (v.lookahead, static_cast<int> (s.analysisLeadMs * 0.001 * fs));
    v.consonantLead = std::min (v.lookahead, static_cast<int> (s.consonantLeadMs * 0.001 * fs));
    v.clarityLead = std::min (v.lookahead, static_cast<int> (0.0066 * fs));
    return v;
}

void VoiceEngine::process (float* samples, int numSamples, const VoiceSettings& s) noexcept
{
    // A never prepared engine has nothing to run on; it answers with silence.
    if (lookaheadLine.empty())
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.0f;
        return;
    }

    const CallValues v = beginCall (s);

    // The road runs in chunks, each step over the whole chunk before the next: the analysis side
    // and the carrier, the vocoder, the shaping, the output stage. No step reads what a later
    // step writes for an earlier sample, and every sample meets the same operations in the same
    // order, so the output is the same as sample by sample; the vocoder's lattice and the
    // equaliser's cascade then run in tight loops whose samples the processor can overlap.
    // The consonant enhancer reads the vocoder's gliding direct form at its own sample, so
    // while it sharpens formants the chunks are one sample long.
    const int chunk = v.enhancerOn && v.enhancement.enhance > 0.0f ? 1 : maxChunk;
    SampleValues values[maxChunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        float* const out = samples + start;

        for (int i = 0; i < count; ++i)
            values[i] = analyseSample (out[i], s, v, start + i);

        int pair = 0;
        for (; pair + 1 < count; pair += 2)
        {
            const SampleValues& p0 = values[pair];
            const SampleValues& p1 = values[pair + 1];
            vocoder.processPair (p0.analysisInput, p0.carrier, p0.freeze, p0.capture,
                                 p1.analysisInput, p1.carrier, p1.freeze, p1.capture, out[pair], out[pair + 1]);
        }
        if (pair < count)
        {
            vocoder.setHoldFlags (values[pair].freeze, values[pair].capture);
            out[pair] = vocoder.processSample (values[pair].analysisInput, values[pair].carrier);
        }

        for (int i = 0; i < count; ++i)
            out[i] = shapeSample (out[i], values[i], s, v);

        for (int i = 0; i < count; ++i)
            out[i] = processOutputStage (out[i], s);
        if (s.invertOutput)
            for (int i = 0; i < count; ++i)
                out[i] = -out[i];
    }
}

// The voice `lead` samples newer than the delayed voice; the line position is past this sample's write.
float VoiceEngine::readAhead (int lead, int lookahead) const noexcept
{
    const int n = static_cast<int> (lookaheadLine.size());
    return lookaheadLine[static_cast<size_t> ((lookaheadPosition - 1 - lookahead + lead + 2 * n) % n)];
}

VoiceEngine::SampleValues VoiceEngine::analyseSample (float input, const VoiceSettings& s, const CallValues& v,
                                                     int index) noexcept
{
    const float conditioned = conditionVoice (input, v);
    const float delayed = delayVoice (conditioned, v.lookahead);

    SampleValues out;
    out.delayed = delayed;
    out.level = followLevels (delayed, v);
    out.fastPower = fastPower;
    updateGate (s, v);
    out.gateGain = gateGain;
    findHoldFlags (delayed, out.level, s, v, out);
    followVoiceActivity (out.level, v.reference);
    trackPitch (conditioned);

    // The carrier, and what the later steps read of the lookahead line and the noise, taken now:
    // the line and the noise state move on with the following samples of the chunk.
    out.carrier = makeCarrier (s, v, index);
    out.analysisInput = v.analysisLead > 0 ? readAhead (v.analysisLead, v.lookahead) : delayed;
    if (s.consonantPassEnabled)
        out.consonantSource = v.consonantLead > 0 ? readAhead (v.consonantLead, v.lookahead) : delayed;
    if (v.clarity > 0.0f)
        out.claritySource = v.clarityLead > 0 ? readAhead (v.clarityLead, v.lookahead) : delayed;
    out.noise = noiseState.nextSample();
    return out;
}

// The microphone gain, the input limit and the 60 Hz high-pass.
inline float VoiceEngine::conditionVoice (float input, const CallValues& v) noexcept
{
    return inputHighPass.processSample (sanitise (v.micGain * input));
}

// The lookahead line: everything that shapes the output follows the voice `lookahead` samples late.
inline float VoiceEngine::delayVoice (float voice, int lookahead) noexcept
{
    if (lookahead <= 0)
        return voice;
    const int n = static_cast<int> (lookaheadLine.size());
    lookaheadLine[static_cast<size_t> (lookaheadPosition)] = voice;
    int readIndex = lookaheadPosition - lookahead;
    if (readIndex < 0)
        readIndex += n;
    const float delayed = lookaheadLine[static_cast<size_t> (readIndex)];
    if (++lookaheadPosition == n)
        lookaheadPosition = 0;
    return delayed;
}

// The 5 ms power and the gate's power of the delayed voice; returns the 5 ms level in dB.
inline float VoiceEngine::followLevels (float delayed, const CallValues& v) noexcept
{
    fastPower = followPower (fastPower, delayed, decay5ms);
    gatePower = followPower (gatePower, delayed, v.gateEnvelope);
    return powerToDecibels (fastPower);
}

// The input gate with hysteresis. The gate level only meets the thresholds, so its logarithm is
// taken only when the power lies within 0.1 % of the threshold's power; further off, the
// comparison cannot come out otherwise, and the outcome is the same as always taking it.
inline void VoiceEngine::updateGate (const VoiceSettings& s, const CallValues& v) noexcept
{
    const float gateInput = gatePower + 1e-14f;
    const auto gateLevel = [gateInput] { return 10.0f * std::log10 (gateInput); };
    if (! gateOpen)
    {
        if (gateInput > v.gateOpenPowerHigh || (gateInput >= v.gateOpenPowerLow && gateLevel() > s.gateOpenDb))
            gateOpen = true;
    }
    else if (gateInput < v.gateClosePowerLow || (gateInput <= v.gateClosePowerHigh && gateLevel() < s.gateCloseDb))
    {
        gateOpen = false;
    }

    const float target = gateOpen ? 1.0f : 0.0f;
    const float c = target > gateGain ? decay1ms : v.gateRelease;
    gateGain = target + (gateGain - target) * c;
}

// The vocoder keeps the envelope of strong voiced sound and holds it while the low band falls
// away under a loud unvoiced sound.
inline void VoiceEngine::findHoldFlags (float delayed, float level, const VoiceSettings& s, const CallValues& v,
                                 SampleValues& out) noexcept
{
    const float low = lowBandFilters[1].processSample (lowBandFilters[0].processSample (delayed));
    lowBandPower = followPower (lowBandPower, low, decay5ms);
    const float lowLevel = powerToDecibels (lowBandPower);
    lowBandPeakDb = std::max (lowBandPeakDb - lowBandPeakFall, lowLevel);
    out.freeze = s.unvoicedDropDb > 0.0f && lowBandPeakDb - s.unvoicedDropDb > lowLevel && level > v.reference - 20.0f;
    out.capture = lowLevel > lowBandPeakDb - 3.0f && level > v.reference;
}

// Voice activity leaves the quiet state after 30 ms 18 dB over the reference and enters it after
// 150 ms at 12 dB over it or less; it sets the internal carrier's level and brightness.
inline void VoiceEngine::followVoiceActivity (float level, float reference) noexcept
{
    quietCount = level > reference + 12.0f ? 0 : quietCount + 1;
    loudCount = level > reference + 18.0f ? loudCount + 1 : 0;
    if (quiet && loudCount >= loudSamplesNeeded)
        quiet = false;
    if (! quiet && quietCount >= quietSamplesNeeded)
        quiet = true;
    voiceActivity = quiet ? std::max (0.0f, voiceActivity - activityFallStep)
                          : std::min (1.0f, voiceActivity + activityRiseStep);
}

// Pitch on the undelayed voice, and the voicing rule on each fresh analysis. The thresholds are
// looser while the voice is voiced, and up to three weak frames bridge a gap.
inline void VoiceEngine::trackPitch (float conditioned) noexcept
{
    if (! pitchDetector.pushSample (conditioned))
        return;

    const float dip = pitchDetector.octaveDip;
    const float aperiodicity = pitchDetector.aperiodicity;
    const float energy = pitchDetector.energyDb;
    const bool octaveOk = dip < 0.0f || dip < (voiced ? 0.3f : 0.15f);
    if (energy > -50.0f && octaveOk && aperiodicity < (voiced ? 0.3f : 0.2f))
    {
        voiced = true;
        voicedHoldCount = 0;
        noteTracker.update (pitchDetector.f0, energy);
        voicedNote = noteTracker.getSmoothedNote();
        keyDetector.addObservation (voicedNote, energy);
    }
    else if (voiced && voicedHoldCount < 3 && energy > -46.0f && aperiodicity < 0.45f && octaveOk)
    {
        ++voicedHoldCount;
    }
    else
    {
        voiced = false;
        noteTracker.markUnvoiced();
    }
}

// Everything after the vocoder up to the output stage, for one sample of vocoder output.
float VoiceEngine::shapeSample (float b, const SampleValues& in, const VoiceSettings& s, const CallValues& v) noexcept
{
    if (s.powerMatchMs > 0.0f)
        b = matchCarrierPower (b, in.carrier, s, v);

    if (s.consonantPassEnabled)
        b = blendConsonant (b, in.consonantSource, in, consonantPath(),
                            { s.consonantRatio, s.consonantMinDb, s.consonantMixGain, 1.0f, 1.0f });

    if (v.clarity > 0.0f)
    {
        clarityActive = true;
        b = blendConsonant (b, in.claritySource, in, clarityPath(), { 0.4f, -55.0f, v.clarity, 0.6f, v.clarityOne });
    }

    if (s.softenAmount > 0.0f)
        b = soften (b, in, s, v);

    if (s.lpcHighPassHz > 0.0f)
        b = outputHighPass.processSample (b);
    if (s.lowPassHz > 0.0f)
        b = outputLowPass.processSample (b);
    if (s.lowPass4Hz > 0.0f)
        b = outputLowPass4[1].processSample (outputLowPass4[0].processSample (b));

    if (v.enhancerOn)
        b = enhanceConsonants (in.delayed, b, v.enhancement);

    followLevelLaw (in.level, s);
    const float noise = noiseHighPass.processSample (in.noise) * noiseAmplitude;
    return (b * levelGain * in.gateGain * 0.1f + noise) * v.finalGain;
}

// The vocoder output's power follows the carrier's, to the profile's exponent.
inline float VoiceEngine::matchCarrierPower (float b, float carrier, const VoiceSettings& s, const CallValues& v) noexcept
{
    carrierMatchPower = followPower (carrierMatchPower, carrier, v.powerMatch);
    outputMatchPower = followPower (outputMatchPower, b, v.powerMatch);
    const float ratio = std::pow ((carrierMatchPower + 1e-12f) / (outputMatchPower + 1e-12f), 0.5f * s.powerMatchExponent);
    return b * std::clamp (ratio, 0.25f, 4.0f);
}

inline VoiceEngine::ConsonantPath VoiceEngine::consonantPath() noexcept
{
    return { consonantDetector, consonantHighPass, consonantDetectorPower, consonantSourcePower, consonantCarrierPower,
             consonantMix };
}

inline VoiceEngine::ConsonantPath VoiceEngine::clarityPath() noexcept
{
    return { clarityDetector, clarityHighPass, clarityDetectorPower, claritySourcePower, clarityCarrierPower, clarityMix };
}

// The consonant pass and the clarity consonant: while the voice's band above 3 kHz carries a
// large share of its power, the output crosses over to the voice's own high-passed consonant,
// matched to the carrier's power.
inline float VoiceEngine::blendConsonant (float b, float source, const SampleValues& in, ConsonantPath path,
                                   ConsonantBlend blend) noexcept
{
    const float h = path.detector.processSample (in.delayed);
    path.detectorPower = followPower (path.detectorPower, h, decay10ms);
    const float detected = path.detectorPower > blend.ratio * in.fastPower && in.level > blend.minLevelDb ? 1.0f : 0.0f;
    path.mix += (detected - path.mix) * 0.004f;
    const float k = path.highPass[1].processSample (path.highPass[0].processSample (source));
    path.sourcePower = followPower (path.sourcePower, k, decay20ms);
    path.carrierPower = followPower (path.carrierPower, in.carrier, decay10ms);
    return std::sqrt (path.carrierPower / (path.sourcePower + 1e-10f)) * k * path.mix * blend.wetGain * blend.wetScale
           + (1.0f - path.mix * blend.dryGivesWay) * b;
}

// On consonants the output crosses over toward its own low-passed, raised copy.
inline float VoiceEngine::soften (float b, const SampleValues& in, const VoiceSettings& s, const CallValues& v) noexcept
{
    const float h = softenDetector.processSample (in.delayed);
    softenPower = followPower (softenPower, h, decay10ms);
    const float u = softenPower > s.consonantRatio * in.fastPower && in.level > -60.0f ? s.softenAmount : 0.0f;
    softenMix += (u - softenMix) * 0.004f;
    const float l = softenLowPass.processSample (b);
    return b + (v.softenGain * l - b) * softenMix;
}

// The level law: the voice's dynamics on the normalised vocoder output.
inline void VoiceEngine::followLevelLaw (float level, const VoiceSettings& s) noexcept
{
    const float over = std::max (-100.0f, level) - s.levelThresholdDb;
    const float gl = over > 0.0f ? over / std::max (s.levelRatio, 1.0f) : over * s.levelSlopeBelow;
    const float target = decibelsToGainUnfloored (gl + s.levelMakeupDb);
    levelGain += (target - levelGain) * levelSmoothing;
}

float VoiceEngine::makeCarrier (const VoiceSettings& s, const CallValues& v, int index) noexcept
{
    if (s.carrier != nullptr)
    {
        const float x = sanitise (s.carrier[index]);
        float c = 11.2f * x;
        if (s.carrierGateDb > -150.0f)
        {
            carrierPeak = std::max (carrierPeak * carrierPeakDecay, std::fabs (x));
            if (carrierPeak > v.carrierGateLevel)
                carrierGateOpen = true;
            else if (carrierPeak < 0.708f * v.carrierGateLevel)
                carrierGateOpen = false;
            const float target = carrierGateOpen ? 1.0f : 0.0f;
            const float k = target > carrierGateGain ? decay1ms : carrierGateRelease;
            carrierGateGain = target + (carrierGateGain - target) * k;
            c *= carrierGateGain;
        }
        return c;
    }

    // Glide toward the snapped note, or under free pitch toward the sung one while voiced.
    if (! s.freePitch)
        glideNote += (static_cast<float> (noteTracker.getNote()) - glideNote) * v.glide;
    else if (voiced)
        glideNote += (voicedNote - glideNote) * v.glide;

    // The glide settles on its note, so the power is only worked out again when the note moved.
    if (glideNote != incrementNote)
    {
        incrementNote = glideNote;
        oscillatorIncrement = noteToFrequency (glideNote) / sampleRate;
    }
    float o = renderOscillatorSample (oscillatorPhase, oscillatorIncrement, s.color);
    o = colorShaper.processSample (sqrtThree * o, s.color, s, noiseState);

    const float r = noiseState.nextSample();
    o = o * v.toneAmount + r * v.noiseAmount;

    if (++brightnessCounter >= 32)
    {
        brightnessCounter = 0;
        const float k = std::max (0.0f, 1.0f - 3.0f * (1.0f - voiceActivity));
        const float cutoff = s.brightLowPassHz * std::pow (s.darkLowPassHz / s.brightLowPassHz, 1.0f - k);
        brightnessFilter.makeLowPass (sampleRate, cutoff, 0.7071);
    }

    return std::sqrt (voiceActivity) * voiceActivity * voiceActivity * 0.848f * brightnessFilter.processSample (o);
}

float VoiceEngine::processOutputStage (float x, const VoiceSettings&) noexcept
{
    x *= outputTrimGain;
    for (int i = 0; i < numActiveBands; ++i)
        x = eqSections[activeBands[i]].processSample (x);
    return x;
}

float VoiceEngine::enhanceConsonants (float voice, float sample, const ConsonantEnhancer::Amounts& amounts) noexcept
{
    return enhancer.processSample (voice, sample, amounts, vocoder);
}

} // namespace murmelio
