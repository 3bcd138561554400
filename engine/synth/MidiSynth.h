#pragma once

#include "engine/dsp/Noise.h"
#include "engine/dsp/kernels/SynthLanes.h"
#include "engine/voice/ColorShaper.h"
#include "engine/voice/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace murmelio
{

// The carrier of the MIDI source: a ten-voice synthesizer on the framework's
// synthesiser, which dispatches the block's MIDI sample-accurately to the voices.
// Around it: vibrato from the modulation wheel or channel pressure, the glide and
// colour that all voices share, the voice sum normalised by the summed envelopes,
// the colour shaper and breath noise.
class MidiSynth
{
public:
    class Voice;

    // The single sound: every note on every channel.
    class Sound : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    // The synthesiser, with its own rule for the voice of a new note: a released voice
    // nearest in pitch carries it on (legato), else a free voice, else a stolen one.
    class VoiceAllocator : public juce::Synthesiser
    {
    protected:
        // The owner centres the pitch wheels through the framework's own handling, under its lock.
        friend class MidiSynth;

        juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* sound, int midiChannel,
                                               int midiNoteNumber, bool stealIfNoneAvailable) const override;

        /** The framework's stealing rule (the oldest voice, sparing the lowest and highest held
            notes), kept on the stack: the framework's own version frees and regrows a heap list
            on every steal. */
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                                  int midiNoteNumber) const override;

        /** The owner's voices all at once, side by side; without an owner, the framework's way. */
        void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
        using juce::Synthesiser::renderVoices;

    private:
        MidiSynth* owner = nullptr;
    };

    static constexpr int numVoices = 10;

    MidiSynth();
    ~MidiSynth();

    /** Sizes the buffers for maxBlockSize samples, prepares every voice, then resets. */
    void prepare (double newSampleRate, int maxBlockSize);

    /** All notes off at once and every state cleared. */
    void reset();

    /** Renders min(numSamples, prepared maximum) samples into out, overwriting them;
        colour is the smoothed colour 0 to 1. Takes the voice lock for the block. */
    void render (const juce::MidiBuffer& midi, float* out, int numSamples, float colour, const VoiceSettings& settings);

    /** Centres the pitch wheel of every channel, under the voice lock. */
    void resetPitchWheels();

    // The voices, the sound, pitch-wheel and pedal memories and the voice lock. The block
    // road releases every note through synth.allNotesOff (0, true) after a stopped transport.
    VoiceAllocator synth;

    // Last modulation wheel and channel pressure, 0 to 1; the block road zeroes both when
    // the transport stops.
    float modWheel = 0.0f;
    float pressure = 0.0f;

    MidiSynth (const MidiSynth&) = delete;
    MidiSynth& operator= (const MidiSynth&) = delete;

private:
    Voice& voice (int index);
    const Voice& voice (int index) const;

    juce::AudioBuffer<float> renderBuffer { 2, 0 }; // 0: weighted voice sum, 1: summed envelopes
    std::vector<float> vibrato;                     // per sample, semitones
    ColorShaper colorShaper;
    XorshiftNoise noiseState;                       // the colour shaper's and the breath's; never reset
    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    float vibratoDepth = 0.0f;                      // smoothed, semitones
    float colour = 0.5f;                            // of the current block, read by the voices
    float glideCoefficient = 0.1f;                  // per sample, read by the voices
    std::int64_t samplesRendered = 0;               // the voices time their note starts with it

    // The sounding voices' stretch of samples, one row per voice: the oscillator's phases and
    // increments and their added sines; and, all voices' in turn, the samples where a voice's
    // pitch and cutoff change, with the note and envelope there and what they give.
    struct VoiceStretch
    {
        static constexpr int length = SynthLanes::length;
        static constexpr int maxUpdates = numVoices * (length / 8);
        double phases[numVoices][length];
        double increments[numVoices][length];
        double sines[numVoices][length];
        int updateCount;
        int updateAt[maxUpdates];
        double updateNotes[maxUpdates];
        double updateIncrements[maxUpdates];
        float updateEnvelopes[maxUpdates];
        float updateG[maxUpdates];
        float updateH[maxUpdates];
    };

    /** Renders the active ones of `count` voices from startSample on, a stretch at a time: each
        voice's per-sample steps, then the pitches and cutoffs that changed, then each voice's
        oscillator, then all low-passes side by side. */
    void renderVoices (Voice* const* voices, int count, juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    VoiceStretch voiceStretch {};
    SynthLanes synthLanes {};
};

} // namespace murmelio
