// The engine driver: the block's voice settings, the carrier, the engine run (in 32-sample steps
// while a control ramps), the RETRO/ROBO compressor and the runaway guard.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/processor/Parameters.h"
#include "engine/pitch/ScaleMasks.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
// Wet samples whose magnitude reaches 32, far above normal full scale, count as a runaway of the
// engine.
constexpr float runawayLevel = 32.0f;
} // namespace

// The clamp keeps the table read within its five entries, so even a currentProgram of −1 (not yet
// set) reads entry 0.
int MurmelioProcessor::currentProfile() const noexcept
{
    return voiceProfileOfProgram[juce::jlimit (0, 4, currentProgram)];
}

// A new program is taken only once programGain has faded to 0 or below; until then the fade target
// is 0. Example: the parameter moves from 1 to 3 while the gain is 0.6, so program 1 stays and
// fades out. When the gain reaches 0, currentProgram becomes 3 and the target 1 fades it in.
void MurmelioProcessor::beginEngineSettings (VoiceSettings& settings, int& programFadeTarget)
{
    const int p = choiceIndex (values.program);
    if (currentProgram < 0)
        currentProgram = p;
    if (p != currentProgram && programGain <= 0.0f)
        currentProgram = p;
    programFadeTarget = (p == currentProgram) ? 1 : 0;

    // Only the VoiceProfile part of the settings is overwritten, from the program now in effect;
    // the other fields are filled in by later steps.
    static_cast<VoiceProfile&> (settings) = makeVoiceProfile (currentProfile());
}

void MurmelioProcessor::updateEngineControls (VoiceSettings& settings)
{
    micSmoother.setTargetValue (values.mic->load());

    // Clarity is in percent. At 100 it gives enhance 0.5, sibilance 0.5, fricative 0.3 and
    // consonant 1.5; at 0 all four are 0.
    const float c = values.clarity->load() * 0.01f;
    clarityEnhanceSmoother.setTargetValue (c * 50.0f * 0.01f);
    claritySibilanceSmoother.setTargetValue (c * 50.0f * 0.01f);
    clarityFricativeSmoother.setTargetValue (c * 30.0f * 0.01f);
    clarityConsonantSmoother.setTargetValue (c * 150.0f * 0.01f);

    const int s = choiceIndex (values.scale);
    // Scale choices from scaleAuto on use every pitch class, and the earlier ones a mask from key
    // and scale. autoScale is 1 for scaleAuto, 2 for scaleAutoPenta and 0 otherwise.
    settings.scaleMask = s >= scaleAuto ? allPitchClasses : makeScaleMask (choiceIndex (values.key), s);
    settings.autoScale = s == scaleAuto ? 1 : (s == scaleAutoPenta ? 2 : 0);
    settings.freePitch = s == scaleFree;

    colorEngineSmoother.setTargetValue (values.color->load() * 0.01f);
    // Lookahead is used only for the voice source.
    settings.lookaheadSamples = currentSource == sourceVoice ? lookaheadSamples : 0;

    activeSource.store (currentSource, std::memory_order_relaxed);
}

void MurmelioProcessor::runEngineStage (juce::MidiBuffer& midi, bool sidechainActive, int numSamples,
                                        const VoiceSettings& settings)
{
    // The carrier is prepared first because the engine reads carrierBuffer in the same block.
    prepareCarrier (midi, sidechainActive, numSamples, settings);
    runVoiceEngine (voiceBuffer.getWritePointer (0), currentSource != sourceVoice, numSamples, settings);

    // The compressor runs after the engine and before the guard, so the guard also checks the
    // compressed output.
    if (profileIsCompressed (currentProfile()))
        processFirst (voiceBuffer, numSamples, [this] (auto& context) { retroCompressor.process (context); });

    guardEngineOutput (numSamples);
}

void MurmelioProcessor::prepareCarrier (juce::MidiBuffer& midi, bool sidechainActive, int numSamples,
                                        const VoiceSettings& settings)
{
    // The synthesizer already follows the notes while the road fades over to MIDI.
    if (currentSource == sourceMidi || effectiveSource == sourceMidi)
    {
        // The synthesizer is reset only once when MIDI stops being the current or effective
        // source; synthRunning prevents a reset on every later block.
        midiSynth.render (midi, synthBuffer.getWritePointer (0), numSamples, colorEngineSmoother.getCurrentValue(), settings);
        synthRunning = true;
    }
    else if (synthRunning)
    {
        midiSynth.reset();
        synthRunning = false;
    }

    // For the sidechain source without an active sidechain, the carrier is silence rather than
    // stale data.
    if (currentSource == sourceMidi)
        carrierBuffer.copyFrom (0, 0, synthBuffer, 0, 0, numSamples);
    else if (currentSource == sourceSidechain && ! sidechainActive)
        carrierBuffer.clear();
}

void MurmelioProcessor::runVoiceEngine (float* voice, bool useCarrier, int numSamples, const VoiceSettings& settings)
{
    juce::SmoothedValue<float>* const controls[] { &micSmoother, &clarityEnhanceSmoother, &claritySibilanceSmoother,
                                                   &clarityFricativeSmoother, &clarityConsonantSmoother, &colorEngineSmoother };
    // Whether any control ramps is decided once per block, from the state at the start of the
    // block.
    bool ramping = false;
    for (auto* control : controls)
        ramping = ramping || control->isSmoothing();

    // While a control moves, the engine sees it in steps of 32 samples.
    const float* carrier = carrierBuffer.getReadPointer (0);
    for (int offset = 0; offset < numSamples;)
    {
        // While ramping, the block goes in pieces of 32 samples: 100 samples become 32, 32, 32 and
        // 4. Otherwise it is one call, and each skip(n) advances its smoother by n samples and
        // hands back the value reached.
        const int n = ramping ? std::min (32, numSamples - offset) : numSamples - offset;
        VoiceSettings call = settings;
        call.micGainDb = micSmoother.skip (n);
        call.clarityEnhance = clarityEnhanceSmoother.skip (n);
        call.claritySibilance = claritySibilanceSmoother.skip (n);
        call.clarityFricative = clarityFricativeSmoother.skip (n);
        call.clarityConsonant = clarityConsonantSmoother.skip (n);
        call.color = colorEngineSmoother.skip (n);
        // The carrier is passed only for the non-voice sources; the voice source gets nullptr.
        engine.process (voice + offset, useCarrier ? carrier + offset : nullptr, n, call);
        offset += n;
    }
}

void MurmelioProcessor::guardEngineOutput (int numSamples)
{
    const float* wet = voiceBuffer.getReadPointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        // The negated comparison also catches NaN, since any comparison with NaN is false.
        if (! (std::abs (wet[i]) < runawayLevel))
        {
            // The wet signal is silence for this block; the engine restarts with the last valid key.
            if (! voiceBuffer.hasBeenCleared())
                voiceBuffer.clear();
            // The engine is prepared again for at least the prepared block size, and it gets the
            // last detected key as its pending preset.
            engine.prepare (getSampleRate(), std::max (preparedBlockSize, numSamples));
            pendingKeyPreset.exchange (lastDetectedKey.load());
            return;
        }
    }
}

} // namespace murmelio
