// Host bypass. Hosts keep compensating the latency the plug-in reports while it is bypassed,
// so the bypassed signal is delayed by exactly that latency, as the processed one is: a
// bypassed track stays in time with the others and does not jump when bypass is toggled.
// Every block feeds the delay lines, so engaging bypass continues with the input of one
// latency earlier.
#include "engine/processor/MurmelioProcessor.h"

#include "engine/dsp/RingCopy.h"

#include <algorithm>

namespace murmelio
{

void MurmelioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    delayMainInputs (buffer, true);

    // As the framework's own bypass: output channels beyond the main input's are silent.
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = getMainBusNumInputChannels(); ch < outputs; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // The window is told what the road would tell it for silent output, so the mouth closes
    // by its own laws instead of freezing on the last sound. No peak is raised: the lights
    // fall by themselves.
    voiceActive.store (false, std::memory_order_relaxed);
    writeSampleFifo (nullptr, buffer.getNumSamples());
}

void MurmelioProcessor::delayMainInputs (juce::AudioBuffer<float>& buffer, bool replaceWithDelayed) noexcept
{
    const int length = bypassLines.getNumSamples();
    if (length == 0)
        return; // unprepared: the latency is 0 and the input passes as it is

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min ({ getMainBusNumInputChannels(), buffer.getNumChannels(), bypassLines.getNumChannels() });
    const int delay = juce::jlimit (0, length - 1, reportedLatency.load (std::memory_order_relaxed));

    for (int ch = 0; ch < channels; ++ch)
        delayThrough (bypassLines.getWritePointer (ch), length, bypassWritePosition, delay, buffer.getReadPointer (ch),
                      replaceWithDelayed ? buffer.getWritePointer (ch) : nullptr, numSamples);
    bypassWritePosition = static_cast<int> ((static_cast<juce::int64> (bypassWritePosition) + numSamples) % length);
}

int MurmelioProcessor::delayThrough (float* line, int length, int write, int delay, const float* in, float* out, int n) noexcept
{
    // In runs that write before they read; a run of at most length − delay samples never
    // overwrites a sample it has still to read.
    const int run = out != nullptr ? length - delay : length;
    for (int done = 0; done < n;)
    {
        const int count = std::min (run, n - done);
        const int read = write >= delay ? write - delay : write - delay + length;
        write = writeToRing (line, length, write, in + done, count);
        if (out != nullptr)
            readFromRing (line, length, read, out + done, count);
        done += count;
    }
    return write;
}

void MurmelioProcessor::reportLatency (int samples)
{
    reportedLatency.store (samples, std::memory_order_relaxed);
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

} // namespace murmelio
