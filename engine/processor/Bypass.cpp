// Host bypass. Hosts keep compensating the latency the plug-in reports while it is bypassed,
// so the bypassed signal is delayed by exactly that latency, as the processed one is: a
// bypassed track stays in time with the others and does not jump when bypass is toggled.
// Every block feeds the delay lines, so engaging bypass continues with the input of one
// latency earlier.
#include "engine/processor/MurmelioProcessor.h"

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
    {
        float* const line = bypassLines.getWritePointer (ch);
        int write = bypassWritePosition;
        int read = write >= delay ? write - delay : write - delay + length;

        if (replaceWithDelayed)
        {
            float* const samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                // Written before it is read, so that a latency of 0 passes the sample itself.
                line[write] = samples[i];
                samples[i] = line[read];
                write = write + 1 == length ? 0 : write + 1;
                read = read + 1 == length ? 0 : read + 1;
            }
        }
        else
        {
            const float* const samples = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                line[write] = samples[i];
                write = write + 1 == length ? 0 : write + 1;
            }
        }
    }
    bypassWritePosition = static_cast<int> ((static_cast<juce::int64> (bypassWritePosition) + numSamples) % length);
}

void MurmelioProcessor::reportLatency (int samples)
{
    reportedLatency.store (samples, std::memory_order_relaxed);
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

} // namespace murmelio
