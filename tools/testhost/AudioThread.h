#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

/**
    The audio thread of a playing DAW: blocks processed back to back at the pace of the
    sample rate, under the plug-in's callback lock, while the message thread runs the
    plug-in's window. It plays a file once and then silence, or, with no file, a sung-like
    220 Hz tone, into the main input; once asked, a MIDI note also starts every eight blocks.
*/
class AudioThread
{
public:
    /** `file` may be null; when given, the caller keeps it alive until the thread stops. */
    AudioThread (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize,
                 const juce::AudioBuffer<float>* file = nullptr);
    ~AudioThread();

    void stop();

    int blocks() const { return processed.load(); }
    bool allFinite() const { return finite.load(); }

    /** From the next block on, middle C for four blocks in every eight. */
    void playNotes() { notes = true; }

    /** Audio processed so far, from the first block on. */
    double seconds() const { return static_cast<double> (position.load()) / sampleRate; }

private:
    void run();
    void fillSource (juce::AudioBuffer<float>& source, int numSamples);

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    const juce::AudioBuffer<float>* file;
    double tonePhase = 0.0;
    std::atomic<bool> running { true }, finite { true }, notes { false };
    std::atomic<int> processed { 0 };
    std::atomic<juce::int64> position { 0 };
    std::thread worker;
};
