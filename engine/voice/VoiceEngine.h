#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Noise.h"
#include "engine/voice/ColorShaper.h"
#include "engine/voice/ConsonantEnhancer.h"
#include "engine/pitch/KeyDetector.h"
#include "engine/voice/LpcVocoder.h"
#include "engine/pitch/NoteTracker.h"
#include "engine/voice/VoiceSettings.h"
#include "engine/pitch/YinPitchDetector.h"

#include <cstdint>
#include <vector>

namespace murmelio
{

// The talk-box engine: it follows the sung pitch for the internal oscillator, detects the key,
// analyses the voice by linear prediction and filters the carrier (the oscillator or an external
// one) through the voice's spectral envelope, with the program's consonant, level and filter
// shaping. Only prepare allocates; process runs on the audio thread.
class VoiceEngine
{
public:
    VoiceEngine() = default;
    ~VoiceEngine() = default;

    /** Sizes and designs everything for engine rate fs, then resets. Allocates. */
    void prepare (double fs);

    /** Clears the running state; the next process call redesigns the settings-dependent filters. */
    void reset() noexcept;

    /** Turns numSamples voice samples into output samples, in place. */
    void process (float* samples, int numSamples, const VoiceSettings& s) noexcept;

    /** Empties the lookahead line; the block road calls it when it switches the source. */
    void clearLookahead() noexcept;

    // Published after each block and written by the block road before one.
    bool gateOpen = false;                     // the input gate: the voice is active
    KeyDetector keyDetector;                   // key of the melody
    std::uint16_t detectedScaleMask = allPitchClasses;  // detected key's pitch classes under AUTO, AUTO PENTA

private:
    friend struct VoiceEngineTestAccess;

    // Values that hold for one process call.
    struct CallValues
    {
        float micGain = 1.0f;
        float finalGain = 1.0f;
        ConsonantEnhancer::Amounts enhancement;
        bool enhancerOn = false;
        float clarity = 0.0f;        // the clarity consonant's amount, 0 … 1.5
        float clarityOne = 0.0f;     // the same amount, at most 1: how far the dry sample gives way
        float carrierGateLevel = 1.0f;
        float gateRelease = 0.0f;
        float gateEnvelope = 0.0f;
        float gateOpenPowerLow = 0.0f;   // gate powers 0.1 % around the open and close thresholds
        float gateOpenPowerHigh = 0.0f;
        float gateClosePowerLow = 0.0f;
        float gateClosePowerHigh = 0.0f;
        float glide = 0.0f;
        float breathNoise = 0.0f;
        float noiseAmount = 0.0f;    // breath noise share, as an amplitude of unit-variance noise
        float toneAmount = 1.0f;     // what the breath leaves of the oscillator
        float powerMatch = 0.0f;     // time coefficient of the power match
        float softenGain = 1.0f;
        float reference = 0.0f;      // the voice-activity and hold reference level, dB
        int lookahead = 0;           // lookahead in samples, limited to the line
        int analysisLead = 0;
        int consonantLead = 0;
        int clarityLead = 0;
    };

    // What the analysis side of one sample hands to the carrier, beside the arrays of the stretch.
    struct SampleValues
    {
        float glideTarget = 0.0f;      // the note the oscillator glides toward
        bool glides = false;           // and whether it moves at this sample
    };

    // The samples of one stretch of a call, step by step: each step runs over the whole stretch
    // before the next (see process). Each value has its own array, so that a step reads only
    // what it needs and the vector kernels and loops take them as they stand.
    static constexpr int maxChunk = 512;
    struct Chunk
    {
        SampleValues values[maxChunk];
        float delayed[maxChunk];       // and delayed by the lookahead
        float fastPowers[maxChunk];
        float gatePowers[maxChunk];
        float lowPowers[maxChunk];
        float levels[maxChunk];        // the 5 ms level, dB
        float lowLevels[maxChunk];
        float gateGains[maxChunk];
        float levelGains[maxChunk];    // the level law's gain toward which the output's is smoothed
        float activities[maxChunk];    // voice activity after each sample
        bool freeze[maxChunk];         // the vocoder's hold flags
        bool capture[maxChunk];
        float analysisInputs[maxChunk];   // the vocoder's voice
        float consonantSources[maxChunk]; // the consonant pass's voice, when it runs
        float claritySources[maxChunk];   // the clarity consonant's voice, when it runs
        float carriers[maxChunk];
        float noise[maxChunk];         // the noise floor's raw samples
        float work[maxChunk];          // a step's own values
        float work2[maxChunk];
        double phases[maxChunk];       // the internal oscillator's phase and increment
        double increments[maxChunk];
        double sines[maxChunk];        // and its added sine
    };

    // The state of one consonant blend (the consonant pass or the clarity consonant): the
    // engine's own members of that path, which keep their names and lifetimes.
    struct ConsonantPath
    {
        Biquad& detector;
        Biquad (&highPass)[2];
        float& detectorPower;
        float& sourcePower;
        float& carrierPower;
        float& mix;
    };

    // What sets one blend apart. The wet gain is kept as two factors, multiplied in this order.
    struct ConsonantBlend
    {
        float ratio;        // the detector's share of the voice power that marks a consonant
        float minLevelDb;   // and the voice level it needs
        float wetGain;
        float wetScale;
        float dryGivesWay;  // how far the vocoder output gives way while the blend is in
    };

    void applySettings (const VoiceSettings& s) noexcept;
    bool settingsChanged (const VoiceSettings& s) const noexcept;
    CallValues beginCall (const VoiceSettings& s) noexcept;

    // The analysis side of a stretch, step by step.
    void analyseVoice (const float* input, int count, const VoiceSettings& s, const CallValues& v) noexcept;
    void followGateAndActivity (int i, const VoiceSettings& s, const CallValues& v) noexcept;
    void makeCarriers (int start, int count, const VoiceSettings& s, const CallValues& v) noexcept;
    float delayVoice (float voice, int lookahead) noexcept;
    void updateGate (float power, const VoiceSettings& s, const CallValues& v) noexcept;
    void findHoldFlags (float level, float lowLevel, const VoiceSettings& s, const CallValues& v, bool& freeze, bool& capture) noexcept;
    void followVoiceActivity (float level, float reference) noexcept;
    void trackPitch (float conditioned) noexcept;

    // The shaping after the vocoder, step by step.
    float shapeSample (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept;
    void shapeStretch (float* b, int count, const VoiceSettings& s, const CallValues& v) noexcept;
    float blendVoice (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept;
    int outputFilters (const VoiceSettings& s, Biquad** sections) noexcept;
    float matchCarrierPower (float b, float carrier, const VoiceSettings& s, const CallValues& v) noexcept;
    void matchCarrierPowers (float* b, int count, const VoiceSettings& s, const CallValues& v) noexcept;
    void levelLawGains (int count, const VoiceSettings& s) noexcept;
    float applyLevelLaw (float b, int i, Biquad& noiseFilter, float& gain, const CallValues& v) noexcept;
    ConsonantPath consonantPath() noexcept;
    ConsonantPath clarityPath() noexcept;
    float blendConsonant (float b, float source, int i, ConsonantPath path, ConsonantBlend blend) noexcept;
    float soften (float b, int i, const VoiceSettings& s, const CallValues& v) noexcept;
    static float levelLawDecibels (float level, const VoiceSettings& s) noexcept;

    float gateCarrier (float input, const VoiceSettings& s, const CallValues& v) noexcept;
    float shapeOscillator (int i, const VoiceSettings& s, const CallValues& v) noexcept;
    float readAhead (int lead, int lookahead) const noexcept;
    void processOutputStage (float* samples, int count) noexcept;
    static void keepStates (Biquad& section, const Biquad& copy) noexcept;
    float enhanceConsonants (float voice, float sample, const ConsonantEnhancer::Amounts& amounts) noexcept;
    void clearClarity() noexcept;
    void clearKeptState() noexcept;

    ConsonantEnhancer enhancer;
    ColorShaper colorShaper;
    double oscillatorPhase = 0.0;
    double sampleRate = 44100.0;
    YinPitchDetector pitchDetector;
    NoteTracker noteTracker;
    LpcVocoder vocoder;

    float carrierPeak = 0.0f;
    float carrierGateGain = 0.0f;
    float carrierPeakDecay = 0.0f;
    float carrierGateRelease = 0.0f;
    bool carrierGateOpen = false;
    float voicedNote = 0.0f;
    float glideNote = 48.0f;
    bool voiced = false;
    int voicedHoldCount = 0;
    std::vector<float> lookaheadLine;
    int lookaheadPosition = 0;
    XorshiftNoise noiseState;  // the colour shaper's noise and the engine's breath and floor noise

    Biquad eqSections[12];
    float outputTrimGain = 1.0f;
    int activeBands[12] {};  // the bands that run, in order
    int numActiveBands = 0;

    // The oscillator's phase increment for `incrementNote` at the engine rate.
    float incrementNote = -1.0f;
    double oscillatorIncrement = 0.0;

    Biquad noiseHighPass;
    Biquad lowBandFilters[2];
    float noiseAmplitude = 0.0f;
    Biquad brightnessFilter;
    Biquad outputHighPass;
    Biquad outputLowPass;
    Biquad inputHighPass;
    Biquad consonantHighPass[2];
    Biquad consonantDetector;
    Biquad softenDetector;
    Biquad softenLowPass;
    float softenPower = 0.0f;
    float softenMix = 0.0f;
    Biquad clarityHighPass[2];
    Biquad clarityDetector;
    float clarityDetectorPower = 0.0f;
    float claritySourcePower = 0.0f;
    float clarityCarrierPower = 0.0f;
    float clarityMix = 0.0f;
    bool clarityActive = false;
    Biquad outputLowPass4[2];
    int brightnessCounter = 0;
    int quietCount = 0;
    int loudCount = 0;
    int quietSamplesNeeded = 6615;
    int loudSamplesNeeded = 1323;
    bool quiet = true;
    float lowBandPower = 0.0f;
    float consonantSourcePower = 0.0f;
    float decay20ms = 0.0f;
    float lowBandPeakDb = -120.0f;
    float lowBandPeakFall = 0.0f;
    float consonantCarrierPower = 0.0f;
    float carrierMatchPower = 0.0f;
    float outputMatchPower = 0.0f;
    float levelSmoothing = 0.01f;
    float fastPower = 0.0f;
    float gatePower = 0.0f;
    float consonantDetectorPower = 0.0f;
    float decay5ms = 0.0f;
    float decay10ms = 0.0f;
    float decay1ms = 0.0f;
    float gateGain = 0.0f;
    float voiceActivity = 0.0f;
    float activityRiseStep = 0.0f;
    float activityFallStep = 0.0f;
    float consonantMix = 0.0f;
    float levelGain = 1.0f;
    VoiceProfile lastSettings;
    bool lastSettingsValid = false;

    Chunk chunk;
};

} // namespace murmelio
