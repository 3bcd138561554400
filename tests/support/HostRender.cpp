/*
 * Turns one run of the test host into measurements. renderWithHost runs the program, takes the
 * latency from its printed output and reads channel 0 of the WAV file the host wrote. The
 * HostRender methods then measure pitch, level or the level at one frequency over a stretch given
 * in seconds, converting those times to sample offsets at the file's rate.
 */
#include "tests/support/HostRender.h"

#include "tests/support/Analysis.h"
#include "tests/support/Signals.h"
#include "tests/support/Wav.h"

#include <algorithm>
#include <cstdlib>

std::vector<float> HostRender::aligned() const
{
    // The shift is clamped to 0 … out.size(): a negative latency shifts nothing, and a latency
    // past the end yields an empty vector.
    const auto shift = static_cast<long> (std::min<size_t> (static_cast<size_t> (std::max (0, latency)), out.size()));
    return { out.begin() + shift, out.end() };
}

double HostRender::f0 (double from, double to, double minHz, double maxHz) const
{
    // Both the start and the length of the stretch are converted from seconds to samples at the
    // file's rate.
    return estimateF0 (out.data() + samplesAt (from, sampleRate), samplesAt (to - from, sampleRate), sampleRate, minHz, maxHz);
}

double HostRender::levelDb (double from, double to) const
{
    return toDb (rms (out.data() + samplesAt (from, sampleRate), samplesAt (to - from, sampleRate)));
}

double HostRender::levelAtDb (double from, double to, double frequency) const
{
    return toDb (magnitudeAt (out.data() + samplesAt (from, sampleRate), samplesAt (to - from, sampleRate), frequency,
                              sampleRate));
}

HostRender renderWithHost (const std::string& host, const std::vector<std::string>& arguments, const std::string& output)
{
    HostRender r;
    r.run = runProgram (host, arguments);
    // Read before the exit check; a missing "latency:" line gives an empty string, which atoi
    // turns into 0.
    r.latency = std::atoi (r.run.value ("latency").c_str());
    if (r.run.exitCode != 0)
    {
        r.error = "the host failed";
        return r;
    }

    WavData wav;
    if (! readWav (output, wav, &r.error))
        return r;
    if (wav.numChannels() == 0)
    {
        r.error = "no channels";
        return r;
    }
    // Only the first channel is kept, whatever the file holds.
    r.out = wav.channels[0];
    r.sampleRate = wav.sampleRate;
    return r;
}
