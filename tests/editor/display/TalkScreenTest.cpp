#include "tests/editor/display/TalkScreenRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace murmelio;

namespace
{
double bandCentre (int band) { return std::sqrt (mouthBandEdge (band) * mouthBandEdge (band + 1)); }

bool allInUnitRange (const MouthBands& bands)
{
    for (const float v : bands)
        if (! (v >= 0.0f && v <= 1.0f))
            return false;
    return true;
}
} // namespace

// A tone 6 dB below full scale saturates its band's target, so the band rises by 60 % of the
// remaining distance per tick; bands whose bins lie 16 or more bins away see nothing of it.
TEST (TalkScreen, ToneRaisesItsBandAndNotDistantOnes)
{
    struct Case { double rate; int band; };
    for (const auto& c : { Case { 44100, 16 }, Case { 48000, 28 }, Case { 96000, 22 } })
    {
        TalkScreenRig rig (true, c.rate);
        const double f = bandCentre (c.band);
        rig.play (makeSine (f, c.rate, static_cast<int> (c.rate), 0.25f));
        rig.render (4096); // the history is all tone from the first tick on

        const double toneBin = f / c.rate * mouthSpectrumSize;
        const auto isDistant = [&] (int j)
        {
            const auto bins = mouthBandBins (j, c.rate);
            return bins.end - 1 <= toneBin - 16.0 || bins.first >= toneBin + 16.0;
        };

        float expected = 0.0f;
        for (int tick = 0; tick < 3; ++tick)
        {
            rig.tick();
            expected += (1.0f - expected) * 0.6f;
            const auto& fast = rig.probe.fastBands();
            EXPECT_FLOAT_EQ (fast[static_cast<size_t> (c.band)], expected) << c.rate << " Hz, tick " << tick;
            for (int j = 0; j < mouthBandCount; ++j)
                EXPECT_TRUE (! isDistant (j) || fast[static_cast<size_t> (j)] == 0.0f) << c.rate << " Hz, band " << j;
        }
    }
}

// Before the host prepares the processor its rate reads 0; the bands are read at 44.1 kHz.
TEST (TalkScreen, UnknownSampleRateReadsBandsAt44100)
{
    MurmelioProcessor processor;
    TalkScreen screen (processor);
    TalkScreenProbe probe { screen };

    const auto tone = makeSine (bandCentre (16), 44100, 2048, 0.25f);
    int start1, size1, start2, size2;
    processor.sampleFifo.prepareToWrite (2048, start1, size1, start2, size2);
    std::copy (tone.begin(), tone.end(), processor.sampleFifoBuffer.begin() + start1);
    processor.sampleFifo.finishedWrite (size1);
    probe.tick();
    EXPECT_FLOAT_EQ (probe.fastBands()[16], 0.6f);
    EXPECT_EQ (probe.fastBands()[8], 0.0f);
}

// Loud noise opens the mouth; then silence, or switching `on` off, closes it: the bands fall
// by 12 % per tick once nothing feeds them, the activity by 10 % once the voice or `on` is
// gone, and the mouth is shut within 60 ticks (about 1 s).
TEST (TalkScreen, SilenceAndSwitchingOffCloseTheMouth)
{
    for (const bool switchOff : { false, true })
    {
        SCOPED_TRACE (switchOff ? "on switched off" : "silence");
        TalkScreenRig rig;
        rig.play (makeWhiteNoise (44100));
        for (int tick = 0; tick < 30; ++tick)
            rig.tick();
        ASSERT_GT (rig.probe.openness(), 0.5f);
        ASSERT_GT (rig.probe.activity(), 0.9f);

        if (switchOff)
            rig.harness.set ("on", 0);
        else
            rig.play (std::vector<float> (4096, 0.0f));

        // Silence has to push the noise out of the history first: 2048 samples, by the third tick.
        const int firstQuietTick = switchOff ? 0 : 2;
        auto fast = rig.probe.fastBands();
        float activity = rig.probe.activity();
        float openness = rig.probe.openness();
        for (int tick = 0; tick < 60; ++tick)
        {
            rig.tick();
            const bool voiceGone = switchOff || ! rig.harness.processor.voiceActive.load();
            if (tick >= firstQuietTick)
            {
                for (size_t j = 0; j < fast.size(); ++j)
                    EXPECT_NEAR (rig.probe.fastBands()[j], fast[j] * 0.88f, 1e-6f) << "tick " << tick << ", band " << j;
                EXPECT_LE (rig.probe.openness(), openness) << "tick " << tick;
            }
            if (voiceGone)
            {
                EXPECT_FLOAT_EQ (rig.probe.activity(), activity * 0.9f) << "tick " << tick;
            }
            fast = rig.probe.fastBands();
            activity = rig.probe.activity();
            openness = rig.probe.openness();
        }
        EXPECT_LT (openness, 0.01f);
        EXPECT_LT (activity, 0.01f);
        for (const float v : fast)
            EXPECT_LT (v, 0.01f);
    }
}

// A vowel sung through the talking road opens the mouth. Then the sound stops reaching the
// display: the host bypasses the plug-in (zeros arrive, the voice is gone), or stops calling it
// (nothing arrives: after 0.25 s, 16 ticks, the display takes that for silence). From the first
// silent tick n = 1 on, the activity falls by 10 % per tick, so the opening's target
// (activity × loudness) is at most 0.9^n, and the opening falls by 15 % of its distance to
// it: by induction it stays below 3 × 0.9^n (0.85 × 3 + 0.15 = 3 × 0.9), shut (below 0.01)
// within 55 ticks. Processing again, the mouth follows the voice as before.
TEST (TalkScreen, MouthShutsWhileTheHostBypassesOrStopsAndFollowsTheVoiceWhenItResumes)
{
    SyntheticVoice sung;
    sung.f0 = 196.0;
    sung.sampleRate = 44100.0;
    sung.numSamples = 88200;
    const auto vowel = makeVoice (sung);

    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not called");
        TalkScreenRig rig (false);
        rig.play (vowel);
        for (int tick = 0; tick < 40; ++tick)
            rig.tick();
        const float open = rig.probe.openness();
        ASSERT_GT (open, 0.3f);
        ASSERT_GT (rig.probe.activity(), 0.9f);

        const int quietTicks = bypassed ? 0 : 15; // ticks before the display takes the pause for silence
        for (int tick = 1; tick <= quietTicks; ++tick)
        {
            rig.probe.tick();
            EXPECT_GT (rig.probe.openness(), 0.8f * open) << "held on tick " << tick;
        }
        const float activity = rig.probe.activity();
        for (int n = 1; n <= 55; ++n)
        {
            if (bypassed)
                rig.bypassedTick();
            else
                rig.probe.tick();
            EXPECT_NEAR (rig.probe.activity(), activity * std::pow (0.9f, static_cast<float> (n)), 1e-5f) << "tick " << n;
            EXPECT_LE (rig.probe.openness(), 3.0f * std::pow (0.9f, static_cast<float> (n))) << "tick " << n;
        }
        EXPECT_LT (rig.probe.openness(), 0.01f);
        EXPECT_EQ (rig.probe.history(), std::vector<float> (mouthSpectrumSize, 0.0f));

        for (int tick = 0; tick < 40; ++tick)
            rig.tick();
        EXPECT_GT (rig.probe.openness(), 0.8f * open) << "open again";
        EXPECT_GT (rig.probe.activity(), 0.9f);
    }
}

// A host with long blocks leaves the display without samples between them: 16384 samples at
// 44.1 kHz come every 0.37 s, 23 ticks, longer than the quarter second. The display waits two
// such blocks before it takes a pause for silence, so the mouth holds between them.
TEST (TalkScreen, LongBlocksDoNotMakeTheMouthFlicker)
{
    TalkScreenRig rig (true, 44100.0, 16384);
    rig.play (makeWhiteNoise (44100));
    for (int tick = 0; tick < 23 * 12; ++tick)
    {
        if (tick % 23 == 0)
            rig.render (16384);
        rig.probe.tick();
        if (tick >= 23 * 2)
        {
            EXPECT_GT (rig.probe.openness(), 0.5f) << "tick " << tick;
            EXPECT_GT (rig.probe.activity(), 0.9f) << "tick " << tick;
        }
    }
}

// Every tick takes all that waits (more than a chunk of 4096 in several reads) and keeps
// the newest 2048 samples in order; with nothing new the history stays as it was.
TEST (TalkScreen, DrainKeepsTheNewestSamplesWhateverArrived)
{
    struct Case { const char* name; int newSamples; };
    for (const auto& c : { Case { "none", 0 }, Case { "fewer than the history", 300 },
                           Case { "one tick's worth", 706 }, Case { "more than the history", 3000 },
                           Case { "more than a chunk", 6000 }, Case { "more than the FIFO holds", 10000 } })
    {
        SCOPED_TRACE (c.name);
        TalkScreenRig rig;
        std::vector<float> ramp (20000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float> (i + 1) * 0x1p-20f; // distinct values, exact in float
        rig.play (ramp);

        auto heard = rig.render (2048);
        rig.probe.tick();
        ASSERT_EQ (rig.probe.history(), std::vector<float> (heard.end() - 2048, heard.end()));

        auto added = rig.render (c.newSamples);
        // A full FIFO keeps its oldest 8191 samples and drops the rest of the block.
        added.resize (std::min<size_t> (added.size(), MurmelioProcessor::sampleFifoSize - 1));
        heard.insert (heard.end(), added.begin(), added.end());
        rig.probe.tick();
        EXPECT_EQ (rig.harness.processor.sampleFifo.getNumReady(), 0);
        EXPECT_EQ (rig.probe.history(), std::vector<float> (heard.end() - 2048, heard.end()));
    }
}

// The host may prepare the processor while the display is between the two steps of a read:
// it has asked for the ready samples and copies them, but has not yet published how many it
// took. Here the steps run by hand around a preparation and a block: the FIFO then holds
// just the block, and the next tick shows it after what was read.
TEST (TalkScreen, PreparationInTheMiddleOfAReadKeepsTheFifoInStep)
{
    TalkScreenRig rig;
    std::vector<float> ramp (4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i + 1) * 0x1p-20f;
    rig.play (ramp);
    rig.render (3000);

    auto& fifo = rig.harness.processor.sampleFifo;
    int start1, size1, start2, size2;
    fifo.prepareToRead (4096, start1, size1, start2, size2);
    ASSERT_EQ (size1 + size2, 3000);
    rig.harness.prepare (48000, 512);
    const auto block = rig.render (1000);
    fifo.finishedRead (size1 + size2);

    EXPECT_EQ (fifo.getNumReady(), 1000);
    rig.probe.tick();
    const auto history = rig.probe.history();
    EXPECT_EQ (std::vector<float> (history.end() - 1000, history.end()), block);
}

// The host may prepare the processor again at any time while the window reads the FIFO.
// The audio side runs on its own thread, preparing afresh now and then at changing rates
// and block sizes, and plays a count (sample n is n × 2^−24). Whatever the interleaving, each
// tick shows counted samples only, in order, and what it adds is newer than anything shown
// before; the analysis stays in range.
TEST (TalkScreen, PreparingAgainWhileTheDisplayReadsNeverShowsStaleOrForeignSamples)
{
    TalkScreenRig rig;
    constexpr int blocks = 6000;
    std::atomic<bool> audioDone { false };
    std::atomic<int> lastCount { 0 };

    std::thread audio ([&]
    {
        const double rates[] = { 44100.0, 48000.0 };
        const int sizes[] = { 64, 256, 512 };
        auto& harness = rig.harness;
        int count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            if (b % 40 == 39) // a good ten thousand samples: the ring has gone round since the last time
                harness.prepare (rates[(b / 40) % 2], sizes[(b / 40) % 3]);
            const int n = std::min (sizes[(b / 40) % 3], 256);
            auto buffer = harness.makeBuffer (n);
            for (int i = 0; i < n; ++i)
            {
                const float x = static_cast<float> (++count) * 0x1p-24f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            lastCount.store (count); // before the block reaches the FIFO: no sample shown exceeds it
            harness.process (buffer);
        }
        audioDone = true;
    });

    std::vector<float> shown; // the counted samples of the last tick's history, oldest first
    float newestShown = 0.0f;  // the newest sample any tick has shown: one the display took
                               // for silence and cleared may not come back either
    const auto checkTick = [&] (float produced) -> testing::AssertionResult
    {
        // At these rates the dry path has no delay: silence is only the history's start.
        const auto history = rig.probe.history();
        const auto firstCounted = std::find_if (history.begin(), history.end(), [] (float x) { return x != 0.0f; });
        const std::vector<float> now (firstCounted, history.end());
        for (size_t i = 0; i < now.size(); ++i)
        {
            const float count = now[i] * 0x1p24f;
            if (! (count == std::floor (count) && now[i] <= produced))
                return testing::AssertionFailure() << "foreign sample " << count;
            if (i > 0 && ! (now[i] > now[i - 1]))
                return testing::AssertionFailure() << count << " after " << now[i - 1] * 0x1p24f;
        }
        // What was shown before may stay only as the oldest part, exactly as it was.
        const auto kept = static_cast<size_t> (std::count_if (now.begin(), now.end(), [=] (float x) { return x <= newestShown; }));
        if (! (kept <= shown.size() && std::equal (now.begin(), now.begin() + static_cast<long> (kept), shown.end() - static_cast<long> (kept))))
            return testing::AssertionFailure() << "samples shown before come back: " << now.front() * 0x1p24f << " to "
                                               << now.back() * 0x1p24f << " after " << newestShown * 0x1p24f;
        shown = now;
        newestShown = now.empty() ? newestShown : std::max (newestShown, now.back());

        if (! (allInUnitRange (rig.probe.fastBands()) && allInUnitRange (rig.probe.slowBands())
               && rig.probe.activity() >= 0.0f && rig.probe.activity() <= 1.0f
               && rig.probe.openness() >= 0.0f && rig.probe.openness() <= 1.0f))
            return testing::AssertionFailure() << "analysis out of range";
        return testing::AssertionSuccess();
    };

    for (int tick = 1;; ++tick)
    {
        const bool finished = audioDone.load();
        rig.probe.tick();
        const auto result = checkTick (static_cast<float> (lastCount.load()) * 0x1p-24f);
        EXPECT_TRUE (result) << "tick " << tick;
        if (finished || ! result)
            break;
    }
    audio.join();
    EXPECT_EQ (rig.harness.processor.sampleFifo.getNumReady(), 0);
}

TEST (TalkScreen, TickAllocatesNothing)
{
    TalkScreenRig rig;
    rig.play (makeWhiteNoise (44100));
    rig.tick();
    for (const int waiting : { 706, 8191 })
    {
        rig.render (waiting);
        AllocationCounter allocations;
        rig.probe.tick();
        EXPECT_EQ (allocations.count(), 0u) << waiting << " samples waiting";
    }
}

TEST (TalkScreen, MouseClicksReachTheComponentsBehind)
{
    MurmelioProcessor processor;
    juce::Component window, behind;
    TalkScreen screen (processor);
    window.setBounds (0, 0, 200, 200);
    behind.setBounds (0, 0, 200, 200);
    screen.setBounds (10, 10, 180, 180);
    window.addAndMakeVisible (behind);
    window.addAndMakeVisible (screen);
    window.setVisible (true);
    EXPECT_EQ (window.getComponentAt (100, 100), &behind);
}

