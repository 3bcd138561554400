/*
 * Tests the adapter that runs the voice engine at a lower rate than the host. It covers the
 * decimation factor and latency chosen for each host rate, the exact delay and alias rejection of
 * the down-and-up resampling, the DC gain of each FIR stage, independence from block size,
 * processing without allocation, and silence when the adapter is unprepared. AdapterRoad derives
 * from the adapter and calls processWith with a lambda in the engine's place. The lambda leaves
 * the audio untouched and records what the engine stage was handed, so the resampling can be
 * measured on its own. Each adapter is prepared before it processes.
 */
#include "engine/voice/DecimatedVoiceEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murmelio;

namespace
{
// The adapter's resampling road with a known stage in the engine's place.
struct AdapterRoad : DecimatedVoiceEngine
{
    using DecimatedVoiceEngine::processWith;

    // Counts only calls that handed the stage at least one sample, while engineSamples adds up
    // every count. At factor 4 with one-sample blocks, 400 host samples should give 100 calls.
    int engineCalls = 0;       // calls that gave the engine at least one sample
    int engineSamples = 0;
    bool carrierSeen = false;  // some call gave the engine a carrier
    // Holds the carrier pointer from the most recent stage call, so a test can compare it with the
    // caller's own pointer.
    const float* lastCarrier = nullptr;

    // Runs the signal through in blocks of blockSize with the engine stage passing it unchanged.
    std::vector<float> run (std::vector<float> signal, int blockSize, const float* carrier = nullptr)
    {
        // The stage reads the carrier from the settings argument it is handed, not from this local
        // record; processWith receives the carrier separately.
        VoiceSettings settings;
        for (size_t offset = 0; offset < signal.size(); offset += static_cast<size_t> (blockSize))
        {
            // The last block is whatever remains. For example, 1000 samples in blocks of 333 run
            // as 333, 333, 333 and 1.
            const int n = std::min (blockSize, static_cast<int> (signal.size() - offset));
            // The carrier advances in step with the signal so each block sees aligned samples. A
            // null carrier stays null so carrierSeen can tell the two cases apart.
            processWith (signal.data() + offset, carrier == nullptr ? nullptr : carrier + offset, n, settings,
                         [this] (float*, int count, const VoiceSettings& s) {
                             engineCalls += count > 0 ? 1 : 0;
                             engineSamples += count;
                             carrierSeen = carrierSeen || s.carrier != nullptr;
                             lastCarrier = s.carrier;
                         });
        }
        // The signal was taken by value and processed in place, so the caller's input stays intact
        // for comparison with the result.
        return signal;
    }
};

// One row of the rate table: the host rate and the factor and latency in host samples it should
// produce.
struct RateCase
{
    double hostRate;
    int factor;
    int latency;
};
} // namespace

TEST (DecimatedVoiceEngine, FactorRateAndLatencyFollowTheHostRate)
{
    // The rows straddle both thresholds: 50000 keeps factor 1 while 50001 goes to 2, and 100000
    // keeps 2 while 100001 goes to 4. The engine rate is host rate over factor, so 192000 gives
    // 48000.
    const RateCase cases[] = { { 44100.0, 1, 0 },   { 48000.0, 1, 0 },   { 50000.0, 1, 0 },
                               { 50001.0, 2, 64 },  { 88200.0, 2, 64 },  { 96000.0, 2, 64 },
                               { 100000.0, 2, 64 }, { 100001.0, 4, 190 }, { 176400.0, 4, 190 },
                               { 192000.0, 4, 190 } };
    for (const auto& c : cases)
    {
        DecimatedVoiceEngine adapter;
        adapter.prepare (c.hostRate, 256);
        EXPECT_EQ (adapter.getFactor(), c.factor) << c.hostRate;
        EXPECT_DOUBLE_EQ (adapter.getEngineRate(), c.hostRate / c.factor) << c.hostRate;
        EXPECT_EQ (adapter.getAddedLatency(), c.latency) << c.hostRate;
        // The static factorForRate must agree with what a prepared adapter reports.
        EXPECT_EQ (DecimatedVoiceEngine::factorForRate (c.hostRate), c.factor);
    }
}

// A band-limited signal comes out of the down-and-up road unchanged apart from the stated delay,
// whatever the block size; an impulse peaks exactly at that delay with a symmetric response.
TEST (DecimatedVoiceEngine, RoadDelaysByTheReportedLatency)
{
    for (double rate : { 96000.0, 192000.0 })
    {
        // Blocks of 1, 7 and 333 are not multiples of the factor, so the stages must carry odd
        // samples across calls.
        for (int blockSize : { 1, 7, 64, 333 })
        {
            AdapterRoad road;
            road.prepare (rate, 512);
            const int delay = road.getAddedLatency();

            std::vector<float> impulse (2048, 0.0f);
            impulse[100] = 1.0f;
            const auto response = road.run (impulse, blockSize);
            const auto peak = std::max_element (response.begin(), response.end(),
                                                [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
            // With the impulse at index 100, the peak must land at 100 plus the reported latency.
            // Equal taps on both sides over 39 samples show a linear-phase response.
            EXPECT_EQ (peak - response.begin(), 100 + delay) << rate << " block " << blockSize;
            for (int k = 1; k < 40; ++k)
                EXPECT_NEAR (response[static_cast<size_t> (100 + delay - k)], response[static_cast<size_t> (100 + delay + k)], 1e-6)
                    << rate << " k " << k;

            AdapterRoad sineRoad;
            sineRoad.prepare (rate, 512);
            const auto sine = makeSine (1000.0, rate, 8192, 0.5f);
            const auto out = sineRoad.run (sine, blockSize);
            double worst = 0.0;
            // The first 1000 samples are skipped as the filters fill. Each output is compared with
            // the input sample one latency earlier; 5e-4 on an amplitude of 0.5 is a relative
            // error of 1e-3.
            for (size_t i = 1000; i < out.size(); ++i)
                worst = std::max (worst, static_cast<double> (std::fabs (out[i] - sine[i - static_cast<size_t> (delay)])));
            EXPECT_LT (worst, 0.5 * 1e-3) << rate << " block " << blockSize; // passband flat within 0.01 dB
        }
    }
}

// At 48 kHz the factor is 1, so the output must equal the input bit for bit. All 1000 samples
// reach the stage, and the last block starts at offset 900, hence noise.data() + 900.
TEST (DecimatedVoiceEngine, HostRateAtOrBelow50kHzPassesStraightThrough)
{
    AdapterRoad road;
    road.prepare (48000.0, 128);
    const auto noise = makeWhiteNoise (1000, 3, 0.5f);
    const auto out = road.run (noise, 100, noise.data());
    EXPECT_EQ (out, noise);
    EXPECT_EQ (road.engineSamples, 1000);
    EXPECT_EQ (road.lastCarrier, noise.data() + 900); // the caller's own carrier pointer
}

// Content above the engine's Nyquist frequency must not fold back into the engine.
TEST (DecimatedVoiceEngine, HalvingRejectsWhatWouldAlias)
{
    for (double rate : { 96000.0, 192000.0 })
    {
        AdapterRoad road;
        road.prepare (rate, 512);
        // At 96 kHz the engine runs at 48 kHz with its Nyquist at 24 kHz, so the tone sits at 28.8
        // kHz. The RMS skips the first 4096 samples of onset.
        const double engineNyquist = rate / road.getFactor() / 2.0;
        const auto tone = makeSine (1.2 * engineNyquist, rate, 16384, 1.0f);
        const auto out = road.run (tone, 256);
        EXPECT_LT (rms (out.data() + 4096, 12288), 1e-4) << rate; // at least 80 dB down
    }
}

TEST (DecimatedVoiceEngine, StagesKeepAConstantOnceTheirLineIsFull)
{
    DecimatedVoiceEngine adapter;
    adapter.prepare (96000.0, 64);
    std::vector<float> ones (200, 0.25f);
    std::vector<float> out (400, 0.0f);

    DecimatedVoiceEngine::FirState halving;
    // 200 inputs halve to 100 outputs. From output 40 on, the constant 0.25 must come back
    // unchanged, which shows unity gain at DC.
    const int halves = adapter.decimateByTwo (ones.data(), 200, halving, out.data());
    EXPECT_EQ (halves, 100);
    for (int i = 40; i < halves; ++i)
        EXPECT_NEAR (out[static_cast<size_t> (i)], 0.25f, 1e-6f);

    DecimatedVoiceEngine::FirState doubling;
    // Doubling turns 200 inputs into 400 outputs and settles on the constant by output 70.
    EXPECT_EQ (adapter.interpolateByTwo (ones.data(), 200, doubling, out.data()), 400);
    for (int i = 70; i < 400; ++i)
        EXPECT_NEAR (out[static_cast<size_t> (i)], 0.25f, 1e-5f); // each polyphase half sums to 1 within 1e-5

    // An odd-length stretch yields alternately one output fewer and one more.
    DecimatedVoiceEngine::FirState odd;
    // The FirState carries the unpaired sample between calls, so two stretches of 3 give 3 outputs
    // in total, as 6 samples in one call would.
    EXPECT_EQ (adapter.decimateByTwo (ones.data(), 3, odd, out.data()) + adapter.decimateByTwo (ones.data(), 3, odd, out.data()), 3);
}

TEST (DecimatedVoiceEngine, SingleSampleBlocksAtQuarterRateAlwaysReturnASample)
{
    AdapterRoad road;
    // At 192 kHz the factor is 4. With one-sample host blocks, only every fourth call has a sample
    // for the engine, and that call hands it exactly one.
    road.prepare (192000.0, 1);
    std::vector<float> carrier (400, 0.1f);
    const auto out = road.run (makeSine (500.0, 192000.0, 400, 0.5f), 1, carrier.data());
    EXPECT_EQ (out.size(), 400u);
    EXPECT_EQ (road.engineSamples, 100);
    EXPECT_EQ (road.engineCalls, 100);
    EXPECT_TRUE (road.carrierSeen);

    // When no carrier is passed, no stage call may see a non-null carrier.
    AdapterRoad noCarrier;
    noCarrier.prepare (192000.0, 64);
    noCarrier.run (std::vector<float> (1000, 0.1f), 64);
    EXPECT_FALSE (noCarrier.carrierSeen);
}

TEST (DecimatedVoiceEngine, ProcessesWithoutAllocating)
{
    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        DecimatedVoiceEngine adapter;
        adapter.prepare (rate, 512);
        auto settings = makeVoiceProfile (profileTalk);
        auto voice = makeSine (220.0, rate, 512, 0.1f);
        const auto carrier = makeSawtooth (110.0, rate, 512, 0.3f);
        // The counter starts after prepare, so only processing is counted. Blocks alternate
        // between a carrier and none, and a 31-sample block tests a length that does not divide
        // evenly.
        AllocationCounter counter;
        for (int block = 0; block < 50; ++block)
        {
            adapter.process (voice.data(), (block & 1) != 0 ? carrier.data() : nullptr, 512, settings);
            adapter.process (voice.data(), nullptr, 31, settings);
        }
        EXPECT_EQ (counter.count(), 0u) << rate;
    }
}

TEST (DecimatedVoiceEngine, UnpreparedAdapterIsSilentAndSafe)
{
    DecimatedVoiceEngine adapter;
    std::vector<float> voice (64, 0.5f);
    VoiceSettings settings;
    // Process on an adapter never prepared must zero the buffer.
    adapter.process (voice.data(), nullptr, 64, settings);
    for (float x : voice)
        EXPECT_EQ (x, 0.0f);
}
