#include "engine/synth/MidiSynthVoice.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/NoteFrequency.h"
#include "engine/dsp/TimeConstants.h"
#include "engine/voice/Oscillator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace murmelio
{

void MidiSynth::Voice::prepare (double sampleRate, int maxBlockSize)
{
    filter.prepare ({ sampleRate, (juce::uint32) std::max (maxBlockSize, 1), 1 });
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (0.70710677f);

    envelope.setSampleRate (sampleRate);
    envelope.setParameters ({ 0.005f, 0.0f, 1.0f, 0.5f });

    bendCoefficient = smoothingStep (0.005, sampleRate);
    fadeStep = (float) (1.0 / (0.005 * sampleRate));

    resetState();
}

void MidiSynth::Voice::resetState()
{
    lastPitch = -1.0f;
    phase = 0.0;
    filter.reset();
    envelope.reset();
    glideNote = -1.0f;
    bend = 0.0f;
    bendTarget = 0.0f;
    fadeGain = 1.0f;
    sampleCounter = 0;
    killing = false;
    clearCurrentNote();
}

void MidiSynth::Voice::startNote (int midiNoteNumber, float, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    targetNote = (float) midiNoteNumber;
    bendTarget = bendOfWheel (currentPitchWheelPosition);

    if (! envelope.isActive())
    {
        // A fresh start glides from the nearest pitch that was sounding, but never from a
        // note that started less than 5 ms before this block: a chord does not glide.
        const auto now = owner.samplesRendered - (std::int64_t) (0.005 * owner.sampleRate);
        const Voice* source = nullptr;
        float nearest = 0.0f;

        for (int i = 0; i < owner.synth.getNumVoices(); ++i)
        {
            const Voice* other = &std::as_const (owner).voice (i);

            if (other == this || other->lastPitch < 0.0f)
                continue;

            if (other->isVoiceActive() && other->startSample > now)
                continue;

            const float distance = std::abs (other->lastPitch - targetNote);

            if (source == nullptr || distance < nearest)
            {
                source = other;
                nearest = distance;
            }
        }

        glideNote = source != nullptr ? source->lastPitch : targetNote;
        bend = bendTarget;
        filter.reset();
        fadeGain = 1.0f;
    }

    killing = false;
    sampleCounter = 0;
    startSample = owner.samplesRendered;
    envelope.noteOn();
}

void MidiSynth::Voice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        killing = true;
        return;
    }

    // A released note has no key held any more. The framework's all-notes-off clears the
    // pedal memory without telling the voices, and a key still marked down would then
    // disagree with it at the key's later note-off.
    setKeyDown (false);

    if (envelope.isActive())
        envelope.noteOff();
}

void MidiSynth::Voice::pitchWheelMoved (int newPitchWheelValue)
{
    bendTarget = bendOfWheel (newPitchWheelValue);
}

void MidiSynth::Voice::renderNextBlock (juce::AudioBuffer<float>& buffer, int firstSample, int numSamples)
{
    if (! isVoiceActive())
        return;

    const float colour = owner.colour;
    const float glide = owner.glideCoefficient;
    const double rate = owner.sampleRate;
    const float* vibrato = owner.vibrato.data();
    // Above this the pitch is meaningless and the oscillator's phase would run away, and
    // the low-pass would leave its stable range; only very low host rates get here.
    const double maxIncrement = 0.5;
    const float maxCutoff = 0.45f * (float) rate;
    auto* signal = buffer.getWritePointer (0);
    auto* envelopes = buffer.getWritePointer (1);
    auto& stretch = owner.voiceStretch;

    // A stretch at a time: the glide, envelope and phase of every sample first, then the added
    // sines of all its phases in one kernel, then the waveform through the low-pass.
    for (int first = firstSample; first < firstSample + numSamples;)
    {
        const int count = std::min (VoiceStretch::length, firstSample + numSamples - first);
        int rendered = 0;
        bool ends = false;
        // The glide and bend in registers: as members, each sample's update would wait on the
        // previous sample's store.
        float note = glideNote, bent = bend;
        while (rendered < count && ! ends)
        {
            note += (targetNote - note) * glide;
            bent += (bendTarget - bent) * bendCoefficient;

            float env = envelope.getNextSample();

            if (killing)
                fadeGain -= fadeStep;
            else if (fadeGain < 1.0f)
                fadeGain = std::min (fadeGain + fadeStep, 1.0f);

            if (fadeGain < 1.0f)
                env *= std::max (fadeGain, 0.0f);

            float cutoff = -1.0f;
            if (sampleCounter % 8 == 0)
            {
                phaseIncrement = std::min (noteToFrequency (bent + note + vibrato[first + rendered]) / rate, maxIncrement);
                cutoff = std::min (5000.0f * std::pow (0.06f, 1.0f - env), maxCutoff);
            }

            // Wrapping at a multiple of 8 keeps the rhythm and a held drone from overflowing.
            if (++sampleCounter == (1 << 30))
                sampleCounter = 0;

            advanceOscillatorPhase (phase, phaseIncrement);
            stretch.phases[rendered] = phase;
            stretch.increments[rendered] = phaseIncrement;
            stretch.envelopes[rendered] = env;
            stretch.cutoffs[rendered] = cutoff;
            ++rendered;

            ends = ! envelope.isActive() || (killing && fadeGain <= 0.0f);
        }
        glideNote = note;
        bend = bent;

        kernels().sines (stretch.phases, rendered, -0.1834, stretch.sines);
        for (int j = 0; j < rendered; ++j)
        {
            if (stretch.cutoffs[j] >= 0.0f)
                filter.setCutoffFrequency (stretch.cutoffs[j]);
            const float x = oscillatorSampleAt (stretch.phases[j], stretch.increments[j], colour, stretch.sines[j]);
            const float y = filter.processSample (0, sqrtThree * x);
            const float env = stretch.envelopes[j];
            signal[first + j] += y * env * env * std::sqrt (env);
            envelopes[first + j] += env;
        }

        if (ends)
        {
            endNote();
            return;
        }
        first += rendered;
    }

    lastPitch = glideNote;
}

void MidiSynth::Voice::endNote()
{
    lastPitch = glideNote;
    killing = false;
    fadeGain = 1.0f;
    envelope.reset();
    clearCurrentNote();
}

} // namespace murmelio
