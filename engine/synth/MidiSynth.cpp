#include "engine/synth/MidiSynth.h"

#include "engine/synth/MidiSynthVoice.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/TimeConstants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace murmelio
{

namespace
{
constexpr float outputScale = 0.07632f;
} // namespace

juce::SynthesiserVoice* MidiSynth::VoiceAllocator::findFreeVoice (juce::SynthesiserSound* sound, int midiChannel,
                                                                  int midiNoteNumber, bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);

    // A released voice (or one still on this very note) carries the new note on from
    // where it is, which makes quick successions legato.
    juce::SynthesiserVoice* nearest = nullptr;
    int nearestDistance = 0;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound))
            continue;

        const bool sameNote = voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel);

        if (! (voice->isPlayingButReleased() || sameNote))
            continue;

        const int distance = std::abs (voice->getCurrentlyPlayingNote() - midiNoteNumber);

        if (nearest == nullptr || distance < nearestDistance)
        {
            nearest = voice;
            nearestDistance = distance;
        }
    }

    if (nearest != nullptr)
        return nearest;

    for (auto* voice : voices)
        if (! voice->isVoiceActive() && voice->canPlaySound (sound))
            return voice;

    return stealIfNoneAvailable ? findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
}

juce::SynthesiserVoice* MidiSynth::VoiceAllocator::findVoiceToSteal (juce::SynthesiserSound* sound, int,
                                                                     int midiNoteNumber) const
{
    const juce::ScopedLock sl (lock);

    // The candidates, oldest first, and the lowest and highest notes that are still held.
    std::array<juce::SynthesiserVoice*, numVoices> usable {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound) || count == usable.size())
            continue;

        usable[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    const auto first = usable.begin();
    const auto last = usable.begin() + static_cast<long> (count);
    std::sort (first, last, [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With a single held note it is the low one that is spared.
    if (top == low)
        top = nullptr;

    const auto oldest = [first, last] (auto&& suitable) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if (first, last, [&suitable] (const juce::SynthesiserVoice* v) { return suitable (*v); });
        return found != last ? *found : nullptr;
    };
    const auto unprotected = [low, top] (const juce::SynthesiserVoice& voice) { return &voice != low && &voice != top; };

    if (auto* voice = oldest ([midiNoteNumber] (const juce::SynthesiserVoice& v) { return v.getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldest ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && v.isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && ! v.isKeyDown(); }))
        return voice;
    if (auto* voice = oldest (unprotected))
        return voice;

    // Only the protected notes are left: the higher one goes, so that the bass stays.
    return top != nullptr ? top : low;
}

void MidiSynth::VoiceAllocator::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (owner == nullptr)
    {
        juce::Synthesiser::renderVoices (buffer, startSample, numSamples);
        return;
    }

    std::array<Voice*, numVoices> all {};
    int count = 0;
    for (auto* voice : voices)
        if (count < numVoices)
            all[(size_t) count++] = static_cast<Voice*> (voice);
    owner->renderVoices (all.data(), count, buffer, startSample, numSamples);
}

void MidiSynth::renderVoices (Voice* const* voices, int count, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    std::array<Voice*, numVoices> active {};
    int sounding = 0;
    for (int i = 0; i < count && sounding < numVoices; ++i)
        if (voices[i]->isVoiceActive())
            active[(size_t) sounding++] = voices[i];

    // Above these the pitch is meaningless and the oscillator's phase would run away, and the
    // low-pass would leave its stable range; only very low host rates get here.
    constexpr double maxIncrement = 0.5;
    const LowpassLaw law { sampleRate, 0.45f * (float) sampleRate, (float) (1.0 / 0.70710677f) };
    auto* signal = buffer.getWritePointer (0);
    auto* envelopes = buffer.getWritePointer (1);
    auto& stretch = voiceStretch;
    auto& lanes = synthLanes;
    lanes.damping = law.damping;
    std::array<int, numVoices> rendered {}, firstUpdate {}, endUpdate {};

    for (int first = startSample; first < startSample + numSamples && sounding > 0;)
    {
        const int length = std::min (VoiceStretch::length, startSample + numSamples - first);
        stretch.updateCount = 0;
        for (int v = 0; v < sounding; ++v)
        {
            firstUpdate[(size_t) v] = stretch.updateCount;
            rendered[(size_t) v] = active[(size_t) v]->stepControls (stretch, lanes, v, vibrato.data() + first, length);
            endUpdate[(size_t) v] = stretch.updateCount;
        }

        const auto& k = kernels();
        k.noteIncrements (stretch.updateNotes, stretch.updateCount, sampleRate, maxIncrement, stretch.updateIncrements);
        k.lowpassCoefficients (stretch.updateEnvelopes, stretch.updateCount, law, stretch.updateG, stretch.updateH);
        for (int v = 0; v < sounding; ++v)
            active[(size_t) v]->stepOscillator (stretch, lanes, v, firstUpdate[(size_t) v], endUpdate[(size_t) v],
                                                std::abs (rendered[(size_t) v]), length);
        k.synthLowpasses (lanes, sounding, length);

        // Voice by voice into the sums, as the framework adds its voices; a note that ended
        // within the stretch adds zeros after its end.
        for (int j = 0; j < length; ++j)
        {
            float sum = signal[first + j], envelopeSum = envelopes[first + j];
            for (int v = 0; v < sounding; ++v)
            {
                sum += lanes.out[j][v];
                envelopeSum += lanes.envelope[j][v];
            }
            signal[first + j] = sum;
            envelopes[first + j] = envelopeSum;
        }

        int kept = 0;
        for (int v = 0; v < sounding; ++v)
        {
            auto& voice = *active[(size_t) v];
            voice.lowpass.state1 = lanes.state1[v];
            voice.lowpass.state2 = lanes.state2[v];
            if (rendered[(size_t) v] < 0)
                voice.endNote();
            else
                active[(size_t) kept++] = &voice;
        }
        sounding = kept;
        first += length;
    }

    for (int v = 0; v < sounding; ++v)
        active[(size_t) v]->lastPitch = active[(size_t) v]->glideNote;
}

MidiSynth::MidiSynth()
{
    synth.owner = this;
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new Voice (*this));

    synth.addSound (new Sound());
    // Every MIDI event takes effect at its own sample.
    synth.setMinimumRenderingSubdivisionSize (1, false);
}

MidiSynth::~MidiSynth() = default;

MidiSynth::Voice& MidiSynth::voice (int index)
{
    return *static_cast<Voice*> (synth.getVoice (index));
}

const MidiSynth::Voice& MidiSynth::voice (int index) const
{
    return *static_cast<const Voice*> (synth.getVoice (index));
}

void MidiSynth::prepare (double newSampleRate, int maxBlockSize)
{
    // A rate of zero or less would turn every time constant into a division by zero.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;
    const int blockSize = std::max (maxBlockSize, 0);

    synth.setCurrentPlaybackSampleRate (sampleRate);

    if (renderBuffer.getNumChannels() != 2 || renderBuffer.getNumSamples() != blockSize)
        renderBuffer.setSize (2, blockSize);

    vibrato.assign ((size_t) blockSize, 0.0f);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        voice (i).prepare (sampleRate, blockSize);

    colorShaper.prepare (sampleRate);
    reset();
}

void MidiSynth::reset()
{
    synth.allNotesOff (0, false);
    resetPitchWheels();

    for (int i = 0; i < synth.getNumVoices(); ++i)
        voice (i).resetState();

    colorShaper.reset();
    modWheel = 0.0f;
    pressure = 0.0f;
    vibratoDepth = 0.0f;
    lfoPhase = 0.0;
    samplesRendered = 0;
}

void MidiSynth::resetPitchWheels()
{
    const juce::ScopedLock sl (synth.lock);

    // The framework's own pitch-wheel handling stores the centre and tells the voices.
    for (int channel = 1; channel <= 16; ++channel)
        synth.handleMidiEvent (juce::MidiMessage::pitchWheel (channel, 8192));
}

void MidiSynth::render (const juce::MidiBuffer& midi, float* out, int numSamples, float blockColour, const VoiceSettings& settings)
{
    const int n = std::max (0, std::min (numSamples, renderBuffer.getNumSamples()));

    // Controllers act from the start of the block, so only the last of each kind counts.
    // Read from the raw bytes: building a message object could allocate for long events.
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 2)
            continue;

        const auto* data = metadata.data;
        const int status = data[0] & 0xf0;

        if (status == 0xb0 && metadata.numBytes >= 3)
        {
            if (data[1] == 1)
                modWheel = (float) data[2] / 127.0f;
            else if (data[1] == 121)
                modWheel = pressure = 0.0f;
        }
        else if (status == 0xd0)
        {
            pressure = (float) data[1] / 127.0f;
        }
    }

    const float depthCoefficient = smoothingStep (0.02, sampleRate);
    const float targetDepth = 0.5f * std::max (modWheel, pressure);
    const double lfoStep = 5.5 / sampleRate;

    const auto advanceLfo = [this, lfoStep]
    {
        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
        return lfoPhase;
    };

    // Without vibrato (its depth settled at 0) the block's vibrato is all zeros: the sines are
    // skipped, but the phase runs on as it would.
    const bool withoutVibrato = vibratoDepth == 0.0f && targetDepth == 0.0f;
    if (withoutVibrato)
    {
        for (int i = 0; i < n; ++i)
            advanceLfo();
        std::fill (vibrato.begin(), vibrato.begin() + n, 0.0f);
    }

    // The vibrato's sines a stretch at a time in one kernel.
    constexpr int stretch = 64;
    for (int first = 0; first < n && ! withoutVibrato; first += stretch)
    {
        const int count = std::min (stretch, n - first);
        double phases[stretch], sines[stretch];
        for (int i = 0; i < count; ++i)
            phases[i] = advanceLfo();
        kernels().sines (phases, count, 1.0, sines);
        for (int i = 0; i < count; ++i)
        {
            vibratoDepth += (targetDepth - vibratoDepth) * depthCoefficient;
            vibrato[(size_t) (first + i)] = (float) sines[i] * vibratoDepth;
        }
    }

    colour = blockColour;
    glideCoefficient = smoothingStep ((double) std::max (settings.glideMs, 0.1f) * 0.001, sampleRate);

    renderBuffer.clear (0, n);
    synth.renderNextBlock (renderBuffer, midi, 0, n);
    samplesRendered += n;

    const float breath = juce::jlimit (0.0f, 1.0f, settings.breathNoise);
    const float noiseGain = sqrtThree * std::sqrt (breath);
    const float toneGain = std::sqrt (1.0f - breath);
    const auto* voices = renderBuffer.getReadPointer (0);
    const auto* envelopes = renderBuffer.getReadPointer (1);

    for (int i = 0; i < n; ++i)
    {
        // Normalised only above a summed envelope of 1 (below it the divisor is 1).
        const float sum = envelopes[i] > 1.0f ? voices[i] / std::sqrt (envelopes[i]) : voices[i];
        const float coloured = colorShaper.processSample (sum, colour, settings, noiseState);

        if (noiseGain > 0.0f)
        {
            // Breath follows the summed envelopes.
            const float r = noiseState.nextSample();
            out[i] = (r * noiseGain * envelopes[i] + coloured * toneGain) * outputScale;
        }
        else
        {
            out[i] = coloured * toneGain * outputScale;
        }
    }
}

} // namespace murmelio
