#pragma once

#include <string>
#include <vector>

// Speech made at test time by espeak-ng, and the mono WAVs the end-to-end tests read and write.

/** The program's full path if it is on PATH, else empty. */
std::string findOnPath (const std::string& program);

/** Channel 0 of a WAV (a failed expectation and a short silence if it cannot be read). */
std::vector<float> readMono (const std::string& path);

/** Writes `samples` as a 32-bit float WAV with `channels` copies of them. */
void writeMono (const std::string& path, const std::vector<float>& samples, int sampleRate, int channels = 1);

/** Text spoken by espeak-ng (which writes 22050 Hz), resampled to `sampleRate` and stored as
    `name`.wav in the work directory; returns the path. Tests run in parallel processes, so
    each writes its own files and renames the result into place whole. */
std::string speak (const std::string& name, const std::string& text, std::vector<std::string> options = {},
                   int sampleRate = 44100);
