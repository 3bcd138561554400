#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

// Files the commands read, and how a file's channels meet the plug-in's buses.

/** A path as given on the command line, relative to the working directory. */
juce::File absoluteFile (const std::string& path);

/** A WAV reader for `path`; throws HostError naming `what` ("input file") if it cannot be read. */
std::unique_ptr<juce::AudioFormatReader> openWav (const std::string& path, const char* what);

/** Throws HostError if the file's rate is not `rate`, unless `ignore` (its samples are then taken as they are). */
void checkFileRate (const juce::AudioFormatReader& reader, double rate, bool ignore, const std::string& path);

/** Copies one block of a file's channels onto a bus: mono is spread, extra channels are averaged down. */
void mapChannels (const juce::AudioBuffer<float>& file, juce::AudioBuffer<float>& target,
                  int firstChannel, int busChannels, int numSamples);
