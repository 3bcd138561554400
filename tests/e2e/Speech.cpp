/*
 * Finds espeak-ng on PATH, runs it into a temporary WAV, resamples channel 0 to the requested rate
 * and renames the result into the work directory, while readMono and writeMono move single
 * channels through the WAV helpers. Failures become failed expectations rather than exceptions, so
 * every caller still gets a path or samples back.
 */
#include "tests/e2e/Speech.h"

#include "tests/e2e/EndToEndSupport.h"
#include "tests/support/Analysis.h"
#include "tests/support/HostRunner.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

std::string findOnPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // Running while start <= size also tries the empty entry after a trailing colon, which gives
    // the bare program name, checked against the working directory.
    for (size_t start = 0; start <= dirs.size();)
    {
        const size_t end = std::min (dirs.find (':', start), dirs.size());
        const auto candidate = std::filesystem::path (dirs.substr (start, end - start)) / program;
        if (std::filesystem::exists (candidate))
            return candidate.string();
        start = end + 1;
    }
    return {};
}

std::vector<float> readMono (const std::string& path)
{
    WavData wav;
    std::string error;
    EXPECT_TRUE (readWav (path, wav, &error)) << path << ": " << error;
    // If reading fails, 1024 zero samples come back so callers can go on measuring.
    return wav.numChannels() > 0 ? wav.channels[0] : std::vector<float> (1024, 0.0f);
}

void writeMono (const std::string& path, const std::vector<float>& samples, int sampleRate, int channels)
{
    WavData wav;
    wav.sampleRate = sampleRate;
    wav.channels.assign (static_cast<size_t> (channels), samples);
    ASSERT_TRUE (writeWav (path, wav, WavFormat::float32)) << path;
}

std::string speak (const std::string& name, const std::string& text, std::vector<std::string> options, int sampleRate)
{
    const auto path = workPath (name + ".wav");
    // The process id keeps parallel test processes from sharing temporary files.
    const auto own = "-" + std::to_string (::getpid());
    const auto raw = workPath (name + own + "-espeak.wav");
    const auto resampled = workPath (name + own + ".wav");
    const auto espeak = findOnPath ("espeak-ng");
    EXPECT_FALSE (espeak.empty()) << "espeak-ng is not installed (tools/install-deps.sh installs it)";
    if (espeak.empty())
        return path;

    options.insert (options.end(), { "-w", raw, text });
    const auto run = runProgram (espeak, options);
    EXPECT_EQ (run.exitCode, 0) << describe (run);

    WavData wav;
    std::string error;
    EXPECT_TRUE (readWav (raw, wav, &error)) << error;
    std::filesystem::remove (raw);
    // With nothing read, the returned path may name a file that is missing or left from an earlier
    // run.
    if (wav.numChannels() == 0)
        return path;
    writeMono (resampled, resample (wav.channels[0], wav.sampleRate, sampleRate), sampleRate);
    std::filesystem::rename (resampled, path);
    return path;
}
