/*
 * Tests the whole voice engine, at 48 kHz directly and at other host rates through the decimating
 * adapter. It checks that the internal carrier sings the note snapped to the scale with the
 * voice's formants, that an external carrier keeps its own pitch, and that each program renders
 * finite, bounded sound. It also covers containment of non-finite input, the gate closing,
 * automatic key detection, processing without allocation, silence when unprepared, and recovery
 * from a forced runaway. voiceSettings builds a fixed settings record from a program's profile.
 * render feeds the engine in 512-sample blocks, advancing the carrier with the voice. Tests read
 * the engine's public state directly: gateOpen, keyDetector and detectedScaleMask.
 */
#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/voice/VoiceEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Analysis.h"
#include "tests/support/Signals.h"
#include "tests/support/VoiceEngineTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace murmelio;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// The scale mask these tests name cMajor, also compared with the engine's detectedScaleMask.
constexpr std::uint16_t cMajor = 0x0AB5;

// The block road's record for the VOICE source (or an external carrier) on a fixed scale.
VoiceSettings voiceSettings (int program, double engineRate, std::uint16_t scaleMask = cMajor)
{
    // Programs are indexed 0 to 4. Clarity, mic gain, free pitch and auto scale are switched off
    // so each test sees only what it sets.
    auto s = makeVoiceProfile (voiceProfileOfProgram[program]);
    s.scaleMask = scaleMask;
    s.autoScale = 0;
    s.freePitch = false;
    s.micGainDb = 0.0f;
    s.carrier = nullptr;
    // Lookahead is 80 ms in engine samples. Adapter tests pass the engine rate, so 192 kHz host,
    // with a 48 kHz engine, gives 3840.
    s.lookaheadSamples = static_cast<int> (std::lround (0.08 * engineRate));
    s.clarityEnhance = s.claritySibilance = s.clarityFricative = s.clarityConsonant = 0.0f;
    s.color = 0.5f;
    return s;
}

// The voice is processed in place in a copy, and the settings are copied per block, so the
// caller's record keeps a null carrier.
std::vector<float> render (VoiceEngine& engine, std::vector<float> voice, const VoiceSettings& settings,
                           const float* carrier = nullptr)
{
    for (size_t offset = 0; offset < voice.size(); offset += blockSize)
    {
        const int n = std::min (blockSize, static_cast<int> (voice.size() - offset));
        VoiceSettings s = settings;
        s.carrier = carrier == nullptr ? nullptr : carrier + offset;
        engine.process (voice.data() + offset, n, s);
    }
    return voice;
}

std::vector<float> makeTestVoice (double f0, int numSamples, double sampleRate = rate)
{
    SyntheticVoice v;
    v.f0 = f0;
    v.sampleRate = sampleRate;
    v.numSamples = numSamples;
    v.rmsLevel = 0.1f;
    return makeVoice (v);
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max (peak, std::fabs (x[i]));
    return peak;
}
} // namespace

// A voice sung between C sharp and D, on C major, comes out as the oscillator on D (146.8 Hz)
// speaking with the voice's formants; a plain sawtooth on the same pitch does not match them.
TEST (VoiceEngine, InternalCarrierSingsTheSnappedNoteWithTheVoicesEnvelope)
{
    SyntheticVoice voice;
    voice.f0 = 140.0; // note 49.18: between C sharp (not in C major) and D
    voice.sampleRate = rate;
    voice.numSamples = 3 * static_cast<int> (rate);
    voice.rmsLevel = 0.1f;
    const auto input = makeVoice (voice);

    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (rate);
    const auto out = render (*engine, input, voiceSettings (0, rate)); // PURE: no formant shift

    // Only the last 1.5 seconds are judged, after lookahead and note glides have settled.
    const int tail = static_cast<int> (1.5 * rate);
    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (rms (out.data() + tail, static_cast<int> (out.size()) - tail), 1e-3);
    EXPECT_TRUE (engine->gateOpen);

    const double f0 = estimateF0 (out.data() + tail, 16384, rate);
    EXPECT_NEAR (f0, noteFrequency (50.0), 0.5);

    // The plain sawtooth must score below 0.2, which shows the formant measure tells shaped sound
    // from unshaped.
    const double sung = worstFormantMatch (out, tail, f0, voice);
    const auto plain = makeSawtooth (f0, rate, static_cast<int> (out.size()), 0.3f);
    const double unshaped = worstFormantMatch (plain, tail, f0, voice);
    EXPECT_GT (sung, 0.8);
    EXPECT_LT (unshaped, 0.2);
}

// An external sawtooth keeps its own pitch and takes on the voice's envelope.
TEST (VoiceEngine, ExternalCarrierKeepsItsPitchAndTakesTheEnvelope)
{
    SyntheticVoice voice;
    voice.f0 = 180.0;
    voice.sampleRate = rate;
    voice.numSamples = 2 * static_cast<int> (rate);
    voice.rmsLevel = 0.1f;
    const auto input = makeVoice (voice);
    const double carrierF0 = 110.0;
    const auto saw = makeSawtooth (carrierF0, rate, voice.numSamples, 0.3f);

    for (int program : { 0, 3 }) // PURE with its carrier gate, RETRO without
    {
        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare (rate);
        auto settings = voiceSettings (program, rate);
        settings.lookaheadSamples = 0;
        const auto out = render (*engine, input, settings, saw.data());

        const int tail = static_cast<int> (rate);
        ASSERT_TRUE (allFinite (out));
        // The output pitch must stay within 0.3 Hz of the 110 Hz carrier, not the 180 Hz voice.
        EXPECT_NEAR (estimateF0 (out.data() + tail, 16384, rate), carrierF0, 0.3) << program;
        EXPECT_GT (worstFormantMatch (out, tail, carrierF0, voice), 0.8) << program;
        EXPECT_LT (worstFormantMatch (saw, tail, carrierF0, voice), 0.2);
    }
}

// Every program, at the usual host rates through the rate adapter, gives finite sound that the
// processor's output guard would let through.
TEST (VoiceEngine, EveryProgramRendersAtEveryHostRate)
{
    // At these rates the adapter uses factors 1, 1, 2 and 4, so every resampling path is covered.
    // The settings use the engine rate, since lookahead counts engine samples.
    for (double hostRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto input = makeTestVoice (196.0, static_cast<int> (1.5 * hostRate), hostRate);
        const auto saw = makeSawtooth (98.0, hostRate, static_cast<int> (input.size()), 0.3f);
        for (int program = 0; program < 5; ++program)
        {
            for (bool external : { false, true })
            {
                auto adapter = std::make_unique<DecimatedVoiceEngine>();
                adapter->prepare (hostRate, blockSize);
                auto settings = voiceSettings (program, adapter->getEngineRate());
                if (external)
                    settings.lookaheadSamples = 0;
                auto out = input;
                for (size_t offset = 0; offset < out.size(); offset += blockSize)
                {
                    const int n = std::min (blockSize, static_cast<int> (out.size() - offset));
                    VoiceSettings copy = settings;
                    adapter->process (out.data() + offset, external ? saw.data() + offset : nullptr, n, copy);
                }
                const size_t tail = out.size() / 2;
                EXPECT_TRUE (allFinite (out)) << hostRate << " program " << program;
                EXPECT_GT (rms (out.data() + tail, static_cast<int> (out.size() - tail)), 3e-3)
                    << hostRate << " program " << program << " external " << external;
                // 32 is the limit of the processor's output guard, as the runaway test below
                // states.
                EXPECT_LT (peakOf (out), 32.0f) << hostRate << " program " << program;
            }
        }
    }
}

// Non-finite and absurd host samples, in the voice or the carrier, never reach the output, and
// the engine goes on sounding afterwards.
TEST (VoiceEngine, NonFiniteInputNeverReachesTheOutput)
{
    // Besides NaN and infinities, the list includes huge finite values that are still in range.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f };
    for (int program = 0; program < 5; ++program)
    {
        for (bool external : { false, true })
        {
            auto input = makeTestVoice (150.0, static_cast<int> (rate));
            auto carrier = makeSawtooth (100.0, rate, static_cast<int> (input.size()), 0.3f);
            // Corrupts 62 samples, every 97th from 3000. The carrier is corrupted 13 samples later
            // with a value shifted two places in the list, so the two streams never carry the same
            // bad sample at the same time.
            for (size_t i = 3000; i < 9000; i += 97)
            {
                input[i] = bad[i % 5];
                carrier[i + 13] = bad[(i + 2) % 5];
            }
            auto engine = std::make_unique<VoiceEngine>();
            engine->prepare (rate);
            auto settings = voiceSettings (program, rate);
            // Clarity, consonant and color are raised so their paths meet the bad input as well.
            settings.clarityEnhance = settings.claritySibilance = 0.5f;
            settings.clarityFricative = 0.3f;
            settings.clarityConsonant = 1.5f;
            settings.color = 1.0f;
            const auto out = render (*engine, input, settings, external ? carrier.data() : nullptr);
            EXPECT_TRUE (allFinite (out)) << program;
            // Samples 36000 to 48000, the last quarter second, must still carry sound long after
            // the bad stretch.
            EXPECT_GT (rms (out.data() + 36000, 12000), 1e-3) << program << " external " << external;
        }
    }
}

TEST (VoiceEngine, GateClosesAfterTheVoiceStops)
{
    auto input = makeTestVoice (150.0, 2 * static_cast<int> (rate));
    // Voice for the first second, then zeros to the end.
    std::fill (input.begin() + static_cast<long> (rate), input.end(), 0.0f);
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (rate);
    const auto out = render (*engine, input, voiceSettings (1, rate));
    EXPECT_GT (rms (out.data() + 24000, 20000), 1e-3);
    // The final quarter second, from 1.75 s, is a full 0.75 s after the voice stops.
    EXPECT_LT (rms (out.data() + 84000, 12000), 1e-6); // only the −200 dB noise floor is left
    EXPECT_FALSE (engine->gateOpen);
}

// Under AUTO the key is found from the melody and the detected scale reaches the note tracker.
TEST (VoiceEngine, AutoScaleFindsTheKeyOfTheMelody)
{
    const double notes[] = { 60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60, 62, 64, 65, 67, 69, 71, 72 };
    std::vector<float> input;
    // Notes 60 to 72 one octave down, 0.4 s each, 7.2 s in all. The base mask 0x0FFF is replaced
    // by detection under autoScale.
    for (double n : notes)
    {
        const auto part = makeTestVoice (noteFrequency (n - 12.0), static_cast<int> (0.4 * rate));
        input.insert (input.end(), part.begin(), part.end());
    }
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (rate);
    auto settings = voiceSettings (1, rate, 0x0FFF);
    settings.autoScale = 1;
    render (*engine, input, settings);
    EXPECT_TRUE (engine->keyDetector.hasKey());
    EXPECT_EQ (engine->detectedScaleMask, cMajor); // C major or A minor

    settings.autoScale = 2; // AUTO PENTA: C major and A minor share one pentatonic set
    std::vector<float> silence (blockSize, 0.0f);
    // One silent block after switching mode is enough for detectedScaleMask to take the pentatonic
    // set from the key already found.
    render (*engine, silence, settings);
    EXPECT_EQ (engine->detectedScaleMask, 0x0295);
}

TEST (VoiceEngine, ProcessesWithoutAllocatingThroughSettingsAndProgramChanges)
{
    const auto input = makeTestVoice (150.0, static_cast<int> (rate));
    const auto saw = makeSawtooth (100.0, rate, static_cast<int> (input.size()), 0.3f);
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (rate);
    auto voice = input;

    AllocationCounter counter;
    int block = 0;
    // Only whole blocks run. The program changes every 10 blocks, the scale mask every 4, the
    // carrier switches in runs of 8 blocks, and clearLookahead is called every 13th block.
    for (size_t offset = 0; offset + blockSize <= voice.size(); offset += blockSize, ++block)
    {
        VoiceSettings s = voiceSettings ((block / 10) % 5, rate, (block & 4) != 0 ? cMajor : 0x0FFF);
        s.micGainDb = static_cast<float> (block % 7);
        s.clarityConsonant = (block % 3) * 0.5f;
        s.clarityEnhance = s.claritySibilance = (block % 4) * 0.15f;
        s.color = (block % 9) / 8.0f;
        s.autoScale = (block / 20) % 3;
        s.freePitch = block % 11 == 0;
        s.carrier = (block & 8) != 0 ? saw.data() + offset : nullptr;
        // Sub-blocks, as the engine driver cuts them while controls ramp.
        for (int sub = 0; sub < blockSize; sub += 32)
            engine->process (voice.data() + offset + sub, 32, s);
        if (block % 13 == 0)
            engine->clearLookahead();
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (VoiceEngine, UnpreparedEngineIsSilent)
{
    VoiceEngine engine;
    std::vector<float> voice (128, 0.3f);
    // A never-prepared engine must zero the buffer.
    engine.process (voice.data(), 128, voiceSettings (1, rate));
    EXPECT_EQ (peakOf (voice), 0.0f);
}

// The test hook for the processor's output guard: a forced runaway trips the guard's limit of 32
// on every rate, and the preparation the guard performs brings the engine back.
TEST (VoiceEngine, ForcedRunawayIsUndoneByPreparation)
{
    for (double hostRate : { 48000.0, 192000.0 })
    {
        DecimatedVoiceEngine adapter;
        adapter.prepare (hostRate, blockSize);
        auto settings = voiceSettings (1, adapter.getEngineRate());
        auto voice = makeTestVoice (150.0, blockSize, hostRate);
        adapter.process (voice.data(), nullptr, blockSize, settings);

        // The runaway is forced through the adapter, so at 192 kHz it also passes the resampling
        // stages before the peak check.
        VoiceEngineTestAccess::forceRunawayOutput (adapter);
        voice = makeTestVoice (150.0, blockSize, hostRate);
        adapter.process (voice.data(), nullptr, blockSize, settings);
        EXPECT_GE (peakOf (voice), 32.0f) << hostRate;

        // Preparing again, as the guard does, must clear the runaway: every one of the next 20
        // blocks must stay under the guard's limit.
        adapter.prepare (hostRate, blockSize);
        for (int block = 0; block < 20; ++block)
        {
            voice = makeTestVoice (150.0, blockSize, hostRate);
            adapter.process (voice.data(), nullptr, blockSize, settings);
            EXPECT_LT (peakOf (voice), 32.0f) << hostRate;
        }
    }
}
