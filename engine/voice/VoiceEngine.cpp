/*
 * Sets the engine up for a rate, clears its state and designs the filters that depend on the
 * settings. prepare designs everything that depends only on the rate, then calls clearKeptState
 * and reset in that order. reset leaves lastSettingsValid false, so the next process call runs
 * applySettings through beginCall. After that, applySettings runs again only when settingsChanged
 * finds a compared field that differs from the copy kept in lastSettings.
 */
#include "engine/voice/VoiceEngine.h"

#include "engine/dsp/Levels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/TimeConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void VoiceEngine::prepare (double fs)
{
    sampleRate = fs;
    pitchDetector.prepare (fs);
    vocoder.prepare (fs);
    colorShaper.prepare (fs);

    carrierPeakDecay = timeCoefficient (0.02, fs);
    carrierGateRelease = timeCoefficient (0.01, fs);

    // A quarter second plus two entries, e.g. 12002 at 48 kHz; beginCall limits the lookahead to
    // one less than this size.
    lookaheadLine.assign (static_cast<size_t> (0.25 * fs) + 2, 0.0f);
    lookaheadPosition = 0;

    inputHighPass.makeFirstOrderHighPass (fs, 60.0);

    // The designers keep every frequency below 0.49 of the rate, where they stay stable.
    consonantDetector.makeHighPass (fs, 3000.0, 0.707);
    softenDetector.makeHighPass (fs, 3000.0, 0.707);
    clarityDetector.makeHighPass (fs, 3000.0, 0.707);
    clarityHighPass[0].makeHighPass (fs, 400.0, 0.707);
    clarityHighPass[1].makeHighPass (fs, 400.0, 0.707);
    // The two Q values are those applySettings derives for outputLowPass4, so the pair forms a
    // fourth-order Butterworth low-pass at 1 kHz.
    lowBandFilters[0].makeLowPass (fs, 1000.0, 0.5412);
    lowBandFilters[1].makeLowPass (fs, 1000.0, 1.3066);

    enhancer.prepare (fs);

    decay10ms = timeCoefficient (0.01, fs);
    decay5ms = timeCoefficient (0.005, fs);
    decay1ms = timeCoefficient (0.001, fs);
    levelSmoothing = smoothingStep (0.003, fs);
    decay20ms = timeCoefficient (0.02, fs);
    // The low band's peak falls by this many dB each sample in findHoldFlags, which is 30 dB per
    // second.
    lowBandPeakFall = static_cast<float> (30.0 / fs);
    // No note equals −1, so the first oscillator sample after a preparation recomputes its
    // increment for the new rate.
    incrementNote = -1.0f; // the rate changed

    clearKeptState();
    reset();
}

// The engine's reset keeps these, but a preparation (also the output guard's, after a runaway)
// must not carry a blown-up filter or envelope into the fresh engine.
void VoiceEngine::clearKeptState() noexcept
{
    for (auto& band : eqSections)
        band.reset();
    noiseHighPass.reset();
    lowBandFilters[0].reset();
    lowBandFilters[1].reset();
    clearClarity();
    lowBandPower = 0.0f;
    consonantSourcePower = 0.0f;
    lowBandPeakDb = -120.0f;
    consonantCarrierPower = 0.0f;
    carrierMatchPower = 0.0f;
    outputMatchPower = 0.0f;
}

void VoiceEngine::reset() noexcept
{
    enhancer.reset();
    colorShaper.reset();
    oscillatorPhase = 0.0;
    pitchDetector.reset();
    noteTracker.reset();
    vocoder.reset();

    carrierPeak = 0.0f;
    carrierGateGain = 0.0f;
    carrierGateOpen = false;
    voicedNote = 0.0f;
    // The oscillator glide starts from note 48, and the glide moves it toward the tracked note
    // from there.
    glideNote = 48.0f;
    voiced = false;
    voicedHoldCount = 0;
    keyDetector.reset();
    detectedScaleMask = allPitchClasses;

    brightnessFilter.reset();
    outputHighPass.reset();
    outputLowPass.reset();
    inputHighPass.reset();
    consonantHighPass[0].reset();
    consonantHighPass[1].reset();
    consonantDetector.reset();
    softenDetector.reset();
    softenLowPass.reset();
    softenPower = 0.0f;
    softenMix = 0.0f;
    outputLowPass4[0].reset();
    outputLowPass4[1].reset();
    quietCount = 0;
    loudCount = 0;
    quiet = true;
    fastPower = 0.0f;
    gatePower = 0.0f;
    consonantDetectorPower = 0.0f;
    gateGain = 0.0f;
    gateOpen = false;
    voiceActivity = 0.0f;
    consonantMix = 0.0f;
    levelGain = 1.0f;
    // This forces beginCall to run applySettings on the next call, even if the settings did not
    // change.
    lastSettingsValid = false;
}

void VoiceEngine::clearLookahead() noexcept
{
    std::fill (lookaheadLine.begin(), lookaheadLine.end(), 0.0f);
    lookaheadPosition = 0;
}

bool VoiceEngine::settingsChanged (const VoiceSettings& s) const noexcept
{
    const VoiceProfile& o = lastSettings;
    // A field left out of these comparisons does not trigger a redesign by itself; its new value
    // takes effect only when a compared field also changes.
    if (s.lpcOrder != o.lpcOrder || s.formantShift != o.formantShift || s.preEmphasis != o.preEmphasis
        || s.lpcHighPassHz != o.lpcHighPassHz || s.lowPassHz != o.lowPassHz || s.lowPass4Hz != o.lowPass4Hz)
        return true;
    for (int k = 0; k < 12; ++k)
        if (s.eqFrequency[k] != o.eqFrequency[k] || s.eqGainDb[k] != o.eqGainDb[k] || s.eqQ[k] != o.eqQ[k])
            return true;
    return s.addedNoiseDb != o.addedNoiseDb || s.brightLowPassHz != o.brightLowPassHz
           || s.softenLowPassHz != o.softenLowPassHz || s.consonantHighPassHz != o.consonantHighPassHz
           || s.lpcWindowMs != o.lpcWindowMs || s.lpcHopMs != o.lpcHopMs || s.windowRise != o.windowRise
           || s.unvoicedDropDb != o.unvoicedDropDb || s.lagWindowHz != o.lagWindowHz
           || s.outputTrimDb != o.outputTrimDb;
}

void VoiceEngine::applySettings (const VoiceSettings& s) noexcept
{
    const double fs = sampleRate;

    // A band at or above 0.49 of the engine rate lies outside the peaking design and could be
    // unstable; it only arises at host rates of 25 kHz or less, and is left out there.
    numActiveBands = 0;
    for (int k = 0; k < 12; ++k)
    {
        // A band at 0 Hz or below is switched off. For example, at a 22050 Hz rate the limit is
        // 10804.5 Hz, so a 12 kHz band drops out. activeBands keeps the running bands in their
        // index order for processOutputStage.
        if (s.eqFrequency[k] > 0.0f && s.eqFrequency[k] < 0.49 * fs)
        {
            eqSections[k].makePeak (fs, s.eqFrequency[k], s.eqQ[k], s.eqGainDb[k]);
            activeBands[numActiveBands++] = k;
        }
    }

    outputTrimGain = decibelsToGainUnfloored (s.outputTrimDb);
    lastSettings = s;
    lastSettingsValid = true;
    vocoder.configure (s);

    // A cutoff of zero or below leaves the section undesigned, and outputFilters skips it under
    // the same test.
    if (s.lpcHighPassHz > 0.0f)
        outputHighPass.makeFirstOrderHighPass (fs, s.lpcHighPassHz);
    if (s.lowPassHz > 0.0f)
        outputLowPass.makeLowPass (fs, s.lowPassHz, 0.707);
    if (s.lowPass4Hz > 0.0f)
    {
        outputLowPass4[0].makeLowPass (fs, s.lowPass4Hz, 1.0 / (2.0 * std::cos (pi / 8.0)));
        outputLowPass4[1].makeLowPass (fs, s.lowPass4Hz, 1.0 / (2.0 * std::cos (3.0 * pi / 8.0)));
    }
    noiseHighPass.makeHighPass (fs, 1500.0, 0.707);
    softenLowPass.makeFirstOrderLowPass (fs, s.softenLowPassHz);
    consonantHighPass[0].makeHighPass (fs, s.consonantHighPassHz, 0.707);
    consonantHighPass[1].makeHighPass (fs, s.consonantHighPassHz, 0.707);
    noiseAmplitude = decibelsToGainUnfloored (s.addedNoiseDb) * sqrtThree;

    // These give 1323 and 6615 samples at 44100 Hz, the same values as the members' defaults. The
    // activity rises fully in 30 ms and falls fully in 1.5 s.
    loudSamplesNeeded = static_cast<int> (0.03 * fs);
    activityRiseStep = static_cast<float> (1.0 / (0.03 * fs));
    activityFallStep = static_cast<float> (1.0 / (1.5 * fs));
    quietSamplesNeeded = static_cast<int> (0.15 * fs);
}

void VoiceEngine::clearClarity() noexcept
{
    // beginCall calls this when the clarity amount drops to zero, so re-enabling it starts again
    // from a zero mix. blendConsonant then fades the mix in by 0.004 of the remaining gap each
    // sample.
    clarityHighPass[0].reset();
    clarityHighPass[1].reset();
    clarityDetector.reset();
    clarityDetectorPower = 0.0f;
    claritySourcePower = 0.0f;
    clarityCarrierPower = 0.0f;
    clarityMix = 0.0f;
    clarityActive = false;
}

} // namespace murmelio
