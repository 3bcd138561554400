#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Levels.h"
#include "engine/processor/Parameters.h"
#include "engine/pitch/ScaleMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sidechainDetectionLevel = 0.0003f;
constexpr float runawayLevel = 32.0f;
// Host samples beyond +60 dBFS, or not finite, are taken as faults of the host and
// limited, so that no stage downstream (the dry share included) can produce Inf or NaN.
constexpr float maxInputMagnitude = 1000.0f;

void sanitise (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? juce::jlimit (-maxInputMagnitude, maxInputMagnitude, x) : 0.0f;
    }
}
constexpr int timerIntervalMs = 100;

int truncatedInt (const std::atomic<float>* value) noexcept
{
    return static_cast<int> (value->load (std::memory_order_relaxed));
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// A bus's channels in the host buffer, limited to what the buffer really holds.
juce::AudioBuffer<float> busChannels (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                      bool isInput, int busIndex)
{
    const int offset = processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
    const int available = std::max (0, buffer.getNumChannels() - offset);
    const int count = juce::jlimit (0, available, processor.getChannelCountOfBus (isInput, busIndex));
    return { buffer.getArrayOfWritePointers() + (count > 0 ? offset : 0), count, buffer.getNumSamples() };
}

std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}
} // namespace

//==============================================================================
MurmelioProcessor::MurmelioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    values.program = rawParameter (parameters, "program");
    values.mic = rawParameter (parameters, "mic");
    values.output = rawParameter (parameters, "output");
    values.mode = rawParameter (parameters, "mode");
    values.mix = rawParameter (parameters, "mix");
    values.clarity = rawParameter (parameters, "clarity");
    values.instru = rawParameter (parameters, "instru");
    values.color = rawParameter (parameters, "color");
    values.key = rawParameter (parameters, "key");
    values.scale = rawParameter (parameters, "scale");
    values.on = rawParameter (parameters, "on");

    startTimer (timerIntervalMs);
}

MurmelioProcessor::~MurmelioProcessor()
{
    stopTimer();
}

//==============================================================================
const juce::String MurmelioProcessor::getName() const { return "Murmelio Demo"; }
void MurmelioProcessor::releaseResources() {}
double MurmelioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MurmelioProcessor::acceptsMidi() const { return true; }
bool MurmelioProcessor::producesMidi() const { return false; }

// The window is not part of the plug-in yet; hosts then show their own generic controls.
juce::AudioProcessorEditor* MurmelioProcessor::createEditor() { return nullptr; }
bool MurmelioProcessor::hasEditor() const { return false; }

// One host program. The five sound programs are the `program` parameter, so the host's
// program calls are answered but change nothing. The program carries a name because
// VST3 validators reject a program list whose entries have none.
int MurmelioProcessor::getNumPrograms() { return 1; }
int MurmelioProcessor::getCurrentProgram() { return 0; }
void MurmelioProcessor::setCurrentProgram (int) {}
const juce::String MurmelioProcessor::getProgramName (int) { return "Default"; }
void MurmelioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// Saved state: the parameter values only. The window size and whether a source was
// decided are deliberately left out, so a reloaded project keeps its sound settings
// (the source included, as the `mode` parameter) and nothing else.
void MurmelioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MurmelioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // Only known parameters with a finite value are taken, clamped to their range;
    // anything else in the data is ignored.
    for (auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (child->getStringAttribute ("id")));
        if (parameter == nullptr)
            continue;

        const auto plain = static_cast<float> (child->getDoubleAttribute ("value"));
        if (! std::isfinite (plain))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto legal = range.snapToLegalValue (juce::jlimit (range.start, range.end, plain));
        parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
    }
}

//==============================================================================
bool MurmelioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;
    if (! isMonoOrStereo (layouts.getMainInputChannelSet()))
        return false;
    if (layouts.inputBuses.size() >= 2 && layouts.inputBuses[1].size() > 0
        && ! isMonoOrStereo (layouts.inputBuses[1]))
        return false;
    return true;
}

//==============================================================================
void MurmelioProcessor::timerCallback()
{
    const int source = pendingSourceSwitch.exchange (-1);
    if (source >= 0)
    {
        if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("mode")))
        {
            if (mode->getIndex() != source)
            {
                const auto& range = mode->getNormalisableRange();
                mode->beginChangeGesture();
                mode->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (source))));
                mode->endChangeGesture();
            }
        }
    }

    const int latency = pendingLatency.exchange (-1);
    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
int MurmelioProcessor::latencyForSource (int source) const noexcept
{
    return (source == sourceVoice ? lookaheadSamples * decimationFactor : 0) + engine.getAddedLatency();
}

//==============================================================================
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
    slowPowerCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.3 * fs)));
    fastPowerCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.01 * fs)));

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

    sampleFifo.reset();

    dryDelayLine.assign (static_cast<size_t> (std::floor (0.25 * fs)) + 2, 0.0f);
    dryDelayWritePos = 0;

    decimationFactor = DecimatedVoiceEngine::factorForRate (fs);
    lookaheadSamples = static_cast<int> (std::lround (0.08 * fs / decimationFactor));

    const int m = juce::jlimit (0, 2, truncatedInt (values.mode));
    lastModeValue = effectiveSource = currentSource = m;
    sourceFade = 1.0f;
    sourceFadeStep = 1.0f / static_cast<float> (std::max (1, static_cast<int> (0.01 * fs)));

    currentLatency = latencyForSource (m);
    pendingLatency.exchange (-1);
    if (currentLatency != getLatencySamples())
        setLatencySamples (currentLatency);
}

//==============================================================================
void MurmelioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (numSamples > preparedBlockSize)
        return; // unprepared, or larger than promised: leave the host's buffer alone
    if (numSamples <= 0)
        return;

    applyPendingKeyPreset();
    mixVoice (buffer, numSamples);
    const bool sidechainActive = prepareSidechain (buffer, numSamples);

    colorSidechainSmoother.setTargetValue (values.color->load() * 0.01f);
    if (sidechainActive)
        shapeSidechainColor (numSamples);
    else
        colorSidechainSmoother.skip (numSamples);

    VoiceSettings settings;
    int programFadeTarget = 1;
    beginEngineSettings (settings, programFadeTarget);
    followTransport (numSamples);
    const bool noteOnSeen = countMidi (midi);
    selectSource (sidechainActive, noteOnSeen);
    switchSourceWhenFadedOut();

    updateEngineControls (settings);
    delayDry (numSamples);
    compressMic (numSamples);
    runEngineStage (midi, sidechainActive, numSamples, settings);

    applyClarityLowCut (numSamples);
    applyDeEsser (numSamples);
    applyOutputGain (numSamples);
    outputBuffer.copyFrom (0, 0, voiceBuffer, 0, 0, numSamples);
    applyProgramCrossfade (numSamples, programFadeTarget);
    applyOnAndMix (numSamples);
    applySourceCrossfade (numSamples);
    copyToOutputs (buffer, numSamples);
    publishStatus (settings);
    writeSampleFifo (numSamples);
}

//==============================================================================
// Input side of the road.

void MurmelioProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value)) {}
}

void MurmelioProcessor::applyPendingKeyPreset()
{
    const int key = pendingKeyPreset.exchange (-1);
    if (key >= 0)
    {
        voiceEngine.keyDetector.setKey (key);
        voiceEngine.detectedScaleMask = 0x0FFF;
    }
}

void MurmelioProcessor::mixVoice (juce::AudioBuffer<float>& buffer, int numSamples)
{
    voiceBuffer.clear();
    if (getBusCount (true) > 0)
    {
        auto input = busChannels (*this, buffer, true, 0);
        const int channels = input.getNumChannels();
        const float gain = 1.0f / static_cast<float> (std::max (1, channels));
        for (int ch = 0; ch < channels; ++ch)
            voiceBuffer.addFrom (0, 0, input, ch, 0, numSamples, gain);
        sanitise (voiceBuffer.getWritePointer (0), numSamples);
    }
    raisePeak (inputPeak, voiceBuffer.getMagnitude (0, 0, numSamples));
}

bool MurmelioProcessor::prepareSidechain (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto* bus = getBusCount (true) > 1 ? getBus (true, 1) : nullptr;
    const bool active = bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0;

    if (active)
    {
        auto sidechain = busChannels (*this, buffer, true, 1);
        const int channels = sidechain.getNumChannels();
        carrierBuffer.clear();
        for (int ch = 0; ch < channels; ++ch)
            carrierBuffer.addFrom (0, 0, sidechain, ch, 0, numSamples, 1.0f / static_cast<float> (channels));
        sanitise (carrierBuffer.getWritePointer (0), numSamples);
        if (carrierBuffer.getMagnitude (0, 0, numSamples) > sidechainDetectionLevel)
            sidechainSignalSeen = true;
    }
    else
    {
        sidechainSignalSeen = false;
    }

    sidechainPresent.store (active, std::memory_order_relaxed);

    if (active)
    {
        juce::dsp::AudioBlock<float> block (carrierBuffer);
        auto carrier = block.getSubBlock (0, static_cast<size_t> (numSamples));
        juce::dsp::ProcessContextReplacing<float> context (carrier);
        sidechainGain.setGainLinear (decibelsToGain (values.instru->load()));
        sidechainGain.process (context);
        raisePeak (sidechainPeak, carrierBuffer.getMagnitude (0, 0, numSamples));
        sidechainCompressor.process (context);
    }
    return active;
}

void MurmelioProcessor::shapeSidechainColor (int numSamples)
{
    // Gains in dB at colour 0, 1/8 ... 1; fixed, whatever the program.
    static constexpr float sidechainColorCurve[9] { 0.0f, 0.0f, 0.05f, 0.43f, 1.18f, 1.21f, 1.26f, 1.31f, 1.39f };

    if (! colorSidechainSmoother.isSmoothing() && colorSidechainSmoother.getTargetValue() <= 0.0f)
    {
        sidechainInputPower = sidechainShapedPower = sidechainNoisePower = 0.0f;
        sidechainDcFilter.reset();
        return;
    }

    // Drive and curve gain depend on the colour alone: recomputed only when it moves.
    float v = -1.0f, e = 0.0f, gCurve = 1.0f;
    SaturationGains drive {};

    float* carrier = carrierBuffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = carrier[i];
        const float next = colorSidechainSmoother.getNextValue();
        if (next != v)
        {
            v = next;
            e = std::min (2.0f * v, 1.0f);
            drive = saturationGains (30.0f * e);
            const float c8 = 8.0f * v;
            const int index = std::min (static_cast<int> (c8), 7);
            const float curveDb = sidechainColorCurve[index]
                                + (sidechainColorCurve[index + 1] - sidechainColorCurve[index]) * (c8 - static_cast<float> (index));
            gCurve = decibelsToGain (curveDb);
        }

        const float shaped = saturateWithGains (x, drive, 70.0f);
        const float h = sidechainDcFilter.processSample (0, shaped);
        const float m = x + e * (h - x);

        sidechainInputPower += (x * x - sidechainInputPower) * slowPowerCoefficient;
        sidechainShapedPower += (m * m - sidechainShapedPower) * slowPowerCoefficient;
        const float gMatch = juce::jlimit (0.25f, 4.0f, std::sqrt ((sidechainInputPower + 1e-12f) / (sidechainShapedPower + 1e-12f)));

        float y = m * gCurve * gMatch;

        const float a = std::max (2.0f * v - 1.0f, 0.0f) * 0.05f;
        if (a > 0.0f)
        {
            sidechainNoisePower += (y * y - sidechainNoisePower) * fastPowerCoefficient;
            const float r = noiseRandom.nextFloat();
            y = std::sqrt (sidechainNoisePower * a) * (2.0f * r - 1.0f) * 1.732f + std::sqrt (1.0f - a) * y;
        }
        carrier[i] = y;
    }
}

int MurmelioProcessor::currentProfile() const noexcept
{
    return voiceProfileOfProgram[juce::jlimit (0, 4, currentProgram)];
}

void MurmelioProcessor::beginEngineSettings (VoiceSettings& settings, int& programFadeTarget)
{
    const int p = truncatedInt (values.program);
    if (currentProgram < 0)
        currentProgram = p;
    if (p != currentProgram && programGain <= 0.0f)
        currentProgram = p;
    programFadeTarget = (p == currentProgram) ? 1 : 0;

    static_cast<VoiceProfile&> (settings) = makeVoiceProfile (currentProfile());
}

void MurmelioProcessor::followTransport (int numSamples)
{
    bool playing = false;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            playing = position->getIsPlaying();

    if (wasPlaying && ! playing)
    {
        midiSynth.resetPitchWheels();
        midiSynth.modWheel = 0.0f;
        midiSynth.pressure = 0.0f;
    }
    wasPlaying = playing;
    stoppedSamples = playing ? 0 : stoppedSamples + numSamples;

    if (notesHeld && stoppedSamples >= static_cast<int> (0.3 * getSampleRate()))
    {
        midiSynth.synth.allNotesOff (0, true);
        notesHeld = false;
    }
    if (playing)
        notesHeld = true;
}

bool MurmelioProcessor::countMidi (const juce::MidiBuffer& midi)
{
    const int events = midi.getNumEvents();
    if (events > 0)
        midiEventCount.fetch_add (events);

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0)
            return true;
    }
    return false;
}

void MurmelioProcessor::selectSource (bool sidechainActive, bool noteOnSeen)
{
    const int m = juce::jlimit (0, 2, truncatedInt (values.mode));
    if (m != lastModeValue)
    {
        effectiveSource = m;
        lastModeValue = m;
    }

    if (userChoseSource.load())
    {
        const int pending = pendingSourceSwitch.load();
        effectiveSource = pending >= 0 ? pending : m;
        return;
    }

    int candidate = -1;
    if (sidechainActive && sidechainSignalSeen)
        candidate = sourceSidechain;
    else if (noteOnSeen)
        candidate = sourceMidi;

    bool expected = false;
    if (candidate >= 0 && userChoseSource.compare_exchange_strong (expected, true))
    {
        effectiveSource = candidate;
        pendingSourceSwitch.store (candidate, std::memory_order_release);
    }
}

void MurmelioProcessor::switchSourceWhenFadedOut()
{
    if (effectiveSource == currentSource || sourceFade > 0.0f)
        return;

    if (currentSource == sourceMidi)
        midiSynth.reset();
    currentSource = effectiveSource;
    voiceEngine.clearLookahead(); // the new source starts without the old lookahead
    std::fill (dryDelayLine.begin(), dryDelayLine.end(), 0.0f);

    currentLatency = latencyForSource (currentSource);
    pendingLatency.store (currentLatency, std::memory_order_release);
}

void MurmelioProcessor::updateEngineControls (VoiceSettings& settings)
{
    micSmoother.setTargetValue (values.mic->load());

    const float c = values.clarity->load() * 0.01f;
    clarityEnhanceSmoother.setTargetValue (c * 50.0f * 0.01f);
    claritySibilanceSmoother.setTargetValue (c * 50.0f * 0.01f);
    clarityFricativeSmoother.setTargetValue (c * 30.0f * 0.01f);
    clarityConsonantSmoother.setTargetValue (c * 150.0f * 0.01f);

    const int s = truncatedInt (values.scale);
    settings.scaleMask = s >= scaleAuto ? std::uint16_t (0x0FFF) : makeScaleMask (truncatedInt (values.key), s);
    settings.autoScale = s == scaleAuto ? 1 : (s == scaleAutoPenta ? 2 : 0);
    settings.freePitch = s == scaleFree;

    colorEngineSmoother.setTargetValue (values.color->load() * 0.01f);
    settings.lookaheadSamples = currentSource == sourceVoice ? lookaheadSamples : 0;

    activeSource.store (currentSource, std::memory_order_relaxed);
}

void MurmelioProcessor::delayDry (int numSamples)
{
    const int length = static_cast<int> (dryDelayLine.size());
    const int d = juce::jlimit (0, length - 1, currentLatency);
    const float* voice = voiceBuffer.getReadPointer (0);
    float* dry = dryBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayLine[static_cast<size_t> (dryDelayWritePos)] = voice[i];
        dry[i] = dryDelayLine[static_cast<size_t> ((length - d + dryDelayWritePos) % length)];
        dryDelayWritePos = (dryDelayWritePos + 1) % length;
    }
}

void MurmelioProcessor::compressMic (int numSamples)
{
    micCompressor.setThreshold (-12.0f - values.mic->load());
    juce::dsp::AudioBlock<float> block (voiceBuffer);
    auto voice = block.getSubBlock (0, static_cast<size_t> (numSamples));
    micCompressor.process (juce::dsp::ProcessContextReplacing<float> (voice));
}

void MurmelioProcessor::runEngineStage (juce::MidiBuffer& midi, bool sidechainActive, int numSamples,
                                        const VoiceSettings& settings)
{
    prepareCarrier (midi, sidechainActive, numSamples, settings);
    runVoiceEngine (voiceBuffer.getWritePointer (0), currentSource != sourceVoice, numSamples, settings);

    const int profile = currentProfile();
    if (profile == 4 || profile == 5) // RETRO and ROBO
    {
        juce::dsp::AudioBlock<float> block (voiceBuffer);
        auto voice = block.getSubBlock (0, static_cast<size_t> (numSamples));
        retroCompressor.process (juce::dsp::ProcessContextReplacing<float> (voice));
    }

    guardEngineOutput (numSamples);
}

void MurmelioProcessor::prepareCarrier (juce::MidiBuffer& midi, bool sidechainActive, int numSamples,
                                        const VoiceSettings& settings)
{
    // The synthesizer already follows the notes while the road fades over to MIDI.
    if (currentSource == sourceMidi || effectiveSource == sourceMidi)
    {
        midiSynth.render (midi, synthBuffer.getWritePointer (0), numSamples, colorEngineSmoother.getCurrentValue(), settings);
        synthRunning = true;
    }
    else if (synthRunning)
    {
        midiSynth.reset();
        synthRunning = false;
    }

    if (currentSource == sourceMidi)
        carrierBuffer.copyFrom (0, 0, synthBuffer, 0, 0, numSamples);
    else if (currentSource == sourceSidechain && ! sidechainActive)
        carrierBuffer.clear();
}

void MurmelioProcessor::runVoiceEngine (float* voice, bool useCarrier, int numSamples, const VoiceSettings& settings)
{
    juce::SmoothedValue<float>* const controls[] { &micSmoother, &clarityEnhanceSmoother, &claritySibilanceSmoother,
                                                   &clarityFricativeSmoother, &clarityConsonantSmoother, &colorEngineSmoother };
    bool ramping = false;
    for (auto* control : controls)
        ramping = ramping || control->isSmoothing();

    // While a control moves, the engine sees it in steps of 32 samples.
    const float* carrier = carrierBuffer.getReadPointer (0);
    for (int offset = 0; offset < numSamples;)
    {
        const int n = ramping ? std::min (32, numSamples - offset) : numSamples - offset;
        VoiceSettings call = settings;
        call.micGainDb = micSmoother.skip (n);
        call.clarityEnhance = clarityEnhanceSmoother.skip (n);
        call.claritySibilance = claritySibilanceSmoother.skip (n);
        call.clarityFricative = clarityFricativeSmoother.skip (n);
        call.clarityConsonant = clarityConsonantSmoother.skip (n);
        call.color = colorEngineSmoother.skip (n);
        engine.process (voice + offset, useCarrier ? carrier + offset : nullptr, n, call);
        offset += n;
    }
}

void MurmelioProcessor::guardEngineOutput (int numSamples)
{
    const float* wet = voiceBuffer.getReadPointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        if (! (std::abs (wet[i]) < runawayLevel))
        {
            // The wet signal is silence for this block; the engine restarts with the last valid key.
            if (! voiceBuffer.hasBeenCleared())
                voiceBuffer.clear();
            engine.prepare (getSampleRate(), std::max (preparedBlockSize, numSamples));
            pendingKeyPreset.exchange (lastDetectedKey.load());
            return;
        }
    }
}

//==============================================================================
// Output stages.

void MurmelioProcessor::applyClarityLowCut (int numSamples)
{
    clarityCutoffSmoother.setTargetValue (values.clarity->load() * 0.01f * 140.0f);
    const float sampleRate = static_cast<float> (getSampleRate());
    const float maxCut = sampleRate * 0.45f;

    const auto activate = [this]
    {
        if (! clarityFilterActive)
        {
            for (auto& section : clarityFilters)
                section.reset();
            clarityFilterActive = true;
        }
    };

    if (clarityCutoffSmoother.isSmoothing())
    {
        activate();
        float* voice = voiceBuffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = clarityCutoffSmoother.getNextValue();
            const float cut = v < 1.0f ? 1.0f : std::min (maxCut, v);
            float x = voice[i];
            for (auto& section : clarityFilters)
            {
                section.setCutoffFrequency (cut);
                x = section.processSample (0, x);
            }
            voice[i] = x;
        }
        return;
    }

    const float target = clarityCutoffSmoother.getTargetValue();
    if (target > 0.0f)
    {
        activate();
        juce::dsp::AudioBlock<float> block (voiceBuffer);
        auto voice = block.getSubBlock (0, static_cast<size_t> (numSamples));
        juce::dsp::ProcessContextReplacing<float> context (voice);
        for (auto& section : clarityFilters)
        {
            section.setCutoffFrequency (std::min (maxCut, target));
            section.process (context);
        }
        return;
    }

    clarityFilterActive = false;
}

void MurmelioProcessor::applyDeEsser (int numSamples)
{
    const float clarity = values.clarity->load();
    deEsser.enabled = clarity > 0.5f;
    if (deEsser.enabled)
        deEsser.thresholdDb = juce::jlimit (0.0f, 1.0f, clarity / 100.0f) * -70.0f;

    float* channels[] { voiceBuffer.getWritePointer (0) };
    juce::AudioBuffer<float> wet (channels, 1, numSamples);
    deEsser.process (wet);
}

void MurmelioProcessor::applyOutputGain (int numSamples)
{
    outputGain.setGainLinear (decibelsToGain (values.output->load()));
    juce::dsp::AudioBlock<float> block (voiceBuffer);
    auto voice = block.getSubBlock (0, static_cast<size_t> (numSamples));
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (voice));
}

void MurmelioProcessor::applyProgramCrossfade (int numSamples, int programFadeTarget)
{
    if (programGain == 1.0f && programFadeTarget == 1)
        return;

    float* wet = outputBuffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        programGain = programFadeTarget == 1 ? std::min (programGain + programGainStep, 1.0f)
                                             : std::max (programGain - programGainStep, 0.0f);
        wet[i] *= programGain;
    }
}

namespace
{
float stepToward (float value, float target, float step) noexcept
{
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

void MurmelioProcessor::applyOnAndMix (int numSamples)
{
    const float onTarget = values.on->load() > 0.5f ? 1.0f : 0.0f;
    const float mixTarget = values.mix->load() * 0.01f;

    if (! onMixInitialised)
    {
        onGain = onTarget;
        mixGain = mixTarget;
        onMixInitialised = true;
    }

    if (onGain == onTarget && onTarget != 0.0f && mixGain == mixTarget && mixTarget >= 1.0f)
        return;

    const float onStep = 1.0f / static_cast<float> (onMixRampSamples);
    const float mixStep = 0.4f * onStep;
    const float g = decibelsToGain (values.output->load());
    const float* dry = dryBuffer.getReadPointer (0);
    float* out = outputBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        onGain = stepToward (onGain, onTarget, onStep);
        mixGain = stepToward (mixGain, mixTarget, mixStep);
        out[i] = (g * dry[i] * (1.0f - mixGain) + mixGain * out[i]) * onGain + (1.0f - onGain) * dry[i];
    }
}

void MurmelioProcessor::applySourceCrossfade (int numSamples)
{
    if (sourceFade == 1.0f && effectiveSource == currentSource)
        return;

    const float target = effectiveSource == currentSource ? 1.0f : 0.0f;
    float* out = outputBuffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        sourceFade = juce::jlimit (0.0f, 1.0f, stepToward (sourceFade, target, sourceFadeStep));
        out[i] *= sourceFade;
    }
}

void MurmelioProcessor::copyToOutputs (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int outputs = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    for (int ch = 0; ch < outputs; ++ch)
        buffer.copyFrom (ch, 0, outputBuffer, 0, 0, numSamples);

    if (! buffer.hasBeenCleared())
        for (int ch = outputs; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);
}

void MurmelioProcessor::publishStatus (const VoiceSettings& settings)
{
    voiceActive.store (voiceEngine.gateOpen, std::memory_order_relaxed);
    detectedPitchClasses.store (settings.autoScale > 0 ? voiceEngine.detectedScaleMask : std::uint16_t (0),
                                std::memory_order_relaxed);

    const auto& keys = voiceEngine.keyDetector;
    const int key = (keys.minor ? 12 : 0) + keys.tonic;
    detectedKey.store (key, std::memory_order_relaxed);
    if (keys.valid)
        lastDetectedKey.store (key, std::memory_order_release);
}

void MurmelioProcessor::writeSampleFifo (int numSamples)
{
    int start1, size1, start2, size2;
    sampleFifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    const float* out = outputBuffer.getReadPointer (0);
    if (size1 > 0)
        std::copy (out, out + size1, sampleFifoBuffer.begin() + start1);
    if (size2 > 0)
        std::copy (out + size1, out + size1 + size2, sampleFifoBuffer.begin() + start2);
    sampleFifo.finishedWrite (size1 + size2);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MurmelioProcessor();
}
