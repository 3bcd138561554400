/*
 * Drives a plug-in from its own thread like a playing host. Each block builds its MIDI, fills a
 * source from the file or a tone, maps it onto the main input, processes under the callback lock,
 * scans every output channel for non-finite samples and then sleeps until the audio so far would
 * have played. The counters and flags are atomics read from other threads; stop clears running and
 * joins.
 */
#include "AudioThread.h"
#include "AudioFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>

AudioThread::AudioThread (juce::AudioPluginInstance& p, double rate, int block, const juce::AudioBuffer<float>* played)
    : plugin (p), sampleRate (rate), blockSize (block), file (played)
{
    // Started in the body, after every member is initialised, because run reads them at once.
    worker = std::thread ([this] { run(); });
}

AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::stop()
{
    running = false;
    // Joins only once, so the destructor's call after an explicit stop does nothing; it waits for
    // the current block and its sleep to finish.
    if (worker.joinable())
        worker.join();
}

void AudioThread::fillSource (juce::AudioBuffer<float>& source, int numSamples)
{
    source.clear();
    if (file != nullptr)
    {
        const auto start = position.load();
        // Past the file's end available is zero, so the cleared source gives silence from then on.
        const auto available = std::clamp<juce::int64> (file->getNumSamples() - start, 0, numSamples);
        for (int c = 0; c < source.getNumChannels(); ++c)
            source.copyFrom (c, 0, *file, c, static_cast<int> (start), static_cast<int> (available));
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        source.setSample (0, i, static_cast<float> (0.3 * std::sin (tonePhase)));
        tonePhase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
    }
}

void AudioThread::run()
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int inputChannels = plugin.getBusCount (true) > 0 ? plugin.getChannelCountOfBus (true, 0) : 0;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    // With no file the source is one channel for the tone, which mapChannels then spreads over the
    // input bus.
    juce::AudioBuffer<float> source (file != nullptr ? file->getNumChannels() : 1, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();

    for (int block = 0; running; ++block)
    {
        midi.clear();
        if (notes && block % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        else if (notes && block % 8 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        fillSource (source, blockSize);
        buffer.clear();
        mapChannels (source, buffer, 0, inputChannels, blockSize);
        {
            const juce::ScopedLock lock (plugin.getCallbackLock());
            plugin.processBlock (buffer, midi);
        }
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    finite = false;
        ++processed;
        // seconds() reads this, so at 48000 Hz with 512-sample blocks the first sleep ends about
        // 10.7 ms after start; a block that runs late gets no sleep.
        position += blockSize;

        // Real time: the next block is due when the audio processed so far has played.
        std::this_thread::sleep_until (start + std::chrono::microseconds (static_cast<long long> (1.0e6 * seconds())));
    }
}
