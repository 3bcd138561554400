#include "tests/e2e/EndToEndSupport.h"
#include "tests/e2e/Speech.h"
#include "tests/support/HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The mouth display of the built bundle's window, watched while the plug-in plays the demo
// phrase in real time: murmelio_host takes a frame every 50 ms of audio and measures the
// height of the mouth's black opening in it, and the openings are set against the voice.

namespace
{
constexpr int speechRate = 44100;
constexpr int analysedSamples = 2048; // the display looks at the newest 2048 samples

struct Frame
{
    double seconds; // audio played when the frame was taken
    int opening;    // pixels
};

std::vector<Frame> openings (const HostRun& run)
{
    std::vector<Frame> frames;
    for (const auto& line : run.values ("mouth-opening"))
    {
        int ms = 0, px = 0;
        if (std::sscanf (line.c_str(), "%d ms %d px", &ms, &px) == 2)
            frames.push_back ({ ms / 1000.0, px });
    }
    return frames;
}

/** The voice's level (dB) over the `seconds` before time `t`, silence before and after it included. */
double levelBefore (const std::vector<float>& voice, double t, double seconds)
{
    const long length = std::lround (seconds * speechRate);
    const long end = std::lround (t * speechRate);
    double energy = 0.0;
    for (long i = std::max (0L, end - length); i < std::min (end, static_cast<long> (voice.size())); ++i)
        energy += static_cast<double> (voice[static_cast<size_t> (i)]) * voice[static_cast<size_t> (i)];
    return 10.0 * std::log10 (std::max (1.0e-12, energy / static_cast<double> (length)));
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element (values.begin(), values.begin() + static_cast<long> (values.size() / 2), values.end());
    return values[values.size() / 2];
}

double correlation (const std::vector<double>& x, const std::vector<double>& y)
{
    const auto n = static_cast<double> (x.size());
    double mx = 0.0, my = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        mx += x[i] / n;
        my += y[i] / n;
    }
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt (sxx * syy) : 0.0;
}
} // namespace

// The demo phrase with a pause after "Hello" and after "carrier", and silence after its end.
TEST (DisplayEndToEnd, MouthOpensOnTheWordsAndClosesInThePauses)
{
    const auto phrase = speak ("display-phrase",
                               "<speak>Hello, <break time=\"700ms\"/> I am a talking carrier. <break time=\"700ms\"/> "
                               "Listen to me sing what I say.</speak>",
                               { "-m" });
    const auto voice = readMono (phrase);
    const double voiceSeconds = static_cast<double> (voice.size()) / speechRate;

    // The frames are read back from the screen, where the windows that other tests open at the
    // same time would cover the host's: it gets an X server of its own.
    const auto xvfbRun = findOnPath ("xvfb-run");
    ASSERT_FALSE (xvfbRun.empty()) << "xvfb-run is not installed (tools/install-deps.sh --tests installs it)";
    const auto framesDir = workPath ("display-frames");
    const auto talking = workPath ("display-talking.png");
    std::filesystem::remove (talking);
    const auto run = runProgram (xvfbRun, { "-a", MURMELIO_HOST_EXE, "editor", MURMELIO_BUNDLE, "--play", phrase, "--tail",
                                            "0.6", "--frames", framesDir, "--frame-ms", "50",
                                            "--screenshot", talking, "--screenshot-at", "0.5" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_EQ (run.value ("audio-finite"), "yes");
    // The whole window in the middle of "Hello", taken while the audio plays.
    EXPECT_NE (run.value ("screenshot").find ("display-talking.png"), std::string::npos) << describe (run);
    EXPECT_TRUE (std::filesystem::exists (talking));
    const double latency = std::atof (run.value ("latency").c_str()) / speechRate;
    const auto frames = openings (run);
    ASSERT_GE (frames.size(), static_cast<size_t> ((voiceSeconds + 0.6) / 0.05)) << describe (run);
    EXPECT_TRUE (std::filesystem::exists (framesDir + "/frame-0000.png"));

    double loudest = -120.0;
    for (double t = 0.15; t < voiceSeconds; t += 0.01)
        loudest = std::max (loudest, levelBefore (voice, t, 0.15));

    // A frame shows the output up to its time: the voice up to `latency` earlier. The frames
    // fall into three stretches, each a phrase's words and the pause after it.
    constexpr double pauseSilence = 0.35;
    struct Stretch
    {
        std::vector<double> words, pause;
    };
    std::vector<Stretch> stretches (1);
    for (const auto& f : frames)
    {
        const double t = f.seconds - latency;
        if (levelBefore (voice, t, 0.15) > loudest - 20.0)
        {
            if (! stretches.back().pause.empty())
                stretches.emplace_back();
            stretches.back().words.push_back (f.opening);
        }
        else if (t >= pauseSilence && levelBefore (voice, t, pauseSilence) < loudest - 60.0)
        {
            stretches.back().pause.push_back (f.opening);
        }
    }

    ASSERT_EQ (stretches.size(), 3u) << describe (run);
    for (size_t i = 0; i < stretches.size(); ++i)
    {
        const auto& s = stretches[i];
        const double words = median (s.words), closed = median (s.pause);
        const double widest = s.pause.empty() ? 0.0 : *std::max_element (s.pause.begin(), s.pause.end());
        std::printf ("[ measured ] phrase %zu: %zu word frames, median opening %.0f px; %zu pause frames after it, "
                     "median %.0f px, widest %.0f px\n",
                     i + 1, s.words.size(), words, s.pause.size(), closed, widest);
        EXPECT_GE (s.words.size(), 5u) << "phrase " << i + 1;
        EXPECT_GE (s.pause.size(), 3u) << "phrase " << i + 1;
        // Closed, the opening is a thin lens of a few pixels; on the words it is many times that.
        EXPECT_GE (words, 5.0 * std::max (1.0, closed)) << "phrase " << i + 1;
        EXPECT_LE (widest, 0.35 * words) << "the mouth closes after phrase " << i + 1;
    }

    // Over the whole strip the opening follows the voice's level (over the display's
    // analysis window), delayed by the latency and the display's own smoothing.
    std::vector<double> opened;
    for (const auto& f : frames)
        opened.push_back (f.opening);
    const auto followsAt = [&] (double lag)
    {
        std::vector<double> level;
        for (const auto& f : frames)
            level.push_back (std::max (loudest - 60.0, levelBefore (voice, f.seconds - lag, static_cast<double> (analysedSamples) / speechRate)));
        return correlation (opened, level);
    };
    double bestLag = 0.0, best = -1.0;
    for (int ms = 0; ms <= 600; ms += 10)
    {
        if (const double c = followsAt (ms / 1000.0); c > best)
        {
            best = c;
            bestLag = ms / 1000.0;
        }
    }
    std::printf ("[ measured ] opening against the voice's level: correlation %.3f at %.0f ms (the latency %.0f ms), "
                 "%.3f without delay, %.3f at the latency\n",
                 best, 1000.0 * bestLag, 1000.0 * latency, followsAt (0.0), followsAt (latency));
    EXPECT_GE (best, 0.7);
    EXPECT_GE (bestLag, latency) << "the display shows what the plug-in puts out";
    EXPECT_LE (bestLag, latency + 0.3) << "the display follows within its smoothing";
}
