#pragma once

#include "engine/processor/DeEsser.h"
#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/synth/MidiSynth.h"
#include "engine/voice/VoiceSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace murmelio
{

/**
    The plug-in: one object per instance. Mixes the voice to mono, prepares the
    carrier, runs the voice engine and the output stages, and publishes meters,
    status values and output samples for the window.
*/
class MurmelioProcessor : public juce::AudioProcessor,
                          public juce::Timer
{
public:
    MurmelioProcessor();
    ~MurmelioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** While the host bypasses the plug-in: each main input channel, delayed by the latency
        reported to the host; further output channels cleared. The window is told what the
        road would tell it for silent output. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Every parameter, addressed by ID. */
    juce::AudioProcessorValueTreeState parameters;

    // Values published for the window. The audio thread writes them once per block;
    // the window polls them, and a stale read only delays a display.
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> sidechainPeak { 0.0f };
    std::atomic<int> midiEventCount { 0 };
    std::atomic<bool> voiceActive { false };
    std::atomic<bool> sidechainPresent { false };
    std::atomic<int> activeSource { 0 };
    std::atomic<std::uint16_t> detectedPitchClasses { 0 };
    std::atomic<int> detectedKey { 0 };

    // The rate and largest block of the last preparation, for the window's display: a host
    // may prepare again on another thread while the window reads them. 0 until prepared.
    std::atomic<double> preparedSampleRate { 0.0 };
    std::atomic<int> preparedMaximumBlock { 0 };
    static_assert (std::atomic<double>::is_always_lock_free);

    // Hand-overs between the audio thread, the processor's timer and the window.
    std::atomic<bool> userChoseSource { false };
    std::atomic<int> pendingSourceSwitch { -1 };
    std::atomic<int> pendingLatency { -1 };
    std::atomic<int> lastDetectedKey { -1 };
    std::atomic<int> pendingKeyPreset { -1 };

    /** Output samples for the display: single producer (audio), single consumer (window). */
    static constexpr int sampleFifoSize = 8192;
    juce::AbstractFifo sampleFifo { sampleFifoSize };
    std::vector<float> sampleFifoBuffer = std::vector<float> (sampleFifoSize, 0.0f);

    /** Window size kept while the window is closed; message thread only, never saved. */
    struct EditorSize { int width = 900; int height = 350; };
    EditorSize editorSize;

    /** Every 100 ms: hands an automatic source choice to `mode` and a new latency to the host. */
    void timerCallback() override;

private:
    friend struct ProcessorProbe; // tests look at the prepared state through it

    //==============================================================================
    // The block road, step by step.
    void applyPendingKeyPreset();
    void mixVoice (juce::AudioBuffer<float>& buffer, int numSamples);
    bool prepareSidechain (juce::AudioBuffer<float>& buffer, int numSamples);
    void shapeSidechainColor (int numSamples);
    void beginEngineSettings (VoiceSettings& settings, int& programFadeTarget);
    void followTransport (int numSamples);
    bool countMidi (const juce::MidiBuffer& midi);
    void selectSource (bool sidechainActive, bool noteOnSeen);
    void switchSourceWhenFadedOut();
    void updateEngineControls (VoiceSettings& settings);
    void delayDry (int numSamples);
    void compressMic (int numSamples);
    void runEngineStage (juce::MidiBuffer& midi, bool sidechainActive, int numSamples, const VoiceSettings& settings);
    void prepareCarrier (juce::MidiBuffer& midi, bool sidechainActive, int numSamples, const VoiceSettings& settings);
    void runVoiceEngine (float* voice, bool useCarrier, int numSamples, const VoiceSettings& settings);
    void guardEngineOutput (int numSamples);
    int currentProfile() const noexcept;
    void applyClarityLowCut (int numSamples);
    void applyDeEsser (int numSamples);
    void applyOutputGain (int numSamples);
    void applyProgramCrossfade (int numSamples, int programFadeTarget);
    void applyOnAndMix (int numSamples);
    void applySourceCrossfade (int numSamples);
    void copyToOutputs (juce::AudioBuffer<float>& buffer, int numSamples);
    void publishStatus (const VoiceSettings& settings);
    /** numSamples for the display, from samples, or silence when it is null. Single producer:
        the road and the bypass, which the host never runs at once. */
    void writeSampleFifo (const float* samples, int numSamples) noexcept;

    int latencyForSource (int source) const noexcept;
    void reportLatency (int samples);
    void delayMainInputs (juce::AudioBuffer<float>& buffer, bool replaceWithDelayed) noexcept;
    /** n samples of in into the circular line at write; with out, the samples delay samples older
        (the new ones included, so a delay of 0 passes them) into out, which may be in. Returns
        the next write position. */
    static int delayThrough (float* line, int length, int write, int delay, const float* in, float* out, int n) noexcept;
    static void raisePeak (std::atomic<float>& peak, float value) noexcept;

    // Runs `process` with a replacing context over the first numSamples samples of a work
    // buffer. The framework's DSP blocks take no empty block, so a block of no samples skips it.
    template <typename Process>
    static void processFirst (juce::AudioBuffer<float>& buffer, int numSamples, Process&& process)
    {
        if (numSamples <= 0)
            return;
        juce::dsp::AudioBlock<float> block (buffer);
        auto first = block.getSubBlock (0, static_cast<size_t> (numSamples));
        juce::dsp::ProcessContextReplacing<float> context (first);
        process (context);
    }

    //==============================================================================
    // Raw parameter values, looked up once; the road reads them every block.
    struct ParameterValues
    {
        std::atomic<float>* program = nullptr;
        std::atomic<float>* mic = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* clarity = nullptr;
        std::atomic<float>* instru = nullptr;
        std::atomic<float>* color = nullptr;
        std::atomic<float>* key = nullptr;
        std::atomic<float>* scale = nullptr;
        std::atomic<float>* on = nullptr;
    };
    ParameterValues values;

    // The voice engine behind its rate adapter; the road reaches the engine's key
    // detector, lookahead and status through voiceEngine.
    DecimatedVoiceEngine engine;
    VoiceEngine& voiceEngine = engine;

    // Work buffers, one channel each, sized by prepareToPlay.
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> carrierBuffer;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> synthBuffer;
    int preparedBlockSize = 0;
    std::vector<float> dryDelayLine;
    int dryDelayWritePos = 0;

    // Source and latency.
    int lookaheadSamples = 0;
    int decimationFactor = 1;
    int currentSource = 0;
    int effectiveSource = 0;
    int lastModeValue = -1;
    int currentLatency = 0;
    float sourceFade = 1.0f;
    float sourceFadeStep = 1.0f;

    // Gains and smoothers.
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> sidechainGain;
    bool sidechainSignalSeen = false;
    juce::SmoothedValue<float> micSmoother;
    juce::SmoothedValue<float> clarityEnhanceSmoother;
    juce::SmoothedValue<float> claritySibilanceSmoother;
    juce::SmoothedValue<float> clarityFricativeSmoother;
    juce::SmoothedValue<float> clarityConsonantSmoother;
    juce::SmoothedValue<float> clarityCutoffSmoother;
    juce::SmoothedValue<float> colorEngineSmoother;
    juce::SmoothedValue<float> colorSidechainSmoother;

    // Sidechain colour path.
    juce::dsp::FirstOrderTPTFilter<float> sidechainDcFilter;
    float sidechainInputPower = 0.0f;
    float sidechainShapedPower = 0.0f;
    float sidechainNoisePower = 0.0f;
    float slowPowerCoefficient = 0.0f;
    float fastPowerCoefficient = 0.0f;
    juce::Random noiseRandom;

    // Transport, dynamics and filters.
    bool notesHeld = false;
    bool wasPlaying = false;
    int stoppedSamples = 0;
    juce::dsp::Compressor<float> micCompressor;
    juce::dsp::Compressor<float> sidechainCompressor;
    juce::dsp::Compressor<float> retroCompressor;
    MidiSynth midiSynth;
    bool synthRunning = false;
    DeEsser deEsser;
    std::array<juce::dsp::StateVariableTPTFilter<float>, 4> clarityFilters;
    bool clarityFilterActive = false;

    // Host bypass: the main input channels' history and the latency the host was told.
    juce::AudioBuffer<float> bypassLines;
    int bypassWritePosition = 0;
    std::atomic<int> reportedLatency { 0 };

    // Output ramps.
    float onGain = 1.0f;
    float mixGain = 1.0f;
    int onMixRampSamples = 1;
    bool onMixInitialised = false;
    int currentProgram = -1;
    float programGain = 1.0f;
    float programGainStep = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurmelioProcessor)
};

} // namespace murmelio
