#pragma once

#include "engine/synth/MidiSynth.h"

#include <juce_dsp/juce_dsp.h>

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
    static float bendOfWheel (int wheel) noexcept { return (float) (wheel - 8192) * 0.00012207031f * 2.0f; }
    void endNote();

    float lastPitch = -1.0f;          // glide position when last rendered; −1: never sounded
    std::int64_t startSample = 0;     // owner's samplesRendered at the current note's start
    MidiSynth& owner;
    double phase = 0.0;
    juce::dsp::StateVariableTPTFilter<float> filter;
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
};

} // namespace murmelio
