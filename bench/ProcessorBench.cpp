#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace murmelio;

// The whole block road (MurmelioProcessor::processBlock) as a host drives it. The counter
// "x realtime" is seconds of audio processed per second of one core.
namespace
{
constexpr int sourceVoice = 0;
constexpr int sourceMidi = 1;
constexpr int sourceSidechain = 2;

// Shared by every processor benchmark: a processor prepared for a source, rate and block
// size, fed with two seconds of synthetic voice on the stereo main input (looped) and, for
// SIDECHAIN, a sawtooth on a stereo sidechain. `midi` is handed to every block, so a case
// can put its notes there before calling processNextBlock.
class ProcessorBenchFixture
{
public:
    ProcessorBenchFixture (int source, double sampleRate, int blockSize, int program = 1)
        : rate (sampleRate), block (blockSize),
          harness (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(),
                   source == sourceSidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled())
    {
        harness.set ("mode", static_cast<float> (source));
        harness.set ("program", static_cast<float> (program));
        harness.prepare (sampleRate, blockSize);

        SyntheticVoice v;
        v.f0 = 160.0;
        v.sampleRate = sampleRate;
        v.numSamples = static_cast<int> (2.0 * sampleRate);
        v.vibratoRateHz = 5.0;
        v.vibratoDepthCents = 40.0;
        v.jitter = 0.003;
        v.noiseLevel = 0.05;
        voice = makeVoice (v);
        if (source == sourceSidechain)
            sidechain = makeSawtooth (110.0, sampleRate, v.numSamples, 0.3f);

        buffer = harness.makeBuffer (blockSize);
        mainChannels = harness.processor.getMainBusNumInputChannels();
        sidechainOffset = harness.processor.getChannelIndexInProcessBlockBuffer (true, 1, 0);
        sidechainChannels = harness.processor.getChannelCountOfBus (true, 1);
    }

    /** Renders about `seconds` of audio untimed, so that detectors and envelopes have settled. */
    void warmUp (double seconds)
    {
        const int blocks = std::max (1, static_cast<int> (seconds * rate / block));
        for (int i = 0; i < blocks; ++i)
            processNextBlock();
        midi.clear();
    }

    void processNextBlock()
    {
        const int length = static_cast<int> (voice.size());
        if (offset + block > length)
            offset = 0;
        for (int ch = 0; ch < mainChannels; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + offset, block);
        if (! sidechain.empty())
            for (int ch = 0; ch < sidechainChannels; ++ch)
                buffer.copyFrom (sidechainOffset + ch, 0, sidechain.data() + offset, block);
        harness.process (buffer, midi);
        offset += block;
    }

    /** Times processNextBlock and reports the multiple of real time. */
    void run (benchmark::State& state)
    {
        warmUp (0.5);
        int64_t samples = 0;
        for (auto _ : state)
        {
            processNextBlock();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            samples += block;
        }
        state.counters["x realtime"] = benchmark::Counter (static_cast<double> (samples) / rate, benchmark::Counter::kIsRate);
    }

    /** Ten (or `voices`) notes within an octave and a half, started by the next block and held. */
    void holdNotes (int voices)
    {
        harness.playHead.playing = true;
        for (int v = 0; v < voices; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, 55 + 2 * v, (juce::uint8) 100), 0);
    }

    const double rate;
    const int block;
    ProcessorHarness harness;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> voice;
    std::vector<float> sidechain;
    int offset = 0;
    int mainChannels = 0;
    int sidechainOffset = 0;
    int sidechainChannels = 0;
};

// Args: source (0 VOICE, 2 SIDECHAIN), program (0 PURE … 4 ROBO), rate, block.
void ProcessorRoad (benchmark::State& state)
{
    auto fixture = std::make_unique<ProcessorBenchFixture> (static_cast<int> (state.range (0)),
                                                            static_cast<double> (state.range (2)),
                                                            static_cast<int> (state.range (3)),
                                                            static_cast<int> (state.range (1)));
    fixture->run (state);
}

constexpr int rates[] { 44100, 48000, 96000, 192000 };
constexpr int blocks[] { 32, 128, 512, 2048 };

// The quick set: TALK at every rate in blocks of 512, and every program at 48 kHz.
void quickSet (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "source", "program", "rate", "block" });
    for (int source : { sourceVoice, sourceSidechain })
    {
        for (int rate : rates)
            b->Args ({ source, 1, rate, 512 });
        for (int program : { 0, 2, 3, 4 })
            b->Args ({ source, program, 48000, 512 });
    }
}

// The whole matrix, run only when a filter names it, e.g. --benchmark_filter='ProcessorMatrix/source:0/program:1/rate:96000'.
void fullMatrix (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "source", "program", "rate", "block" });
    for (int source : { sourceVoice, sourceSidechain })
        for (int program = 0; program < 5; ++program)
            for (int rate : rates)
                for (int block : blocks)
                    b->Args ({ source, program, rate, block });
}
// The MIDI source with held notes (TALK, blocks of 512). Args: sounding voices, rate.
void ProcessorMidi (benchmark::State& state)
{
    auto fixture = std::make_unique<ProcessorBenchFixture> (sourceMidi, static_cast<double> (state.range (1)), 512);
    fixture->holdNotes (static_cast<int> (state.range (0)));
    fixture->run (state);
}

void midiSet (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "voices", "rate" });
    for (int voices : { 1, 10 })
        for (int rate : { 48000, 96000 })
            b->Args ({ voices, rate });
}

// The slowest block of 32 samples, where the once-per-hop analyses land. Each of five runs plays
// two seconds (after half a second untimed) and keeps its slowest block; the fastest of those
// five is reported, in microseconds ("worst us") and as a share of the block's real-time length
// ("% budget"), which leaves out the odd block that the operating system interrupted.
// Args: source (0 VOICE, 1 MIDI with ten held notes, 2 SIDECHAIN), program, rate.
void ProcessorWorstBlock (benchmark::State& state)
{
    constexpr int blockSize = 32;
    constexpr int runs = 5;
    const int source = static_cast<int> (state.range (0));
    const double rate = static_cast<double> (state.range (2));
    auto fixture = std::make_unique<ProcessorBenchFixture> (source, rate, blockSize, static_cast<int> (state.range (1)));
    if (source == sourceMidi)
        fixture->holdNotes (10);
    fixture->warmUp (0.5);

    // A run is the two seconds of voice the fixture loops, so block i of every run meets the
    // same voice at the same point of the analyses' hops: the fastest of the five times of
    // each block leaves out most of what other work on the machine adds, and the slowest of
    // those ("steady") is the figure that moves least with the load.
    const int blocksPerRun = static_cast<int> (2.0 * rate / blockSize);
    std::vector<double> fastestOfBlock (static_cast<size_t> (blocksPerRun), 1.0e9);
    double best = 1.0e9;
    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            double slowest = 0.0;
            for (int i = 0; i < blocksPerRun; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                fixture->processNextBlock();
                const auto end = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize (fixture->buffer.getReadPointer (0));
                const double us = std::chrono::duration<double, std::micro> (end - start).count();
                slowest = std::max (slowest, us);
                auto& fastest = fastestOfBlock[static_cast<size_t> (i)];
                fastest = std::min (fastest, us);
            }
            best = std::min (best, slowest);
        }
    }
    const double budget = 1.0e6 * blockSize / rate;
    const double steady = *std::max_element (fastestOfBlock.begin(), fastestOfBlock.end());
    state.counters["worst us"] = best;
    state.counters["% budget"] = 100.0 * best / budget;
    state.counters["steady worst us"] = steady;
    state.counters["steady % budget"] = 100.0 * steady / budget;
}

void worstBlockSet (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "source", "program", "rate" });
    for (int program = 0; program < 5; ++program)
        b->Args ({ sourceVoice, program, 48000 });
    for (int rate : { 44100, 96000, 192000 })
        b->Args ({ sourceVoice, 1, rate });
    b->Args ({ sourceSidechain, 1, 48000 });
    b->Args ({ sourceMidi, 1, 48000 });
}

// The heap one instance holds once prepared: the bytes allocated on this thread by constructing
// a processor and preparing it, less those released again. A first instance is made and
// dropped beforehand, so the framework's one-off allocations are not counted. Args: rate, block.
void ProcessorHeap (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    {
        ProcessorHarness first;
        first.prepare (rate, blockSize);
    }
    long long bytes = 0;
    for (auto _ : state)
    {
        AllocationCounter counter;
        auto harness = std::make_unique<ProcessorHarness>();
        harness->prepare (rate, blockSize);
        bytes = counter.heapBytes();
        benchmark::DoNotOptimize (harness.get());
    }
    state.counters["heap KiB"] = static_cast<double> (bytes) / 1024.0;
}
} // namespace

BENCHMARK (ProcessorRoad)->Apply (quickSet)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorWorstBlock)->Apply (worstBlockSet)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessorHeap)->Args ({ 48000, 512 })->Args ({ 192000, 4096 })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessorMidi)->Apply (midiSet)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorRoad)->Name ("ProcessorMatrix")->Apply (fullMatrix)->Unit (benchmark::kMicrosecond);
