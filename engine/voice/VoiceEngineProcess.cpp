#include "engine/voice/VoiceEngine.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/NoteFrequency.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/PowerFollower.h"
#include "engine/dsp/Sanitise.h"
#include "engine/dsp/TimeConstants.h"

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

    // The road runs in stretches, each step over the whole stretch before the next: the voice's
    // conditioning, envelopes and pitch; its levels; the gate, hold flags and activity; the
    // carrier; the vocoder; the shaping; the output stage. No step reads what a later step
    // writes for an earlier sample, and every sample meets the same operations in the same
    // order, so the output is that of running sample by sample; each step then runs in a tight
    // loop, the levels and the vocoder's lattice in vector kernels. The consonant enhancer reads
    // the vocoder's gliding direct form at its own sample, so while it sharpens formants the
    // vocoder and the shaping go sample by sample.
    const auto& k = kernels();
    const bool sampleBySample = v.enhancerOn && v.enhancement.enhance > 0.0f;
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const int count = std::min (maxChunk, numSamples - start);
        float* const out = samples + start;

        analyseVoice (out, count, s, v);
        k.powerToDecibels (chunk.fastPowers, count, chunk.levels);
        k.powerToDecibels (chunk.lowPowers, count, chunk.lowLevels);
        makeCarriers (start, count, s, v);
        levelLawGains (count, s);

        if (sampleBySample)
        {
            for (int i = 0; i < count; ++i)
            {
                vocoder.setHoldFlags (chunk.freeze[i], chunk.capture[i]);
                float b = vocoder.processSample (chunk.analysisInputs[i], chunk.carriers[i]);
                if (s.powerMatchMs > 0.0f)
                    b = matchCarrierPower (b, chunk.carriers[i], s, v);
                out[i] = applyLevelLaw (shapeSample (b, i, s, v), i, noiseHighPass, levelGain, v);
            }
        }
        else
        {
            vocoder.processBlock (chunk.analysisInputs, chunk.carriers, chunk.freeze, chunk.capture, out, count);
            if (s.powerMatchMs > 0.0f)
                matchCarrierPowers (out, count, s, v);
            shapeStretch (out, count, s, v);
        }

        processOutputStage (out, count);
        if (s.invertOutput)
            for (int i = 0; i < count; ++i)
                out[i] = -out[i];
    }
}

// The voice `lead` samples newer than the delayed voice; the line position is past this sample's write.
float VoiceEngine::readAhead (int lead, int lookahead) const noexcept
{
    // lookaheadPosition − 1 − lookahead + lead lies in −n … n − 1 (lookahead < n, 0 ≤ lead ≤ lookahead).
    const int n = static_cast<int> (lookaheadLine.size());
    int index = lookaheadPosition - 1 - lookahead + lead;
    if (index < 0)
        index += n;
    return lookaheadLine[static_cast<size_t> (index)];
}

// Conditioning, lookahead, the power envelopes, the low band and the pitch, sample by sample,
// and what the later steps read of the lookahead line. The filters and envelopes are short
// recursions, so they share one loop, where they run side by side.
void VoiceEngine::analyseVoice (const float* input, int count, const VoiceSettings& s, const CallValues& v) noexcept
{
    // The filters and envelopes in locals, which the stores into the stretch cannot touch.
    Biquad highPass = inputHighPass;
    Biquad lowBand[] { lowBandFilters[0], lowBandFilters[1] };
    float fast = fastPower;
    float gate = gatePower;
    float lowPower = lowBandPower;
    for (int i = 0; i < count; ++i)
    {
        // The microphone gain, the input limit and the 60 Hz high-pass.
        const float conditioned = highPass.processSample (sanitise (v.micGain * input[i]));
        const float delayed = delayVoice (conditioned, v.lookahead);
        chunk.delayed[i] = delayed;

        fast = followPower (fast, delayed, decay5ms);
        gate = followPower (gate, delayed, v.gateEnvelope);
        chunk.fastPowers[i] = fast;
        chunk.gatePowers[i] = gate;

        const float low = lowBand[1].processSample (lowBand[0].processSample (delayed));
        lowPower = followPower (lowPower, low, decay5ms);
        chunk.lowPowers[i] = lowPower;

        trackPitch (conditioned);
        // The glide heads for the snapped note, or under free pitch for the sung one while voiced.
        SampleValues& out = chunk.values[i];
        out.glideTarget = s.freePitch ? voicedNote : static_cast<float> (noteTracker.getNote());
        out.glides = ! s.freePitch || voiced;

        chunk.analysisInputs[i] = v.analysisLead > 0 ? readAhead (v.analysisLead, v.lookahead) : delayed;
        if (s.consonantPassEnabled)
            chunk.consonantSources[i] = v.consonantLead > 0 ? readAhead (v.consonantLead, v.lookahead) : delayed;
        if (v.clarity > 0.0f)
            chunk.claritySources[i] = v.clarityLead > 0 ? readAhead (v.clarityLead, v.lookahead) : delayed;
    }
    fastPower = fast;
    gatePower = gate;
    lowBandPower = lowPower;
    keepStates (inputHighPass, highPass);
    keepStates (lowBandFilters[0], lowBand[0]);
    keepStates (lowBandFilters[1], lowBand[1]);
}

// The gate, the vocoder's hold flags and the voice activity of sample i, on its levels.
inline void VoiceEngine::followGateAndActivity (int i, const VoiceSettings& s, const CallValues& v) noexcept
{
    updateGate (chunk.gatePowers[i], s, v);
    chunk.gateGains[i] = gateGain;
    findHoldFlags (chunk.levels[i], chunk.lowLevels[i], s, v, chunk.freeze[i], chunk.capture[i]);
    followVoiceActivity (chunk.levels[i], v.reference);
    chunk.activities[i] = voiceActivity;
}

// The carrier of every sample, and the noise floor's raw sample after it (they share one
// noise sequence, in this order). The internal oscillator's phases come first, then their
// sines in a kernel, then sample by sample the gate and voice activity (which sets the
// oscillator's level and brightness), the waveform, colour, breath and brightness: the gate's
// and the carrier's recursions run side by side in that loop.
void VoiceEngine::makeCarriers (int start, int count, const VoiceSettings& s, const CallValues& v) noexcept
{
    if (s.carrier == nullptr)
    {
        // The oscillator's state in locals, which the stores into the stretch cannot touch.
        double phase = oscillatorPhase;
        double increment = oscillatorIncrement;
        float note = glideNote;
        float designedNote = incrementNote;
        for (int i = 0; i < count; ++i)
        {
            const SampleValues& in = chunk.values[i];
            if (in.glides)
                note += (in.glideTarget - note) * v.glide;

            // The glide settles on its note, so the power is only worked out again when the note moved.
            if (note != designedNote)
            {
                designedNote = note;
                increment = noteToFrequency (note) / sampleRate;
            }
            advanceOscillatorPhase (phase, increment);
            chunk.phases[i] = phase;
            chunk.increments[i] = increment;
        }
        oscillatorPhase = phase;
        oscillatorIncrement = increment;
        glideNote = note;
        incrementNote = designedNote;
        kernels().sines (chunk.phases, count, -0.1834, chunk.sines);
    }

    for (int i = 0; i < count; ++i)
    {
        followGateAndActivity (i, s, v);
        chunk.carriers[i] = s.carrier != nullptr ? gateCarrier (s.carrier[start + i], s, v) : shapeOscillator (i, s, v);
        chunk.noise[i] = noiseState.nextSample();
    }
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

// The input gate with hysteresis. The gate level only meets the thresholds, so its logarithm is
// taken only when the power lies within 0.1 % of the threshold's power; further off, the
// comparison cannot come out otherwise, and the outcome is the same as always taking it.
inline void VoiceEngine::updateGate (float power, const VoiceSettings& s, const CallValues& v) noexcept
{
    const float gateInput = power + 1e-14f;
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
inline void VoiceEngine::findHoldFlags (float level, float lowLevel, const VoiceSettings& s, const CallValues& v,
                                        bool& freeze, bool& capture) noexcept
{
    lowBandPeakDb = std::max (lowBandPeakDb - lowBandPeakFall, lowLevel);
    freeze = s.unvoicedDropDb > 0.0f && lowBandPeakDb - s.unvoicedDropDb > lowLevel && level > v.reference - 20.0f;
    capture = lowLevel > lowBandPeakDb - 3.0f && level > v.reference;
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

// The consonant pass, the clarity consonant and the soften, for one sample.
inline float VoiceEngine::blendVoice (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept
{
    if (s.consonantPassEnabled)
        b = blendConsonant (b, chunk.consonantSources[i], i, consonantPath(),
                            { s.consonantRatio, s.consonantMinDb, s.consonantMixGain, 1.0f, 1.0f });

    if (v.clarity > 0.0f)
    {
        clarityActive = true;
        b = blendConsonant (b, chunk.claritySources[i], i, clarityPath(), { 0.4f, -55.0f, v.clarity, 0.6f, v.clarityOne });
    }

    if (s.softenAmount > 0.0f)
        b = soften (b, i, s, v);
    return b;
}

// The output high-pass and low-passes the program runs, in order.
inline int VoiceEngine::outputFilters (const VoiceSettings& s, Biquad** sections) noexcept
{
    int n = 0;
    if (s.lpcHighPassHz > 0.0f)
        sections[n++] = &outputHighPass;
    if (s.lowPassHz > 0.0f)
        sections[n++] = &outputLowPass;
    if (s.lowPass4Hz > 0.0f)
    {
        sections[n++] = &outputLowPass4[0];
        sections[n++] = &outputLowPass4[1];
    }
    return n;
}

// Everything after the vocoder and its power match up to the level law, for sample i.
float VoiceEngine::shapeSample (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept
{
    b = blendVoice (b, i, s, v);

    Biquad* filters[4];
    const int filterCount = outputFilters (s, filters);
    for (int j = 0; j < filterCount; ++j)
        b = filters[j]->processSample (b);

    if (v.enhancerOn)
        b = enhanceConsonants (chunk.delayed[i], b, v.enhancement);
    return b;
}

// The same over a stretch, and the level law after it, in one loop: the blends, the output
// filters (kept in registers), the enhancer and the level law's smoothing and noise floor are
// short recursions each, which run side by side there.
void VoiceEngine::shapeStretch (float* b, int count, const VoiceSettings& s, const CallValues& v) noexcept
{
    const bool blends = s.consonantPassEnabled || v.clarity > 0.0f || s.softenAmount > 0.0f;
    Biquad* filters[4];
    const int filterCount = outputFilters (s, filters);
    Biquad noiseFilter = noiseHighPass;
    float gain = levelGain;

    const auto run = [&] (auto sections) {
        constexpr int n = decltype (sections)::value;
        Biquad local[n > 0 ? n : 1];
        for (int j = 0; j < n; ++j)
            local[j] = *filters[j];
        for (int i = 0; i < count; ++i)
        {
            float y = blends ? blendVoice (b[i], i, s, v) : b[i];
            for (int j = 0; j < n; ++j)
                y = local[j].processSample (y);
            if (v.enhancerOn)
                y = enhanceConsonants (chunk.delayed[i], y, v.enhancement);
            b[i] = applyLevelLaw (y, i, noiseFilter, gain, v);
        }
        for (int j = 0; j < n; ++j)
            keepStates (*filters[j], local[j]);
    };
    switch (filterCount)
    {
        case 0: run (std::integral_constant<int, 0>()); break;
        case 1: run (std::integral_constant<int, 1>()); break;
        case 2: run (std::integral_constant<int, 2>()); break;
        case 3: run (std::integral_constant<int, 3>()); break;
        default: run (std::integral_constant<int, 4>()); break;
    }

    keepStates (noiseHighPass, noiseFilter);
    levelGain = gain;
}

// The vocoder output's power follows the carrier's, to the profile's exponent.
inline float VoiceEngine::matchCarrierPower (float b, float carrier, const VoiceSettings& s, const CallValues& v) noexcept
{
    carrierMatchPower = followPower (carrierMatchPower, carrier, v.powerMatch);
    outputMatchPower = followPower (outputMatchPower, b, v.powerMatch);
    const float ratio = std::pow ((carrierMatchPower + 1e-12f) / (outputMatchPower + 1e-12f), 0.5f * s.powerMatchExponent);
    return b * std::clamp (ratio, 0.25f, 4.0f);
}

// The same over a stretch: the powers in the one-pole kernel, the power of their ratio in another.
void VoiceEngine::matchCarrierPowers (float* b, int count, const VoiceSettings& s, const CallValues& v) noexcept
{
    const auto& k = kernels();
    float* const carrierPowers = chunk.work;
    float* const outputPowers = chunk.work2;
    for (int i = 0; i < count; ++i)
    {
        carrierPowers[i] = chunk.carriers[i] * chunk.carriers[i];
        outputPowers[i] = b[i] * b[i];
    }
    k.onePole (carrierPowers, count, v.powerMatch, carrierMatchPower, carrierPowers);
    k.onePole (outputPowers, count, v.powerMatch, outputMatchPower, outputPowers);
    float* const ratios = chunk.work;
    for (int i = 0; i < count; ++i)
        ratios[i] = (carrierPowers[i] + 1e-12f) / (outputPowers[i] + 1e-12f);
    k.powers (ratios, count, 0.5f * s.powerMatchExponent, ratios);
    for (int i = 0; i < count; ++i)
        b[i] *= std::clamp (ratios[i], 0.25f, 4.0f);
}

// The level law's gains of a stretch, in a kernel, ahead of the shaping.
void VoiceEngine::levelLawGains (int count, const VoiceSettings& s) noexcept
{
    for (int i = 0; i < count; ++i)
        chunk.levelGains[i] = levelLawDecibels (chunk.levels[i], s);
    kernels().decibelsToGain (chunk.levelGains, count, chunk.levelGains);
}

// The level law (smoothed toward its gain), the input gate and the noise floor, for sample i.
// The noise floor's filter and the smoothed gain are the caller's, who may keep them in registers.
inline float VoiceEngine::applyLevelLaw (float b, int i, Biquad& noiseFilter, float& gain, const CallValues& v) noexcept
{
    gain += (chunk.levelGains[i] - gain) * levelSmoothing;
    const float noise = noiseFilter.processSample (chunk.noise[i]) * noiseAmplitude;
    return (b * gain * chunk.gateGains[i] * 0.1f + noise) * v.finalGain;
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
inline float VoiceEngine::blendConsonant (float b, float source, int i, ConsonantPath path, ConsonantBlend blend) noexcept
{
    const float h = path.detector.processSample (chunk.delayed[i]);
    path.detectorPower = followPower (path.detectorPower, h, decay10ms);
    const float detected
        = path.detectorPower > blend.ratio * chunk.fastPowers[i] && chunk.levels[i] > blend.minLevelDb ? 1.0f : 0.0f;
    path.mix += (detected - path.mix) * 0.004f;
    const float k = path.highPass[1].processSample (path.highPass[0].processSample (source));
    path.sourcePower = followPower (path.sourcePower, k, decay20ms);
    path.carrierPower = followPower (path.carrierPower, chunk.carriers[i], decay10ms);
    return std::sqrt (path.carrierPower / (path.sourcePower + 1e-10f)) * k * path.mix * blend.wetGain * blend.wetScale
           + (1.0f - path.mix * blend.dryGivesWay) * b;
}

// On consonants the output crosses over toward its own low-passed, raised copy.
inline float VoiceEngine::soften (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept
{
    const float h = softenDetector.processSample (chunk.delayed[i]);
    softenPower = followPower (softenPower, h, decay10ms);
    const float u = softenPower > s.consonantRatio * chunk.fastPowers[i] && chunk.levels[i] > -60.0f ? s.softenAmount : 0.0f;
    softenMix += (u - softenMix) * 0.004f;
    const float l = softenLowPass.processSample (b);
    return b + (v.softenGain * l - b) * softenMix;
}

// The level law's gain in dB: the voice's dynamics on the normalised vocoder output.
inline float VoiceEngine::levelLawDecibels (float level, const VoiceSettings& s) noexcept
{
    const float over = std::max (-100.0f, level) - s.levelThresholdDb;
    const float gl = over > 0.0f ? over / std::max (s.levelRatio, 1.0f) : over * s.levelSlopeBelow;
    return gl + s.levelMakeupDb;
}

// The external carrier, through its gate.
inline float VoiceEngine::gateCarrier (float input, const VoiceSettings& s, const CallValues& v) noexcept
{
    const float x = sanitise (input);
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

// The internal oscillator's sample i of the stretch, its colour, breath and brightness.
inline float VoiceEngine::shapeOscillator (int i, const VoiceSettings& s, const CallValues& v) noexcept
{
    float o = oscillatorSampleAt (chunk.phases[i], chunk.increments[i], s.color, chunk.sines[i]);
    o = colorShaper.processSample (sqrtThree * o, s.color, s, noiseState);

    const float r = noiseState.nextSample();
    o = o * v.toneAmount + r * v.noiseAmount;

    if (++brightnessCounter >= 32)
    {
        brightnessCounter = 0;
        const float k = std::max (0.0f, 1.0f - 3.0f * (1.0f - chunk.activities[i]));
        const float cutoff = s.brightLowPassHz * std::pow (s.darkLowPassHz / s.brightLowPassHz, 1.0f - k);
        brightnessFilter.makeLowPass (sampleRate, cutoff, 0.7071);
    }

    const float a = chunk.activities[i];
    return std::sqrt (a) * a * a * 0.848f * brightnessFilter.processSample (o);
}

// The trim, then the bands that run, in order, as one cascade.
void VoiceEngine::processOutputStage (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] *= outputTrimGain;
    Biquad bands[12];
    for (int i = 0; i < numActiveBands; ++i)
        bands[i] = eqSections[activeBands[i]];
    kernels().biquadCascade (samples, samples, count, bands, numActiveBands);
    for (int i = 0; i < numActiveBands; ++i)
        eqSections[activeBands[i]] = bands[i];
}

// The running state of a section worked on as a copy.
inline void VoiceEngine::keepStates (Biquad& section, const Biquad& copy) noexcept
{
    section.s1 = copy.s1;
    section.s2 = copy.s2;
}

float VoiceEngine::enhanceConsonants (float voice, float sample, const ConsonantEnhancer::Amounts& amounts) noexcept
{
    return enhancer.processSample (voice, sample, amounts, vocoder);
}

} // namespace murmelio
