/*
 * Tests what prepareToPlay derives from the sample rate and the parameters: decimation factor,
 * latency, dry delay length, ramp lengths and where the smoothers start. It also tests how the
 * processor's timer hands pending latency and source changes to the host. A listener counts host
 * notifications, so a test can check that a change is reported once and an unchanged value not at
 * all. The pending values are atomics that the tests set directly and read back after a prepare or
 * a timer tick.
 */
#include "tests/support/ProcessorHarness.h"
#include "tests/support/ProcessorProbe.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
// Counts what the processor tells its host.
struct HostListener : juce::AudioProcessorListener
{
    int latencyChanges = 0, gesturesBegun = 0, gesturesEnded = 0, valueChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    // Only latency changes are counted here; other change details are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }
};
} // namespace

TEST (Preparation, DecimationFactorSwitchesStrictlyAboveFiftyAndHundredKilohertz)
{
    // The factor is 1 up to and including 50 kHz, 2 up to and including 100 kHz, and 4 above that.
    const struct { double rate; int factor; } cases[] = {
        { 8000, 1 }, { 44100, 1 }, { 50000, 1 }, { 50001, 2 }, { 96000, 2 }, { 100000, 2 }, { 100001, 4 }, { 384000, 4 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.prepare (c.rate, 256);
        EXPECT_EQ (ProcessorProbe { h.processor }.decimationFactor(), c.factor) << c.rate;
    }
}

TEST (Preparation, LatencyFollowsRateAndSource)
{
    // voice is the latency with mode 0, and other is the latency with modes 1 and 2. dryLength is
    // the dry delay's size, which does not depend on the mode.
    const struct { double rate; int voice, other; size_t dryLength; } cases[] = {
        { 44100, 3528, 0, 11027 },
        { 48000, 3840, 0, 12002 },
        { 96000, 7744, 64, 24002 },
        { 192000, 15550, 190, 48002 },
    };
    for (const auto& c : cases)
    {
        for (int source = 0; source < 3; ++source)
        {
            ProcessorHarness h;
            h.set ("mode", static_cast<float> (source));
            h.prepare (c.rate, 512);
            const int expected = source == 0 ? c.voice : c.other;
            EXPECT_EQ (h.processor.getLatencySamples(), expected) << c.rate << " source " << source;
            const ProcessorProbe probe { h.processor };
            EXPECT_EQ (probe.currentLatency(), expected);
            EXPECT_EQ (probe.currentSource(), source);
            EXPECT_EQ (probe.dryDelayLength(), c.dryLength);
            // At every listed rate the dry delay is longer than the voice latency, so it can hold
            // the dry signal for that whole delay.
            EXPECT_GT (probe.dryDelayLength(), static_cast<size_t> (c.voice));
        }
    }
}

TEST (Preparation, RampsAndSmoothersStartFromTheParameters)
{
    ProcessorHarness h;
    h.set ("clarity", 50);
    h.set ("color", 50);
    h.prepare (44100, 512);
    const ProcessorProbe probe { h.processor };
    // At 44.1 kHz, 882 samples is the 20 ms on/off ramp, 1/661 steps the 15 ms program fade and
    // 1/441 steps the 10 ms source fade.
    EXPECT_EQ (probe.onMixRampSamples(), 882);
    EXPECT_FLOAT_EQ (probe.programGainStep(), 1.0f / 661.0f);
    EXPECT_FLOAT_EQ (probe.sourceFadeStep(), 1.0f / 441.0f);
    // Clarity 50 × 1.4 Hz gives 70 Hz, set directly so that no cutoff ramp runs after prepare.
    EXPECT_FLOAT_EQ (probe.clarityCutoff(), 70.0f);
    EXPECT_FALSE (probe.clarityCutoffRamping());
    EXPECT_FLOAT_EQ (probe.colorEngine(), 0.5f);
    EXPECT_FLOAT_EQ (probe.colorSidechain(), 0.5f);
    // −1 means no program has been adopted yet; processing audio sets it.
    EXPECT_EQ (probe.currentProgram(), -1);
}

TEST (Preparation, SecondIdenticalPreparationReportsNoLatencyChange)
{
    ProcessorHarness h;
    HostListener listener;
    h.processor.addListener (&listener);
    h.prepare (48000, 512);
    // The first prepare changes the latency and is reported once. Repeating the same rate reports
    // nothing, and 96 kHz reports again.
    EXPECT_EQ (listener.latencyChanges, 1);
    h.prepare (48000, 512);
    EXPECT_EQ (listener.latencyChanges, 1);
    h.prepare (96000, 512);
    EXPECT_EQ (listener.latencyChanges, 2);
    h.processor.removeListener (&listener);
}

TEST (Preparation, PreparationDropsAPendingLatencyAndKeepsTheSourceDecision)
{
    ProcessorHarness h;
    h.prepare (48000, 512);
    // Stale pending values are set by hand to see which ones a new prepare discards.
    h.processor.pendingLatency = 1234;
    h.processor.userChoseSource = true;
    h.processor.pendingSourceSwitch = 2;
    h.processor.lastDetectedKey = -1;
    h.prepare (48000, 256);
    // The pending latency is dropped, while the automatic source decision and its pending switch
    // survive the new prepare.
    EXPECT_EQ (h.processor.pendingLatency.load(), -1);
    EXPECT_TRUE (h.processor.userChoseSource.load());
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), 2);
    EXPECT_EQ (h.processor.pendingKeyPreset.load(), -1);
}

TEST (ProcessorTimer, HandsOverAnAutomaticSourceWithAGestureOnlyWhenItDiffers)
{
    ProcessorHarness h;
    HostListener listener;
    h.processor.addListener (&listener);

    // The default mode is 0, so this switch is consumed without touching the parameter or
    // notifying the host.
    h.processor.pendingSourceSwitch = 0; // equals the current index
    h.tickTimer();
    EXPECT_EQ (h.processor.pendingSourceSwitch.load(), -1);
    EXPECT_EQ (listener.gesturesBegun, 0);
    EXPECT_EQ (listener.valueChanges, 0);

    // A differing source is applied as a full gesture: begin, one value change, end.
    h.processor.pendingSourceSwitch = 2;
    h.tickTimer();
    EXPECT_EQ (h.get ("mode"), 2.0f);
    EXPECT_EQ (listener.gesturesBegun, 1);
    EXPECT_EQ (listener.gesturesEnded, 1);
    EXPECT_EQ (listener.valueChanges, 1);
    h.processor.removeListener (&listener);
}

TEST (ProcessorTimer, ReportsOnlyALatencyThatDiffers)
{
    ProcessorHarness h;
    h.prepare (44100, 512);
    HostListener listener;
    h.processor.addListener (&listener);

    // 3528 is the voice latency at 44.1 kHz, already reported by prepare, so the timer consumes it
    // silently.
    h.processor.pendingLatency = 3528; // what the host already knows
    h.tickTimer();
    EXPECT_EQ (h.processor.pendingLatency.load(), -1);
    EXPECT_EQ (listener.latencyChanges, 0);

    h.processor.pendingLatency = 0;
    h.tickTimer();
    EXPECT_EQ (h.processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 1);
    h.processor.removeListener (&listener);
}

// The window reads the rate and the largest block of the last preparation from another thread;
// a rate of 0 is prepared, and published, as 44.1 kHz.
TEST (Preparation, PublishesItsRateAndLargestBlockForTheWindow)
{
    ProcessorHarness h;
    EXPECT_EQ (h.processor.preparedSampleRate.load(), 0.0);
    EXPECT_EQ (h.processor.preparedMaximumBlock.load(), 0);
    const struct { double rate; int block; double publishedRate; int publishedBlock; } cases[] = {
        { 48000, 256, 48000, 256 }, { 192000, 4096, 192000, 4096 }, { 0, 0, 44100, 1 },
    };
    for (const auto& c : cases)
    {
        h.prepare (c.rate, c.block);
        EXPECT_EQ (h.processor.preparedSampleRate.load(), c.publishedRate) << c.rate;
        EXPECT_EQ (h.processor.preparedMaximumBlock.load(), c.publishedBlock) << c.rate;
    }
}

TEST (Preparation, ReleaseResourcesKeepsThePreparation)
{
    ProcessorHarness h;
    h.prepare (48000, 64);
    h.processor.releaseResources();
    auto buffer = h.makeBuffer (64);
    buffer.setSample (0, 10, 0.5f);
    h.process (buffer);
    EXPECT_EQ (ProcessorProbe { h.processor }.preparedBlockSize(), 64);
    // Processing after releaseResources still uses the 64-sample preparation and updates the input
    // meter.
    EXPECT_EQ (h.processor.inputPeak.load(), 0.25f); // stereo mix of 0.5 and 0
}
