/*
 * Wraps a MurmelioProcessor the way a host drives it. The constructor fixes the bus layout and
 * attaches the harness's own play head. `prepare` must run before any processing. `set` and `get`
 * go through the processor's parameter tree, so blocks see the same values a host would send.
 * `render` and `renderBypassed` cut a mono signal into host-sized blocks and collect channel 0 of
 * the output. The destructor detaches the play head first, because `playHead` is declared after
 * `processor` and is destroyed before it.
 */
#pragma once

#include "engine/processor/MurmelioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace murmelio
{

// Drives a processor the way a host does: layout, preparation, parameters, blocks.
class ProcessorHarness
{
public:
    struct PlayHead : juce::AudioPlayHead
    {
        bool playing = false;
        bool hasPosition = true;
        // An empty result stands for a host that reports no position at all; otherwise only the
        // playing flag is filled in.
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }
    };

    explicit ProcessorHarness (juce::AudioChannelSet in = juce::AudioChannelSet::stereo(),
                               juce::AudioChannelSet out = juce::AudioChannelSet::stereo(),
                               juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        // The sidechain bus is added even when disabled, so the sidechain is always input bus 1.
        // `run` relies on that bus index.
        layout.inputBuses.add (sidechain);
        layout.outputBuses.add (out);
        processor.setBusesLayout (layout);
        processor.setPlayHead (&playHead);
    }

    ~ProcessorHarness() { processor.setPlayHead (nullptr); }

    void prepare (double sampleRate, int maxBlock)
    {
        // This is called before prepareToPlay so that the processor's stored sample rate and block
        // size already match while it prepares.
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor.prepareToPlay (sampleRate, maxBlock);
    }

    /** Sets a parameter to a plain value (dB, %, index, 0/1) as a host would. */
    void set (const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        jassert (p != nullptr);
        // Parameters take normalised values, so the plain value is mapped through the parameter's
        // own range first, as a host automating it would.
        p->setValueNotifyingHost (p->getNormalisableRange().convertTo0to1 (plainValue));
    }

    float get (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    /** A host buffer with as many channels as the processor's buses need in total. */
    juce::AudioBuffer<float> makeBuffer (int numSamples) const
    {
        // JUCE shares one buffer between inputs and outputs, so it needs the larger of the two
        // totals. The input total includes the sidechain channels.
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Runs the main input `in` (mono, copied to every input channel) through blocks of `blockSize`, returns channel 0 of the output. */
    std::vector<float> render (const std::vector<float>& in, int blockSize, const std::vector<float>* sidechain = nullptr)
    {
        return run (in, blockSize, sidechain, false);
    }

    /** As render, with the host's bypass engaged: the blocks go through processBlockBypassed. */
    std::vector<float> renderBypassed (const std::vector<float>& in, int blockSize) { return run (in, blockSize, nullptr, true); }

    // Runs the processor's timer work synchronously through its juce::Timer base, so tests need no
    // running message loop.
    void tickTimer() { static_cast<juce::Timer&> (processor).timerCallback(); }

    MurmelioProcessor processor;
    PlayHead playHead;

private:
    std::vector<float> run (const std::vector<float>& in, int blockSize, const std::vector<float>* sidechain, bool bypassed)
    {
        std::vector<float> out (in.size());
        const int mainIns = processor.getMainBusNumInputChannels();
        // The index of the sidechain's first channel in the shared buffer, for example 2 with a
        // stereo main input.
        const int sideOffset = processor.getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const int sideChannels = processor.getChannelCountOfBus (true, 1);
        for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t> (blockSize))
        {
            // The last block may be short: 1000 samples in blocks of 256 give 256, 256, 256 and
            // 232.
            const int n = static_cast<int> (std::min (in.size() - pos, static_cast<size_t> (blockSize)));
            // A fresh cleared buffer per block leaves every channel not filled below silent,
            // including the sidechain when none is given.
            auto buffer = makeBuffer (n);
            for (int ch = 0; ch < mainIns; ++ch)
                buffer.copyFrom (ch, 0, in.data() + pos, n);
            if (sidechain != nullptr)
                for (int ch = 0; ch < sideChannels; ++ch)
                    buffer.copyFrom (sideOffset + ch, 0, sidechain->data() + pos, n);
            juce::MidiBuffer midi;
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                process (buffer, midi);
            // Only output channel 0 is kept, written at the block's position in the result.
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + static_cast<long> (pos));
        }
        return out;
    }
};

} // namespace murmelio
