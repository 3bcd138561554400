#pragma once

#include "engine/processor/MurmelioProcessor.h"

namespace murmelio
{

// Read access to the processor's prepared state, for tests only.
struct ProcessorProbe
{
    MurmelioProcessor& p;

    int decimationFactor() const { return p.decimationFactor; }
    int lookaheadSamples() const { return p.lookaheadSamples; }
    int currentLatency() const { return p.currentLatency; }
    int currentSource() const { return p.currentSource; }
    int effectiveSource() const { return p.effectiveSource; }
    int currentProgram() const { return p.currentProgram; }
    size_t dryDelayLength() const { return p.dryDelayLine.size(); }
    int onMixRampSamples() const { return p.onMixRampSamples; }
    float programGainStep() const { return p.programGainStep; }
    float programGain() const { return p.programGain; }
    float sourceFadeStep() const { return p.sourceFadeStep; }
    float sourceFade() const { return p.sourceFade; }
    bool sidechainSignalSeen() const { return p.sidechainSignalSeen; }
    float clarityCutoff() const { return p.clarityCutoffSmoother.getCurrentValue(); }
    bool clarityCutoffRamping() const { return p.clarityCutoffSmoother.isSmoothing(); }
    float colorEngine() const { return p.colorEngineSmoother.getCurrentValue(); }
    float colorSidechain() const { return p.colorSidechainSmoother.getCurrentValue(); }
    int preparedBlockSize() const { return p.preparedBlockSize; }
    VoiceEngine& voiceEngine() const { return p.voiceEngine; }

    /** The record the road builds for the next block (steps 8 and 13 of the block road), from
        the current parameters. Like a block, it may take a pending program change. */
    VoiceSettings nextBlockSettings() const
    {
        VoiceSettings settings;
        int programFadeTarget = 1;
        p.beginEngineSettings (settings, programFadeTarget);
        p.updateEngineControls (settings);
        return settings;
    }
    bool clarityFilterActive() const { return p.clarityFilterActive; }
    bool colorSidechainRamping() const { return p.colorSidechainSmoother.isSmoothing(); }
    float sidechainInputPower() const { return p.sidechainInputPower; }
    float sidechainShapedPower() const { return p.sidechainShapedPower; }
    float sidechainNoisePower() const { return p.sidechainNoisePower; }
    bool notesHeld() const { return p.notesHeld; }
    MidiSynth& midiSynth() const { return p.midiSynth; }
    /** The synthesizer's output of the last block (valid for its first numSamples samples). */
    const float* synthOutput() const { return p.synthBuffer.getReadPointer (0); }
    bool deEsserEnabled() const { return p.deEsser.enabled; }
    float deEsserThresholdDb() const { return p.deEsser.thresholdDb; }

    /** Runs samples through the clarity low-cut alone, as the road runs it on the wet signal. */
    void runClarityLowCut (float* samples, int numSamples)
    {
        for (int pos = 0; pos < numSamples; pos += p.preparedBlockSize)
        {
            const int n = std::min (p.preparedBlockSize, numSamples - pos);
            p.voiceBuffer.copyFrom (0, 0, samples + pos, n);
            p.applyClarityLowCut (n);
            std::copy (p.voiceBuffer.getReadPointer (0), p.voiceBuffer.getReadPointer (0) + n, samples + pos);
        }
    }

    /** Runs samples through the sidechain colour path alone, block by block as the road does
        (the colour smoother's target taken from `color` at every block). */
    void runSidechainColor (float* samples, int numSamples)
    {
        for (int pos = 0; pos < numSamples; pos += p.preparedBlockSize)
        {
            const int n = std::min (p.preparedBlockSize, numSamples - pos);
            p.colorSidechainSmoother.setTargetValue (p.values.color->load() * 0.01f);
            p.carrierBuffer.copyFrom (0, 0, samples + pos, n);
            p.shapeSidechainColor (n);
            std::copy (p.carrierBuffer.getReadPointer (0), p.carrierBuffer.getReadPointer (0) + n, samples + pos);
        }
    }
};

} // namespace murmelio
