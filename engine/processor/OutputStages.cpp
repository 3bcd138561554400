// Output stages of the block road: clarity low-cut, de-esser, output gain, the program and
// source crossfades, on/off and mix, the output channels, the published status and the FIFO.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
float stepToward (float value, float target, float step) noexcept
{
    // Moves value by at most step toward target and never past it. For example, value 0.95, target
    // 1 and step 0.1 give 1.0, not 1.05.
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

void MurmelioProcessor::applyClarityLowCut (int numSamples)
{
    // Clarity 0..100 % maps to a 0..140 Hz cutoff, so 50 % aims at 70 Hz.
    clarityCutoffSmoother.setTargetValue (values.clarity->load() * 0.01f * 140.0f);
    const float sampleRate = static_cast<float> (getSampleRate());
    const float maxCut = sampleRate * 0.45f;

    // Filter state is cleared only on the switch from inactive to active. State left over from an
    // earlier stretch of use therefore never carries into the new one.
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
            // During a ramp toward or away from 0 the cutoff passes values below 1 Hz, so it is
            // floored at 1 Hz. It is also capped at 0.45 of the rate. The cutoff is set per sample
            // because it changes on every sample.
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

    // A steady positive target uses one fixed cutoff and block processing. A steady target of 0
    // falls through, marks the filter inactive and leaves the voice unfiltered.
    const float target = clarityCutoffSmoother.getTargetValue();
    if (target > 0.0f)
    {
        activate();
        for (auto& section : clarityFilters)
            section.setCutoffFrequency (std::min (maxCut, target));
        processFirst (voiceBuffer, numSamples, [this] (auto& context)
        {
            for (auto& section : clarityFilters)
                section.process (context);
        });
        return;
    }

    clarityFilterActive = false;
}

void MurmelioProcessor::applyDeEsser (int numSamples)
{
    const float clarity = values.clarity->load();
    // The threshold falls linearly with clarity: 50 % gives -35 dB and 100 % gives -70 dB.
    deEsser.enabled = clarity > 0.5f;
    if (deEsser.enabled)
        deEsser.thresholdDb = juce::jlimit (0.0f, 1.0f, clarity / 100.0f) * -70.0f;

    float* channels[] { voiceBuffer.getWritePointer (0) };
    // Wraps just this block's samples of the voice channel, so the de-esser sees numSamples and
    // not the whole prepared buffer.
    juce::AudioBuffer<float> wet (channels, 1, numSamples);
    deEsser.process (wet);
}

void MurmelioProcessor::applyOutputGain (int numSamples)
{
    outputGain.setGainLinear (decibelsToGain (values.output->load()));
    processFirst (voiceBuffer, numSamples, [this] (auto& context) { outputGain.process (context); });
}

void MurmelioProcessor::applyProgramCrossfade (int numSamples, int programFadeTarget)
{
    // A target of 1 ramps the gain up and any other value ramps it down, one step per sample,
    // clamped to 0..1. The stage is skipped only when the gain is fully up and should stay there.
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

void MurmelioProcessor::applyOnAndMix (int numSamples)
{
    const float onTarget = values.on->load() > 0.5f ? 1.0f : 0.0f;
    const float mixTarget = values.mix->load() * 0.01f;

    // The first block after preparation jumps straight to the parameter values instead of ramping
    // from the old state.
    if (! onMixInitialised)
    {
        onGain = onTarget;
        mixGain = mixTarget;
        onMixInitialised = true;
    }

    // The per-sample loop is skipped only when the plug-in is on, fully wet, and both ramps have
    // arrived.
    if (onGain == onTarget && onTarget != 0.0f && mixGain == mixTarget && mixTarget >= 1.0f)
        return;

    const float onStep = 1.0f / static_cast<float> (onMixRampSamples);
    // The on ramp takes onMixRampSamples, which is 20 ms. The mix step is 0.4 of that, so a full
    // mix sweep takes 50 ms.
    const float mixStep = 0.4f * onStep;
    const float g = decibelsToGain (values.output->load());
    const float* dry = dryBuffer.getReadPointer (0);
    float* out = outputBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        onGain = stepToward (onGain, onTarget, onStep);
        mixGain = stepToward (mixGain, mixTarget, mixStep);
        // The dry part of the mix gets the output gain, like the wet part, but when off the dry
        // passes unscaled. For example, on 1, g 1, mix 0.25, dry 0.4 and wet 0.8 give 0.3 + 0.2 =
        // 0.5.
        out[i] = (g * dry[i] * (1.0f - mixGain) + mixGain * out[i]) * onGain + (1.0f - onGain) * dry[i];
    }
}

void MurmelioProcessor::applySourceCrossfade (int numSamples)
{
    if (sourceFade == 1.0f && effectiveSource == currentSource)
        return;

    // The output fades down while the effective source differs from the current one and back up
    // once they match.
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
    // The mono result goes to every main output channel the buffer has. Any further channels are
    // zeroed unless the buffer is already flagged as cleared.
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
    // The pitch-class mask is published only while the automatic scale is in use; otherwise it is
    // 0.
    detectedPitchClasses.store (settings.autoScale > 0 ? voiceEngine.detectedScaleMask : std::uint16_t (0),
                                std::memory_order_relaxed);

    const auto& keys = voiceEngine.keyDetector;
    const int key = keys.currentKey();
    detectedKey.store (key, std::memory_order_relaxed);
    // Only a real detection overwrites lastDetectedKey, which prepareToPlay hands back as the next
    // key preset.
    if (keys.hasKey())
        lastDetectedKey.store (key, std::memory_order_release);
}

void MurmelioProcessor::writeSampleFifo (const float* samples, int numSamples) noexcept
{
    // What does not fit is dropped: a window that is not reading never holds up the audio.
    int start1, size1, start2, size2;
    // When the FIFO is full this grants fewer samples than asked. The wrap can split the grant,
    // for example 200 samples at the end of the buffer plus 100 at its start.
    sampleFifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    const auto put = [&] (int from, int start, int count)
    {
        float* to = sampleFifoBuffer.data() + start;
        // A null source writes zeros, which is how silent output is shown.
        if (samples != nullptr)
            std::copy (samples + from, samples + from + count, to);
        else
            std::fill (to, to + count, 0.0f);
    };
    put (0, start1, size1);
    put (size1, start2, size2);
    sampleFifo.finishedWrite (size1 + size2);
}

} // namespace murmelio
