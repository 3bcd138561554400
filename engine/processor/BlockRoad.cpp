// The block road in order, and its input side: voice and sidechain mixes, transport,
// MIDI, the source choice and the dry delay.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/Levels.h"
#include "engine/dsp/Sanitise.h"
#include "engine/processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
// Compared with the block's peak magnitude of the mixed sidechain; a higher peak counts as a
// signal being present.
constexpr float sidechainDetectionLevel = 0.0003f;

// A bus's channels in the host buffer, limited to what the buffer really holds.
juce::AudioBuffer<float> busChannels (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                      bool isInput, int busIndex)
{
    // The bus's first channel in the host buffer.
    const int offset = processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
    const int available = std::max (0, buffer.getNumChannels() - offset);
    // A bus that reports more channels than the buffer holds is cut to what exists.
    const int count = juce::jlimit (0, available, processor.getChannelCountOfBus (isInput, busIndex));
    // The result points at the host's own channel data; with no channels the base is not offset.
    return { buffer.getArrayOfWritePointers() + (count > 0 ? offset : 0), count, buffer.getNumSamples() };
}
} // namespace

void MurmelioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // Unprepared, or larger than promised: leave the host's buffer alone. A block of no
    // samples runs the whole road: hosts send MIDI (note-offs among it) in such calls.
    const int numSamples = buffer.getNumSamples();
    if (preparedBlockSize <= 0 || numSamples > preparedBlockSize)
        return;

    delayMainInputs (buffer, false); // the history a host bypass continues from
    // Runs before the engine stage so that this block already uses the preset key.
    applyPendingKeyPreset();
    mixVoice (buffer, numSamples);
    const bool sidechainActive = prepareSidechain (buffer, numSamples);

    // The target is set every block. While the sidechain is inactive the smoother is skipped
    // ahead, so it holds no stale ramp when the sidechain returns.
    colorSidechainSmoother.setTargetValue (values.color->load() * 0.01f);
    if (sidechainActive)
        shapeSidechainColor (numSamples);
    else
        colorSidechainSmoother.skip (numSamples);

    VoiceSettings settings;
    int programFadeTarget = 1;
    beginEngineSettings (settings, programFadeTarget);
    followTransport (numSamples);
    // Must run before selectSource, which needs to know whether a note-on arrived in this block.
    const bool noteOnSeen = countMidi (midi);
    selectSource (sidechainActive, noteOnSeen);
    // The source changes only once the source fade has reached zero.
    switchSourceWhenFadedOut();

    updateEngineControls (settings);
    // Runs before compressMic, so the dry path carries the uncompressed voice.
    delayDry (numSamples);
    compressMic (numSamples);
    runEngineStage (midi, sidechainActive, numSamples, settings);

    applyClarityLowCut (numSamples);
    applyDeEsser (numSamples);
    applyOutputGain (numSamples);
    // From here on the stages work on the processed voice in outputBuffer.
    outputBuffer.copyFrom (0, 0, voiceBuffer, 0, 0, numSamples);
    applyProgramCrossfade (numSamples, programFadeTarget);
    applyOnAndMix (numSamples);
    applySourceCrossfade (numSamples);
    copyToOutputs (buffer, numSamples);
    publishStatus (settings);
    writeSampleFifo (outputBuffer.getReadPointer (0), numSamples);
}

void MurmelioProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load();
    // Only ever raises the stored peak. A failed compare_exchange_weak reloads current, and the
    // loop ends once value is no longer above it.
    while (value > current && ! peak.compare_exchange_weak (current, value)) {}
}

void MurmelioProcessor::applyPendingKeyPreset()
{
    // Consumes the request so that each preset is applied once; −1 means none is pending.
    const int key = pendingKeyPreset.exchange (-1);
    if (key >= 0)
    {
        voiceEngine.keyDetector.setKey (key);
        voiceEngine.detectedScaleMask = allPitchClasses;
    }
}

void MurmelioProcessor::mixVoice (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Cleared first, so with no input bus the block is silent and its peak is 0.
    voiceBuffer.clear();
    if (getBusCount (true) > 0)
    {
        auto input = busChannels (*this, buffer, true, 0);
        const int channels = input.getNumChannels();
        // Averages the channels; a stereo input adds each channel at 0.5.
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
        // A sidechain that is enabled again must show a signal again before the automatic choice
        // can pick it.
        sidechainSignalSeen = false;
    }

    sidechainPresent.store (active, std::memory_order_relaxed);

    if (active)
    {
        sidechainGain.setGainLinear (decibelsToGain (values.instru->load()));
        processFirst (carrierBuffer, numSamples, [this] (auto& context) { sidechainGain.process (context); });
        // Metered after the gain and before the compressor.
        raisePeak (sidechainPeak, carrierBuffer.getMagnitude (0, 0, numSamples));
        processFirst (carrierBuffer, numSamples, [this] (auto& context) { sidechainCompressor.process (context); });
    }
    return active;
}

void MurmelioProcessor::followTransport (int numSamples)
{
    bool playing = false;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            playing = position->getIsPlaying();

    // On the stop edge, the wheels and pressure return to rest.
    if (wasPlaying && ! playing)
    {
        midiSynth.resetPitchWheels();
        midiSynth.modWheel = 0.0f;
        midiSynth.pressure = 0.0f;
    }
    wasPlaying = playing;
    stoppedSamples = playing ? 0 : stoppedSamples + numSamples;

    // Once 0.3 s has passed stopped (14400 samples at 48 kHz), the synth gets one all-notes-off.
    // notesHeld is set again whenever the transport plays.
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
        // A note-on on any channel; velocity zero is excluded, since MIDI treats it as a note-off.
        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0)
            return true;
    }
    return false;
}

void MurmelioProcessor::selectSource (bool sidechainActive, bool noteOnSeen)
{
    const int m = juce::jlimit (0, 2, choiceIndex (values.mode));
    // A change of the mode parameter overrides whatever source was in effect.
    if (m != lastModeValue)
    {
        effectiveSource = m;
        lastModeValue = m;
    }

    // Once a choice is recorded, a pending switch wins over the mode value and no automatic
    // detection runs.
    if (userChoseSource.load())
    {
        const int pending = pendingSourceSwitch.load();
        effectiveSource = pending >= 0 ? pending : m;
        return;
    }

    int candidate = -1;
    // A sidechain with a signal takes precedence over MIDI note-ons.
    if (sidechainActive && sidechainSignalSeen)
        candidate = sourceSidechain;
    else if (noteOnSeen)
        candidate = sourceMidi;

    bool expected = false;
    // The compare-exchange lets the automatic choice happen only while no choice is recorded, and
    // the release store publishes the chosen source.
    if (candidate >= 0 && userChoseSource.compare_exchange_strong (expected, true))
    {
        effectiveSource = candidate;
        pendingSourceSwitch.store (candidate, std::memory_order_release);
    }
}

void MurmelioProcessor::switchSourceWhenFadedOut()
{
    // Waits for the source fade to reach zero before swapping sources.
    if (effectiveSource == currentSource || sourceFade > 0.0f)
        return;

    if (currentSource == sourceMidi)
        midiSynth.reset();
    currentSource = effectiveSource;
    voiceEngine.clearLookahead(); // the new source starts without the old lookahead
    // Clears the dry delay so the old source's dry signal is not heard.
    std::fill (dryDelayLine.begin(), dryDelayLine.end(), 0.0f);

    currentLatency = latencyForSource (currentSource);
    // The latency for the new source is published with a release store.
    pendingLatency.store (currentLatency, std::memory_order_release);
}

void MurmelioProcessor::delayDry (int numSamples)
{
    const int length = static_cast<int> (dryDelayLine.size());
    // Clamped so that the delay never reaches the full line length.
    const int d = juce::jlimit (0, length - 1, currentLatency);
    dryDelayWritePos = delayThrough (dryDelayLine.data(), length, dryDelayWritePos, d, voiceBuffer.getReadPointer (0),
                                     dryBuffer.getWritePointer (0), numSamples);
}

void MurmelioProcessor::compressMic (int numSamples)
{
    // For example, a mic value of 6 gives a threshold of −18 dB.
    micCompressor.setThreshold (-12.0f - values.mic->load());
    processFirst (voiceBuffer, numSamples, [this] (auto& context) { micCompressor.process (context); });
}

} // namespace murmelio
