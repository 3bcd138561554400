#include "engine/processor/DeEsser.h"
#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/pitch/ScaleMasks.h"

#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Signals.h"
#include "tests/support/VoiceEngineTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace murmelio;

// The engine driver: the program rule, the record handed to the engine, the retro
// compressor and the output guard, on a processor driven as a host drives it.

namespace
{
constexpr double rate = 48000.0;

std::vector<float> testVoice (double seconds, float level = 0.1f, double f0 = 150.0)
{
    SyntheticVoice v;
    v.f0 = f0;
    v.sampleRate = rate;
    v.numSamples = static_cast<int> (seconds * rate);
    v.rmsLevel = level;
    return makeVoice (v);
}

/** Runs `voice` from `offset` through one block of `n` samples; returns channel 0. */
std::vector<float> runBlock (ProcessorHarness& h, const std::vector<float>& voice, size_t offset, int n)
{
    auto buffer = h.makeBuffer (n);
    for (int ch = 0; ch < h.processor.getMainBusNumInputChannels(); ++ch)
        buffer.copyFrom (ch, 0, voice.data() + offset, n);
    h.process (buffer);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::isfinite (v) ? std::fabs (v) : 1e30f);
    return peak;
}

/** The voice as the road's microphone compressor leaves it at mic 0 (ratio 4, attack 1 ms,
    release 100 ms, −12 dB), in blocks of `block` samples. */
std::vector<float> micCompressed (const std::vector<float>& voice, int block)
{
    auto compressed = voice;
    juce::dsp::Compressor<float> mic;
    mic.prepare ({ rate, static_cast<juce::uint32> (block), 1 });
    mic.setRatio (4.0f);
    mic.setAttack (1.0f);
    mic.setRelease (100.0f);
    mic.setThreshold (-12.0f);
    for (size_t pos = 0; pos + static_cast<size_t> (block) <= compressed.size(); pos += static_cast<size_t> (block))
    {
        float* channels[] = { compressed.data() + pos };
        juce::dsp::AudioBlock<float> samples (channels, 1, static_cast<size_t> (block));
        mic.process (juce::dsp::ProcessContextReplacing<float> (samples));
    }
    return compressed;
}

float formantShiftReceived (const VoiceEngine& engine)
{
    const auto* profile = VoiceEngineTestAccess::lastProfile (engine);
    return profile != nullptr ? profile->formantShift : -99.0f;
}
} // namespace

// A forced runaway: the block's wet share is silence while the dry share passes, the engine is
// prepared afresh, the last valid key waits in pendingKeyPreset and reaches the key detector
// with the next block, and the blocks after it sound again.
TEST (EngineDriver, OutputGuardSilencesARunawayAndRestartsTheEngineWithTheLastKey)
{
    ProcessorHarness h;
    h.set ("mix", 50);
    h.prepare (rate, 512);
    ProcessorProbe probe { h.processor };
    auto& engine = probe.voiceEngine();
    const int latency = probe.currentLatency();
    ASSERT_EQ (latency, 3840);

    const auto voice = testVoice (3.0);
    size_t pos = 0;
    for (; pos < static_cast<size_t> (rate); pos += 512)
        runBlock (h, voice, pos, 512);
    EXPECT_TRUE (engine.gateOpen);

    h.processor.lastDetectedKey.store (19); // G minor, as a key detector would have published it
    VoiceEngineTestAccess::forceRunawayOutput (engine);
    const auto tripped = runBlock (h, voice, pos, 512);

    // Wet share cleared: what is left is half the dry voice, delayed by the latency. The later
    // stages keep their state, so the de-esser's crossover rings out over the
    // first few samples (measured: gone after 16).
    for (int i = 32; i < 512; ++i)
        ASSERT_NEAR (tripped[static_cast<size_t> (i)], 0.5f * voice[pos + static_cast<size_t> (i) - static_cast<size_t> (latency)], 1e-6f) << i;
    EXPECT_GT (rms (tripped.data(), 512), 0.02);
    // Prepared afresh: the engine's running state is back at its start.
    EXPECT_FALSE (engine.gateOpen);
    EXPECT_FALSE (engine.keyDetector.hasKey());
    EXPECT_EQ (VoiceEngineTestAccess::voiceActivity (engine), 0.0f);
    EXPECT_EQ (h.processor.pendingKeyPreset.load(), 19);

    pos += 512;
    const auto next = runBlock (h, voice, pos, 512);
    EXPECT_EQ (h.processor.pendingKeyPreset.load(), -1);
    EXPECT_EQ (engine.keyDetector.currentKey(), 19);
    EXPECT_LT (peakOf (next), 2.0f);

    // Sound again: the wet share comes back (output well above the half dry share alone).
    std::vector<float> later;
    const size_t laterStart = pos + 512;
    for (pos += 512; pos + 512 <= voice.size(); pos += 512)
    {
        const auto block = runBlock (h, voice, pos, 512);
        EXPECT_LT (peakOf (block), 32.0f);
        later.insert (later.end(), block.begin(), block.end());
    }
    EXPECT_TRUE (engine.gateOpen);
    std::vector<float> wetShare (later.size());
    for (size_t i = 0; i < later.size(); ++i)
        wetShare[i] = later[i] - 0.5f * voice[laterStart + i - static_cast<size_t> (latency)];
    const int tail = static_cast<int> (later.size() / 2);
    EXPECT_GT (rms (wetShare.data() + tail, static_cast<int> (later.size()) - tail), 0.01);
}

// The first block after preparation takes the program at once, without a fade.
TEST (EngineDriver, FirstBlockTakesTheProgramWithoutFade)
{
    ProcessorHarness h;
    h.set ("program", 2); // SHINE
    h.prepare (rate, 256);
    ProcessorProbe probe { h.processor };
    EXPECT_EQ (probe.currentProgram(), -1);

    const auto voice = testVoice (0.1);
    runBlock (h, voice, 0, 256);
    EXPECT_EQ (probe.currentProgram(), 2);
    EXPECT_EQ (probe.programGain(), 1.0f);
    EXPECT_FLOAT_EQ (formantShiftReceived (probe.voiceEngine()), 2.1f); // profile 11
}

// TALK → PURE while playing: the blocks keep profile 8 until one starts with the wet signal at
// 0; that block and the later ones use profile 7, and the wet signal fades back in.
TEST (EngineDriver, ProgramChangeTakesEffectAtTheFirstBlockStartingFadedOut)
{
    ProcessorHarness h;
    h.set ("program", 1); // TALK
    h.prepare (rate, 256);
    ProcessorProbe probe { h.processor };
    const auto voice = testVoice (1.0);
    size_t pos = 0;
    for (; pos < 24000; pos += 256)
        runBlock (h, voice, pos, 256);
    EXPECT_FLOAT_EQ (formantShiftReceived (probe.voiceEngine()), -1.85f); // profile 8

    h.set ("program", 0); // PURE
    int blocksBeforeSwitch = 0;
    bool switched = false;
    for (; pos + 256 <= voice.size() && ! switched; pos += 256)
    {
        const float gainAtStart = probe.programGain();
        runBlock (h, voice, pos, 256);
        if (gainAtStart > 0.0f)
        {
            EXPECT_EQ (probe.currentProgram(), 1) << "block " << blocksBeforeSwitch;
            EXPECT_FLOAT_EQ (formantShiftReceived (probe.voiceEngine()), -1.85f);
            ++blocksBeforeSwitch;
        }
        else
        {
            EXPECT_EQ (probe.currentProgram(), 0);
            EXPECT_FLOAT_EQ (formantShiftReceived (probe.voiceEngine()), 0.0f); // profile 7
            switched = true;
        }
    }
    EXPECT_TRUE (switched);
    EXPECT_EQ (blocksBeforeSwitch, 3); // 15 ms = 720 samples: the fade ends within the third block
    for (int block = 0; block < 4; ++block, pos += 256)
        runBlock (h, voice, pos, 256);
    EXPECT_EQ (probe.programGain(), 1.0f);
}

// RETRO and ROBO use profiles 4 and 5 and pass the retro compressor (threshold −6 dB, ratio 2):
// their output is quieter than the same engine's bare output (after the same microphone
// compressor). PURE, TALK and SHINE are not.
TEST (EngineDriver, RetroAndRoboUseTheirProfilesAndTheRetroCompressor)
{
    const auto voice = testVoice (1.5, 0.1f);
    const auto compressed = micCompressed (voice, 512);
    for (int program = 0; program < 5; ++program)
    {
        ProcessorHarness h;
        h.set ("program", static_cast<float> (program));
        h.set ("scale", 1); // MAJOR on C: a fixed record, no key detection
        h.prepare (rate, 512);
        ProcessorProbe probe { h.processor };
        auto record = probe.nextBlockSettings();
        ASSERT_EQ (probe.currentProgram(), program);

        // The bare engine, fed the same record the road builds.
        auto bare = std::make_unique<DecimatedVoiceEngine>();
        bare->prepare (rate, 512);
        auto bareOut = compressed;
        record.micGainDb = 0.0f;
        record.clarityEnhance = record.claritySibilance = record.clarityFricative = record.clarityConsonant = 0.0f;
        record.color = 0.5f;
        for (size_t pos = 0; pos + 512 <= voice.size(); pos += 512)
        {
            VoiceSettings copy = record;
            bare->process (bareOut.data() + pos, nullptr, 512, copy);
        }

        std::vector<float> out;
        for (size_t pos = 0; pos + 512 <= voice.size(); pos += 512)
        {
            const auto block = runBlock (h, voice, pos, 512);
            out.insert (out.end(), block.begin(), block.end());
        }
        const auto* profile = VoiceEngineTestAccess::lastProfile (probe.voiceEngine());
        ASSERT_NE (profile, nullptr);
        const auto expected = makeVoiceProfile (voiceProfileOfProgram[program]);
        EXPECT_FLOAT_EQ (profile->outputTrimDb, expected.outputTrimDb) << program;
        EXPECT_FLOAT_EQ (profile->formantShift, expected.formantShift) << program;

        const int from = static_cast<int> (0.5 * rate);
        const int n = static_cast<int> (out.size()) - from;
        const double differenceDb = toDb (rms (out.data() + from, n)) - toDb (rms (bareOut.data() + from, n));
        std::printf ("[ measured ] program %d: processor output %+.2f dB against the bare engine (peak %.2f)\n",
                     program, differenceDb, peakOf (bareOut));
        if (program >= 3)
            EXPECT_LT (differenceDb, -1.5) << program;
        else
            EXPECT_NEAR (differenceDb, 0.0, 0.5) << program;
    }
}

// The scale parameter becomes the record's scale mask, automatic scale and free pitch.
TEST (EngineDriver, ScaleParameterGivesTheRecordsScaleFields)
{
    struct Case
    {
        int scale, key;
        std::uint16_t mask;
        int autoScale;
        bool freePitch;
    };
    for (const Case& c : { Case { 13, 0, 0x0FFF, 1, false }, Case { 14, 0, 0x0FFF, 2, false }, Case { 15, 0, 0x0FFF, 0, true },
                           Case { 1, 2, makeScaleMask (2, 1), 0, false }, Case { 0, 5, 0x0FFF, 0, false } })
    {
        ProcessorHarness h;
        h.set ("scale", static_cast<float> (c.scale));
        h.set ("key", static_cast<float> (c.key));
        h.prepare (rate, 256);
        ProcessorProbe probe { h.processor };
        const auto record = probe.nextBlockSettings();
        EXPECT_EQ (record.scaleMask, c.mask) << c.scale;
        EXPECT_EQ (record.autoScale, c.autoScale) << c.scale;
        EXPECT_EQ (record.freePitch, c.freePitch) << c.scale;
        EXPECT_EQ (record.lookaheadSamples, 3840) << c.scale; // VOICE
    }
    EXPECT_EQ (makeScaleMask (2, 1), 0x0AD6); // D major: D E F# G A B C#
}

// While a control ramps the engine runs in 32-sample steps, each with the value the smoother
// reaches at its end. A colour ramp over large host blocks: the processor's wet output is that
// of a bare engine driven so (after the same microphone compressor and de-esser crossover), and
// not that of one driven a whole block at a time.
TEST (EngineDriver, EngineRunsIn32SampleStepsWhileAControlRamps)
{
    constexpr int block = 512;
    const juce::ScopedNoDenormals noDenormals; // the bare stages run as the road runs them
    ProcessorHarness h;
    h.set ("scale", 1); // MAJOR on C: a fixed record, no key detection
    h.prepare (rate, block);
    ProcessorProbe probe { h.processor };
    auto record = probe.nextBlockSettings();
    record.micGainDb = 0.0f;
    record.clarityEnhance = record.claritySibilance = record.clarityFricative = record.clarityConsonant = 0.0f;

    const auto voice = testVoice (1.2, 0.1f);
    const auto compressed = micCompressed (voice, block);
    const size_t rampStart = 40 * block;

    // Bare engines, each with a copy of the road's colour smoother (50 ms linear ramps), and a
    // de-esser as the road runs it at clarity 0.
    struct Bare
    {
        int step = 0; // 0: whole blocks
        std::unique_ptr<DecimatedVoiceEngine> engine = std::make_unique<DecimatedVoiceEngine>();
        juce::SmoothedValue<float> color;
        DeEsser deEsser;
        std::vector<float> out;
    };
    Bare bares[2];
    bares[0].step = 32;
    for (auto& bare : bares)
    {
        bare.engine->prepare (rate, block);
        bare.color.reset (static_cast<int> (0.05 * rate));
        bare.color.setCurrentAndTargetValue (0.5f);
        bare.deEsser.prepare (rate, block);
        bare.deEsser.crossoverHz.store (6500.0f);
        bare.deEsser.detectorHz.store (8000.0f);
    }

    std::vector<float> processed;
    for (size_t pos = 0; pos + block <= voice.size(); pos += block)
    {
        if (pos == rampStart)
        {
            h.set ("color", 90);
            for (auto& bare : bares)
                bare.color.setTargetValue (0.9f);
        }
        const auto out = runBlock (h, voice, pos, block);
        processed.insert (processed.end(), out.begin(), out.end());

        for (auto& bare : bares)
        {
            std::vector<float> wet (compressed.begin() + static_cast<long> (pos), compressed.begin() + static_cast<long> (pos + block));
            const int step = bare.step > 0 && bare.color.isSmoothing() ? bare.step : block;
            for (int offset = 0; offset < block; offset += step)
            {
                VoiceSettings call = record;
                call.color = bare.color.skip (step);
                bare.engine->process (wet.data() + offset, nullptr, step, call);
            }
            float* channels[] { wet.data() };
            juce::AudioBuffer<float> buffer (channels, 1, block);
            bare.deEsser.process (buffer);
            bare.out.insert (bare.out.end(), wet.begin(), wet.end());
        }
    }

    const auto largestDifference = [&processed] (const std::vector<float>& other, size_t from, size_t to)
    {
        float largest = 0.0f;
        for (size_t i = from; i < to; ++i)
            largest = std::max (largest, std::abs (processed[i] - other[i]));
        return largest;
    };
    // The output gain fades in over the first 50 ms after preparation; compare after it.
    const size_t from = 6 * block;
    const size_t rampEnd = rampStart + 5 * block; // 2400 samples, within the fifth block
    std::printf ("[ measured ] colour ramp: processor against 32-sample steps %.3g, against whole blocks %.3g\n",
                 static_cast<double> (largestDifference (bares[0].out, from, processed.size())),
                 static_cast<double> (largestDifference (bares[1].out, rampStart, rampEnd)));
    EXPECT_EQ (largestDifference (bares[0].out, from, processed.size()), 0.0f);
    EXPECT_EQ (largestDifference (bares[1].out, from, rampStart), 0.0f);
    EXPECT_GT (largestDifference (bares[1].out, rampStart, rampEnd), 1e-3f);
}
