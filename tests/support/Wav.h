#pragma once

#include <string>
#include <vector>

// A tiny WAV reader and writer for the end-to-end tests: 16-bit PCM and
// 32-bit float, any channel count, samples kept as float in -1..1.

struct WavData
{
    int sampleRate = 48000;
    std::vector<std::vector<float>> channels;   // channels[c][i]

    int numChannels() const { return static_cast<int> (channels.size()); }
    int numFrames() const { return channels.empty() ? 0 : static_cast<int> (channels[0].size()); }
};

enum class WavFormat { pcm16, float32 };

/** Writes the file; returns false if it cannot be written or the channels differ in length. */
bool writeWav (const std::string& path, const WavData& data, WavFormat format);

/** Reads a 16-bit PCM or 32-bit float file (WAVE_FORMAT_EXTENSIBLE included); false with a reason otherwise. */
bool readWav (const std::string& path, WavData& data, std::string* error = nullptr);
