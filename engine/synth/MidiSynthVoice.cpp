#include "engine/synth/MidiSynthVoice.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/NoteFrequency.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/TimeConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace murmelio
{

void MidiSynth::Voice::prepare (double sampleRate, int maxBlockSize)
{
    juce::ignoreUnused (maxBlockSize);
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
    lowpass.state1 = lowpass.state2 = 0.0f;
    envelope.reset();
    glideNote = -1.0f;
    bend = 0.0f;
    bendTarget = 0.0f;
    fadeGain = 1.0f;
    sampleCounter = 0;
    killing = false;
    sustaining = false;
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
        lowpass.state1 = lowpass.state2 = 0.0f;
        fadeGain = 1.0f;
    }

    killing = false;
    sustaining = false;
    sampleCounter = 0;
    startSample = owner.samplesRendered;
    envelope.noteOn();
}

void MidiSynth::Voice::stopNote (float, bool allowTailOff)
{
    sustaining = false;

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
    Voice* self = this;
    owner.renderVoices (&self, 1, buffer, firstSample, numSamples);
}

int MidiSynth::Voice::stepControls (VoiceStretch& stretch, SynthLanes& lanes, int lane, const float* vibrato, int count)
{
    const float glide = owner.glideCoefficient;
    // The voice's state in locals, the envelope too, over the stretch: as members, every sample's
    // update would wait on the previous sample's store, which the compiler must assume the stores
    // into the lanes may have changed.
    float note = glideNote, bent = bend, fade = fadeGain;
    int counter = sampleCounter, updates = stretch.updateCount;

    // A held note whose glide and bend have settled (another step would leave them as they are):
    // every sample of the loop below would give the envelope's 1 and change nothing but the counter.
    if (sustaining && ! killing && fade == 1.0f && note + (targetNote - note) * glide == note
        && bent + (bendTarget - bent) * bendCoefficient == bent)
    {
        const float pitch = bent + note;
        for (int j = (8 - counter % 8) % 8; j < count; j += 8)
        {
            stretch.updateAt[updates] = j;
            stretch.updateNotes[updates] = (double) (pitch + vibrato[j]);
            stretch.updateEnvelopes[updates] = 1.0f;
            ++updates;
        }
        for (int j = 0; j < count; ++j)
            lanes.envelope[j][lane] = 1.0f;
        counter += count;
        sampleCounter = counter >= (1 << 30) ? counter - (1 << 30) : counter;
        stretch.updateCount = updates;
        return count;
    }

    juce::ADSR adsr = envelope;
    float envelopes[VoiceStretch::length];
    float level = 0.0f;
    int j = 0;
    bool ends = false;
    while (j < count && ! ends)
    {
        note += (targetNote - note) * glide;
        bent += (bendTarget - bent) * bendCoefficient;

        level = adsr.getNextSample();
        float env = level;

        if (killing)
            fade -= fadeStep;
        else if (fade < 1.0f)
            fade = std::min (fade + fadeStep, 1.0f);

        if (fade < 1.0f)
            env *= std::max (fade, 0.0f);

        if (counter % 8 == 0)
        {
            stretch.updateAt[updates] = j;
            stretch.updateNotes[updates] = (double) (bent + note + vibrato[j]);
            stretch.updateEnvelopes[updates] = env;
            ++updates;
        }

        // Wrapping at a multiple of 8 keeps the rhythm and a held drone from overflowing.
        if (++counter == (1 << 30))
            counter = 0;

        envelopes[j] = env;
        ++j;

        ends = ! adsr.isActive() || (killing && fade <= 0.0f);
    }
    glideNote = note;
    bend = bent;
    fadeGain = fade;
    envelope = adsr;
    // The envelope gives exactly 1 only once its attack is over, and holds it until the next
    // note-on or note-off.
    sustaining = level == 1.0f;
    sampleCounter = counter;
    stretch.updateCount = updates;
    for (int i = 0; i < j; ++i)
        lanes.envelope[i][lane] = envelopes[i];
    return ends ? -j : j;
}

void MidiSynth::Voice::stepOscillator (VoiceStretch& stretch, SynthLanes& lanes, int lane, int firstUpdate,
                                       int endUpdate, int rendered, int count)
{
    double* phases = stretch.phases[lane];
    double* increments = stretch.increments[lane];
    double* sines = stretch.sines[lane];
    const int updates = endUpdate;
    double p = phase, increment = phaseIncrement;
    float g = lowpass.g, h = lowpass.h;
    // From one change of pitch and cutoff to the next, the increment and coefficients hold.
    for (int u = firstUpdate, j = 0; j < rendered;)
    {
        if (u < updates && stretch.updateAt[u] == j)
        {
            increment = stretch.updateIncrements[u];
            g = stretch.updateG[u];
            h = stretch.updateH[u];
            ++u;
        }
        const int end = u < updates ? std::min (stretch.updateAt[u], rendered) : rendered;
        for (; j < end; ++j)
        {
            advanceOscillatorPhase (p, increment);
            phases[j] = p;
            increments[j] = increment;
            lanes.g[j][lane] = g;
            lanes.h[j][lane] = h;
        }
    }
    phase = p;
    phaseIncrement = increment;
    lowpass.g = g;
    lowpass.h = h;

    const float colour = owner.colour;
    if (colour >= 0.5f)
    {
        kernels().sawSamples (phases, increments, rendered, sqrtThree, lanes.input[0] + lane, SynthLanes::maxLanes);
    }
    else
    {
        kernels().sines (phases, rendered, -0.1834, sines);
        for (int j = 0; j < rendered; ++j)
            lanes.input[j][lane] = sqrtThree * oscillatorSampleAt (phases[j], increments[j], colour, sines[j]);
    }

    // A note that ended within the stretch is silent for the rest of it.
    for (int j = rendered; j < count; ++j)
    {
        lanes.input[j][lane] = 0.0f;
        lanes.envelope[j][lane] = 0.0f;
        lanes.g[j][lane] = g;
        lanes.h[j][lane] = h;
    }
    lanes.state1[lane] = lowpass.state1;
    lanes.state2[lane] = lowpass.state2;
}

void MidiSynth::Voice::endNote()
{
    lastPitch = glideNote;
    killing = false;
    sustaining = false;
    fadeGain = 1.0f;
    envelope.reset();
    clearCurrentNote();
}

} // namespace murmelio
