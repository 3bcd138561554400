#pragma once

#include "engine/MurmelioProcessor.h"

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
    bool clarityFilterActive() const { return p.clarityFilterActive; }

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
};
