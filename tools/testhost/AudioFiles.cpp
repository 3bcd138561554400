/*
 * Resolves command-line paths against the working directory, opens WAV readers with one HostError
 * per way that can fail, checks a reader's rate against the rate prepared at, and copies a block
 * of a file's channels onto one bus of a buffer.
 */
#include "AudioFiles.h"
#include "CommandLine.h"

#include <algorithm>
#include <cmath>

juce::File absoluteFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

std::unique_ptr<juce::AudioFormatReader> openWav (const std::string& path, const char* what)
{
    const auto file = absoluteFile (path);

    // Checked first, since existsAsFile is also false for a directory, which would otherwise be
    // reported as not found.
    if (file.isDirectory())
        throw HostError (std::string (what) + " is a directory: " + path);
    if (! file.existsAsFile())
        throw HostError (std::string (what) + " not found: " + path);

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        throw HostError (std::string ("cannot read ") + what + ": " + path);

    // The reader takes ownership of the released stream and deletes it if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        throw HostError (std::string (what) + " is not a WAV file: " + path);

    return reader;
}

void checkFileRate (const juce::AudioFormatReader& reader, double rate, bool ignore, const std::string& path)
{
    // Half a hertz of tolerance: 44100 against 48000 throws, 44100 against 44100.0 passes.
    if (! ignore && std::abs (reader.sampleRate - rate) > 0.5)
        throw HostError (path + " is at " + juce::String (reader.sampleRate).toStdString() + " Hz, not "
                         + juce::String (rate).toStdString() + " Hz (nothing is resampled; use --ignore-file-rate to take its samples as they are)");
}

void mapChannels (const juce::AudioBuffer<float>& file, juce::AudioBuffer<float>& target,
                  int firstChannel, int busChannels, int numSamples)
{
    const int fileChannels = file.getNumChannels();

    for (int c = 0; c < busChannels; ++c)
    {
        auto* out = target.getWritePointer (firstChannel + c);

        // Reuses the last file channel: a stereo file on a 4-channel bus gives L, R, R, R.
        if (fileChannels == 1 || busChannels >= fileChannels)
        {
            juce::FloatVectorOperations::copy (out, file.getReadPointer (std::min (c, fileChannels - 1)), numSamples);
        }
        else if (busChannels == 1)
        {
            // A mono bus averages every file channel: stereo gives 0.5·L + 0.5·R.
            juce::FloatVectorOperations::clear (out, numSamples);
            for (int f = 0; f < fileChannels; ++f)
                juce::FloatVectorOperations::addWithMultiply (out, file.getReadPointer (f), 1.0f / static_cast<float> (fileChannels), numSamples);
        }
        else
        {
            // A narrower bus of two or more channels takes only the first busChannels file
            // channels.
            juce::FloatVectorOperations::copy (out, file.getReadPointer (c), numSamples);
        }
    }
}
