#pragma once

#include "engine/synth/MidiSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace murmelio
{

// One sounding note of the internal synthesizer: a glide from the nearest recently
// sounding pitch, pitch bend, the shared vibrato, a fixed envelope, the carrier
// oscillator through an envelope-controlled low-pass, and a 5 ms fade for notes cut short.
class MidiSynth::Voice : public juce::SynthesiserVoice
{
public:
    explicit Voice (MidiSynth& ownerToUse) : owner (ownerToUse) {}
    ~Voice() override = default;

    /** Prepares filter and envelope for the rate, then clears the note state. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Forgets the note, the glide memory and the bend; the envelope becomes idle. */
    void resetState();

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

private:
    friend class MidiSynth;

    static float bendOfWheel (int wheel) noexcept { return (float) (wheel - 8192) * 0.00012207031f * 2.0f; }
    void endNote();

    /** The stretch's per-sample steps into lane `lane`: glide, bend, envelope and fade, the
        samples where pitch and cutoff change; stops after the sample that ends the note. Returns
        the samples rendered, negated when the note ended. */
    int stepControls (VoiceStretch& stretch, SynthLanes& lanes, int lane, const float* vibrato, int count);

    /** Then the phases, the oscillator and the low-pass coefficients into the lane, with the
        voice's changes of pitch and cutoff, firstUpdate to endUpdate (excluded); the samples
        after an ended note are silent. */
    void stepOscillator (VoiceStretch& stretch, SynthLanes& lanes, int lane, int firstUpdate, int endUpdate,
                         int rendered, int count);

    float lastPitch = -1.0f;          // glide position when last rendered; −1: never sounded
    std::int64_t startSample = 0;     // owner's samplesRendered at the current note's start
    MidiSynth& owner;
    double phase = 0.0;
    // The low-pass on the oscillator: its coefficients since the last cutoff change and its
    // state; the owner runs it beside the other voices' (a topology-preserving state-variable
    // filter, as the framework's).
    struct Lowpass
    {
        float g = 0.0f, h = 1.0f, state1 = 0.0f, state2 = 0.0f;
    } lowpass;
    juce::ADSR envelope;
    float targetNote = 60.0f;
    float glideNote = -1.0f;
    float bend = 0.0f;                // smoothed, semitones
    float bendTarget = 0.0f;
    float bendCoefficient = 0.0f;
    float fadeGain = 1.0f;            // out when a note is cut, back in after
    float fadeStep = 0.0f;
    double phaseIncrement = 0.0;
    int sampleCounter = 0;
    bool killing = false;
    bool sustaining = false;          // the envelope holds its sustain level (see stepControls)
};

} // namespace murmelio
