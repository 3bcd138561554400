/*
 * Renders an input WAV offline through the hosted plug-in on the message thread and writes the
 * result as a WAV. runRender checks every file first, then loads and configures the plug-in and
 * walks the input in blocks. Each block applies due parameter changes and ends at the next one,
 * maps input and sidechain into the plug-in's buffer, and places MIDI file events by sample. A
 * RenderPlayHead reports a fixed 120 bpm transport, Progress reports to stderr by tenths, and a
 * summary with latency and the non-finite sample count goes to stdout.
 */
#include "AudioFiles.h"
#include "Commands.h"
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
// A MIDI message with its time converted from seconds to a sample index at the render rate.
struct TimedMidiEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Reads every track, drops meta events and converts times to samples; e.g. an event at 0.5 s at
// 48000 Hz lands on sample 24000. Because tracks are appended one after another, the stable sort
// keeps events on the same sample in track order and then in file order.
std::vector<TimedMidiEvent> readMidiFile (const std::string& path, double sampleRate)
{
    const auto file = absoluteFile (path);

    if (file.isDirectory())
        throw HostError ("MIDI file is a directory: " + path);
    if (! file.existsAsFile())
        throw HostError ("MIDI file not found: " + path);

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        throw HostError ("cannot read MIDI file: " + path);

    juce::MidiFile midi;
    if (! midi.readFrom (stream))
        throw HostError ("not a standard MIDI file: " + path);

    // Timestamps are in ticks until this call; afterwards they are seconds, following the file's
    // tempo events.
    midi.convertTimestampTicksToSeconds();

    std::vector<TimedMidiEvent> events;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack (track))
            if (! holder->message.isMetaEvent())
                events.push_back ({ static_cast<juce::int64> (std::llround (holder->message.getTimeStamp() * sampleRate)),
                                    holder->message });

    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.sample < b.sample; });
    return events;
}

/** A transport that plays from sample 0 at 120 bpm in 4/4, optionally stopping at a given sample. */
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    // A stopAt below 0 means the transport never stops.
    RenderPlayHead (double rate, juce::int64 stopAt) : sampleRate (rate), stopSample (stopAt) {}

    void setBlockStart (juce::int64 sample) noexcept { blockStart = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // From the stop sample on, the transport reports not playing and a position frozen there;
        // e.g. with stopSample 96000, a block starting at 100000 reports 96000.
        const bool playing = stopSample < 0 || blockStart < stopSample;
        const auto position = playing ? blockStart : stopSample;   // a stopped transport stays where it stopped
        const double seconds = static_cast<double> (position) / sampleRate;

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsRecording (false);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        // PPQ counts beats from sample 0: at 120 bpm, 3 s is 6 quarter notes, and the last bar
        // start is floor(6 / 4) * 4 = 4.
        info.setPpqPosition (seconds * bpm / 60.0);
        info.setPpqPositionOfLastBarStart (std::floor (seconds * bpm / 60.0 / 4.0) * 4.0);
        info.setIsLooping (false);
        return info;
    }

private:
    static constexpr double bpm = 120.0;
    double sampleRate;
    juce::int64 stopSample;
    juce::int64 blockStart = 0;
};

class Progress
{
public:
    // Carriage returns rewrite a single line only when stderr is a terminal; otherwise each report
    // ends its own line.
    Progress (bool enabled, juce::int64 totalSamples, double rate)
        : active (enabled), total (totalSamples), sampleRate (rate), onTerminal (isatty (STDERR_FILENO) != 0) {}

    void update (juce::int64 done)
    {
        if (! active || total <= 0)
            return;

        // A line prints only when the tenth changes, so there are at most eleven reports, from 0%
        // to 100%; e.g. 45% and 49% share decile 4, and only the first of them prints.
        const int percent = static_cast<int> (100 * done / total);
        if (percent / 10 == lastDecile)
            return;

        lastDecile = percent / 10;
        std::fprintf (stderr, "%srendering: %3d%% (%.1f of %.1f s)%s", onTerminal ? "\r" : "", percent,
                      static_cast<double> (done) / sampleRate, static_cast<double> (total) / sampleRate,
                      onTerminal && done < total ? "" : "\n");
        std::fflush (stderr);
    }

private:
    bool active;
    juce::int64 total;
    double sampleRate;
    bool onTerminal;
    int lastDecile = -1;
};
} // namespace

int runRender (const HostOptions& options)
{
    // Every file is checked before the plug-in loads, so mistakes fail fast.
    auto input = openWav (options.inputFile, "input file");
    std::unique_ptr<juce::AudioFormatReader> sidechain;
    if (! options.sidechainFile.empty())
        sidechain = openWav (options.sidechainFile, "sidechain file");

    // An explicit sample rate wins over the input file's own rate, and each file is then checked
    // against the rate chosen.
    const double sampleRate = options.sampleRate.value_or (input->sampleRate);
    checkFileRate (*input, sampleRate, options.ignoreFileRate, options.inputFile);
    if (sidechain != nullptr)
        checkFileRate (*sidechain, sampleRate, options.ignoreFileRate, options.sidechainFile);

    std::vector<TimedMidiEvent> midiEvents;
    if (! options.midiFile.empty())
        midiEvents = readMidiFile (options.midiFile, sampleRate);

    // A sidechain file with no layout given defaults to stereo, and a sidechain file combined with
    // a disabled layout is rejected before the plug-in loads.
    std::string sidechainLayout = options.sidechainLayout;
    if (sidechain != nullptr && sidechainLayout.empty())
        sidechainLayout = "stereo";
    if (sidechain != nullptr && channelSetFromName (sidechainLayout).isDisabled())
        throw HostError ("--sidechain-in needs an enabled sidechain (--sidechain mono or stereo)");

    const auto outputFile = absoluteFile (options.outputFile);
    if (outputFile.isDirectory())
        throw HostError ("output is a directory: " + options.outputFile);

    HostedPlugin hosted (options.bundle, sampleRate, options.blockSize);
    auto& plugin = hosted.instance();

    // The layout is applied before state and parameters are set, and the channel counts below are
    // read only after it has taken effect.
    hosted.applyLayout (options.inputLayout, options.outputLayout, sidechainLayout);

    if (! options.loadStateFile.empty())
        hosted.loadState (options.loadStateFile);

    for (const auto& [key, value] : options.parameterSettings)
        hosted.setParameter (key, value);
    for (const auto& timed : options.timedSettings)
        hosted.findParameter (timed.key);   // an unknown name fails now, not halfway through

    // Counts come from the buses the plug-in accepted; the sidechain is input bus 1, and the
    // buffer index of its first channel is where the sidechain file's channels go.
    const int mainInputChannels = plugin.getBusCount (true) > 0 ? plugin.getChannelCountOfBus (true, 0) : 0;
    const int sidechainChannels = plugin.getBusCount (true) > 1 ? plugin.getChannelCountOfBus (true, 1) : 0;
    const int sidechainFirst = sidechainChannels > 0 ? plugin.getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    const int outputChannels = plugin.getBusCount (false) > 0 ? plugin.getChannelCountOfBus (false, 0) : 0;
    if (outputChannels == 0)
        throw HostError ("the plug-in has no enabled main output");

    // FileOutputStream appends to an existing file, so any old output is deleted first.
    outputFile.deleteFile();
    auto outputStream = std::make_unique<juce::FileOutputStream> (outputFile);
    if (! outputStream->openedOk())
        throw HostError ("cannot write output file: " + options.outputFile);

    // If createWriterFor fails, outputStream still owns the stream, so it is freed when the error
    // is thrown.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (outputStream.get(), sampleRate, static_cast<unsigned int> (outputChannels), 32, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot write output file: " + options.outputFile);
    outputStream.release();   // the writer owns it now

    hosted.prepare (sampleRate, options.blockSize);
    pumpMessages (50);   // a DAW's message thread runs between preparing and playing

    // A stop time in seconds becomes a sample index; with none given, -1 keeps the transport
    // playing throughout.
    const juce::int64 stopSample = options.stopSeconds ? static_cast<juce::int64> (std::llround (*options.stopSeconds * sampleRate)) : -1;
    RenderPlayHead playHead (sampleRate, stopSample);
    plugin.setPlayHead (&playHead);

    // The render runs past the input by the tail length; e.g. 10 s of input at 48000 Hz with a 2 s
    // tail gives 480000 + 96000 = 576000 samples.
    const auto totalSamples = input->lengthInSamples + static_cast<juce::int64> (std::llround (options.tailSeconds * sampleRate));
    const int maxBlock = options.blockSize;
    // processBlock works in place, so the shared buffer must be as wide as whichever side has more
    // channels.
    const int bufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    juce::AudioBuffer<float> buffer (bufferChannels, maxBlock);
    juce::AudioBuffer<float> inputBlock (static_cast<int> (input->numChannels), maxBlock);
    // Without a sidechain file a one-channel block is still made, but nothing is ever read into
    // it.
    juce::AudioBuffer<float> sidechainBlock (sidechain != nullptr ? static_cast<int> (sidechain->numChannels) : 1, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (static_cast<juce::int64> (options.seed));
    // Progress shows when asked for, or by itself for renders longer than 30 s, and never when
    // quiet is set.
    Progress progress (! options.quiet && (options.showProgress || totalSamples > static_cast<juce::int64> (30.0 * sampleRate)),
                       totalSamples, sampleRate);

    size_t nextMidiEvent = 0;
    size_t nextTimedSetting = 0;
    const auto timedSample = [&] (size_t index) {
        return static_cast<juce::int64> (std::llround (options.timedSettings[index].seconds * sampleRate));
    };
    juce::int64 nonFiniteSamples = 0;
    juce::int64 samplesSincePump = 0;

    for (juce::int64 position = 0; position < totalSamples;)
    {
        // Automation: the changes due by now reach the plug-in with this block, and a block
        // ends where the next change is due.
        for (; nextTimedSetting < options.timedSettings.size() && timedSample (nextTimedSetting) <= position; ++nextTimedSetting)
            hosted.setParameter (options.timedSettings[nextTimedSetting].key, options.timedSettings[nextTimedSetting].value);

        // Random sizes run from 1 to the block size inclusive, because nextInt(maxBlock) gives 0
        // to maxBlock - 1; the seed makes the sequence repeat between runs.
        const int wanted = options.randomBlocks ? 1 + random.nextInt (maxBlock) : maxBlock;
        juce::int64 blockEnd = std::min<juce::int64> (position + wanted, totalSamples);
        // A block ends at the next automation time so the following pass applies it on its exact
        // sample; e.g. a change due at 1000 with position 512 and block size 512 cuts this block
        // to 488. Changes already due were just applied, so the cut never produces an empty block.
        if (nextTimedSetting < options.timedSettings.size())
            blockEnd = std::min (blockEnd, timedSample (nextTimedSetting));
        const int numSamples = static_cast<int> (blockEnd - position);
        // The block wraps the shared buffer's memory with this block's length, so no block
        // allocates.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), bufferChannels, numSamples);
        block.clear();

        // The reader zero-fills past the end of the file, which makes the tail.
        input->read (&inputBlock, 0, numSamples, position, true, true);
        mapChannels (inputBlock, block, 0, mainInputChannels, numSamples);

        if (sidechain != nullptr && sidechainChannels > 0)
        {
            sidechain->read (&sidechainBlock, 0, numSamples, position, true, true);
            mapChannels (sidechainBlock, block, sidechainFirst, sidechainChannels, numSamples);
        }

        midi.clear();
        // Every event due before this block's end goes with it, at an offset from the block start
        // that never drops below 0.
        while (nextMidiEvent < midiEvents.size() && midiEvents[nextMidiEvent].sample < position + numSamples)
        {
            const auto& event = midiEvents[nextMidiEvent++];
            const auto offset = options.midiInEmptyBlocks ? 0 : std::max<juce::int64> (0, event.sample - position);
            midi.addEvent (event.message, static_cast<int> (offset));
        }

        playHead.setBlockStart (position);
        // In this mode the block's MIDI goes first in a zero-length processBlock call with every
        // event at offset 0, and the audio call then gets no MIDI.
        if (options.midiInEmptyBlocks)
        {
            juce::AudioBuffer<float> empty (buffer.getArrayOfWritePointers(), bufferChannels, 0);
            plugin.processBlock (empty, midi);
            midi.clear();
        }
        plugin.processBlock (block, midi);

        // Only the main output's channels are checked for NaN or infinity, and their total is
        // reported in the summary.
        for (int c = 0; c < outputChannels; ++c)
        {
            const auto* samples = block.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
                nonFiniteSamples += std::isfinite (samples[i]) ? 0 : 1;
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
            throw HostError ("cannot write output file: " + options.outputFile);

        position += numSamples;
        progress.update (position);

        // Let the plug-in's message-thread timers run now and then, as they would in a DAW.
        samplesSincePump += numSamples;
        // The pump interval is measured in rendered audio, not wall time: at 48000 Hz the loop
        // pumps every 4800 samples.
        if (samplesSincePump >= static_cast<juce::int64> (0.1 * sampleRate))
        {
            samplesSincePump = 0;
            pumpMessages (1);
        }
    }

    // Rendering runs faster than real time and starves the message thread, so give the
    // plug-in's timers a few ticks to hand over what the last blocks decided (an automatic
    // source choice, a new latency) before the final values are read.
    pumpMessages (250);

    // Latency is read after the final pump, so a change made by the plug-in's timers is counted.
    // The play head is detached before release because it is a local object of this function.
    const int latency = hosted.currentLatency();
    plugin.setPlayHead (nullptr);
    hosted.release();
    // Destroying the writer finishes the WAV file and closes the stream it owns.
    writer.reset();

    // State is saved after release, so it holds the plug-in's settings as they stood at the end of
    // the render.
    if (! options.saveStateFile.empty())
        hosted.saveState (options.saveStateFile);

    if (! options.quiet)
    {
        std::printf ("output:             %s\n", outputFile.getFullPathName().toRawUTF8());
        std::printf ("sample-rate:        %s\n", juce::String (sampleRate).toRawUTF8());
        std::printf ("channels:           %d\n", outputChannels);
        std::printf ("samples:            %lld\n", static_cast<long long> (totalSamples));
        std::printf ("latency:            %d samples\n", latency);
        std::printf ("midi-events:        %d\n", static_cast<int> (midiEvents.size()));
        std::printf ("non-finite-samples: %lld\n", static_cast<long long> (nonFiniteSamples));

        printFinalParameters (plugin);   // as the host reads them after the render
    }

    return 0;
}
