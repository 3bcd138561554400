// Preparation: buffers, smoothers, filters and the latency for the host's rate and block size.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/TimeConstants.h"
#include "engine/processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void MurmelioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Hosts may re-prepare from another thread (the AAX client does after a sidechain
    // change); holding the callback lock, which is recursive, keeps a block from
    // running over half-prepared state.
    const juce::ScopedLock lock (getCallbackLock());

    const double fs = sampleRate > 0.0 ? sampleRate : 44100.0;
    const int n = std::max (1, maximumExpectedSamplesPerBlock);
    const juce::dsp::ProcessSpec monoSpec { fs, static_cast<juce::uint32> (n), 1 };

    // The engine restarts its key detector; the next block loads the last detected key.
    engine.prepare (fs, n);
    pendingKeyPreset.store (lastDetectedKey.load());

    for (auto* work : { &voiceBuffer, &synthBuffer, &carrierBuffer, &dryBuffer, &outputBuffer })
        work->setSize (1, n, false, false, true);
    preparedBlockSize = n;

    for (auto* gain : { &outputGain, &sidechainGain })
    {
        gain->prepare (monoSpec);
        gain->setRampDurationSeconds (0.05);
    }

    sidechainSignalSeen = false;

    const int rampLength = static_cast<int> (std::floor (0.05 * fs));
    const auto resetSmoother = [rampLength] (juce::SmoothedValue<float>& smoother, float value)
    {
        smoother.reset (rampLength);
        smoother.setCurrentAndTargetValue (value);
    };
    const float mic = values.mic->load();
    const float clarity = values.clarity->load();
    const float color = values.color->load();
    resetSmoother (micSmoother, mic);
    resetSmoother (clarityCutoffSmoother, clarity * 1.4f);
    resetSmoother (clarityEnhanceSmoother, clarity * 0.005f);
    resetSmoother (claritySibilanceSmoother, clarity * 0.005f);
    resetSmoother (clarityFricativeSmoother, clarity * 0.003f);
    resetSmoother (clarityConsonantSmoother, clarity * 0.015f);
    resetSmoother (colorEngineSmoother, color * 0.01f);
    resetSmoother (colorSidechainSmoother, color * 0.01f);

    sidechainDcFilter.prepare (monoSpec);
    sidechainDcFilter.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    sidechainDcFilter.setCutoffFrequency (15.0f);
    sidechainDcFilter.reset();
    sidechainInputPower = sidechainShapedPower = sidechainNoisePower = 0.0f;
    noiseRandom.setSeed (12345);
    slowPowerCoefficient = smoothingStep (0.3, fs);
    fastPowerCoefficient = smoothingStep (0.01, fs);

    const auto prepareCompressor = [fs, n] (juce::dsp::Compressor<float>& compressor, juce::uint32 channels,
                                            float thresholdDb, float ratio, float attackMs, float releaseMs)
    {
        compressor.prepare ({ fs, static_cast<juce::uint32> (n), channels });
        compressor.setThreshold (thresholdDb);
        compressor.setRatio (ratio);
        compressor.setAttack (attackMs);
        compressor.setRelease (releaseMs);
        compressor.reset();
    };
    prepareCompressor (micCompressor, 1, -12.0f, 4.0f, 1.0f, 100.0f);
    prepareCompressor (sidechainCompressor, 1, -12.0f, 8.0f, 1.0f, 100.0f);
    prepareCompressor (retroCompressor, 2, -6.0f, 2.0f, 5.0f, 100.0f);

    stoppedSamples = 0;
    notesHeld = false;
    wasPlaying = false;

    midiSynth.prepare (fs, n);
    synthRunning = false;

    deEsser.prepare (fs, n);
    deEsser.crossoverHz.store (6500.0f);
    deEsser.detectorHz.store (8000.0f);

    static constexpr float clarityResonances[] { 0.5098f, 0.6013f, 0.9f, 2.5629f };
    for (size_t i = 0; i < clarityFilters.size(); ++i)
    {
        auto& section = clarityFilters[i];
        section.prepare ({ fs, static_cast<juce::uint32> (n), 2 });
        section.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        section.setResonance (clarityResonances[i]);
        section.reset();
    }

    onMixRampSamples = std::max (1, static_cast<int> (0.02 * fs));
    clarityFilterActive = false;
    onMixInitialised = false;
    currentProgram = -1;
    programGain = 1.0f;
    programGainStep = 1.0f / static_cast<float> (std::max (1, static_cast<int> (0.015 * fs)));

    // The sample FIFO is left as it is. Its read position belongs to the window's display,
    // which may be reading at this moment: moving it from here could leave the reader ahead
    // of the writer, replaying old samples as new and stalling the fresh ones.

    dryDelayLine.assign (static_cast<size_t> (std::floor (0.25 * fs)) + 2, 0.0f);
    dryDelayWritePos = 0;
    bypassLines.setSize (2, static_cast<int> (dryDelayLine.size()), false, false, true);
    bypassLines.clear();
    bypassWritePosition = 0;

    decimationFactor = DecimatedVoiceEngine::factorForRate (fs);
    lookaheadSamples = static_cast<int> (std::lround (0.08 * fs / decimationFactor));

    const int m = juce::jlimit (0, 2, choiceIndex (values.mode));
    lastModeValue = effectiveSource = currentSource = m;
    sourceFade = 1.0f;
    sourceFadeStep = 1.0f / static_cast<float> (std::max (1, static_cast<int> (0.01 * fs)));

    preparedSampleRate.store (fs, std::memory_order_relaxed);
    preparedMaximumBlock.store (n, std::memory_order_relaxed);

    currentLatency = latencyForSource (m);
    pendingLatency.exchange (-1);
    reportLatency (currentLatency);
}

} // namespace murmelio
