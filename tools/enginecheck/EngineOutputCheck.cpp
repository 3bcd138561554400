#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace murmelio;

// Renders two seconds of synthetic voice through the engine for every program at 44.1, 48, 96 and 192 kHz
// (internal oscillator with lookahead, an external sawtooth carrier, and the oscillator with
// clarity and colour at work), then writes the outputs or compares them with written ones:
//   murmelio_engine_check write DIR
//   murmelio_engine_check compare DIR
// The comparison prints, per case, the largest absolute difference relative to the reference's peak.
namespace
{
struct Case
{
    int program;
    int rate;
    int variant; // 0 voice, 1 external carrier, 2 voice with clarity and colour
};

const char* const variantNames[] { "voice", "carrier", "clarity" };

std::vector<float> render (const Case& c)
{
    const double rate = c.rate;
    const int length = static_cast<int> (2.0 * rate);
    constexpr int blockSize = 512;

    SyntheticVoice v;
    v.f0 = 160.0;
    v.sampleRate = rate;
    v.numSamples = length;
    v.vibratoRateHz = 5.0;
    v.vibratoDepthCents = 40.0;
    v.jitter = 0.003;
    v.noiseLevel = 0.05;
    auto voice = makeVoice (v);
    // A gap of silence and a breathy stretch, so the gate, holds and consonant paths move.
    std::fill (voice.begin() + length / 2, voice.begin() + length / 2 + length / 10, 0.0f);
    const auto noise = makeWhiteNoise (length / 10, 7, 0.05f);
    std::copy (noise.begin(), noise.end(), voice.begin() + (length * 3) / 4);
    const auto carrier = makeSawtooth (110.0, rate, length, 0.3f);

    auto engine = std::make_unique<DecimatedVoiceEngine>();
    engine->prepare (rate, blockSize);
    VoiceSettings settings = makeVoiceProfile (voiceProfileOfProgram[c.program]);
    settings.scaleMask = 0x0FFF;
    settings.autoScale = 1;
    const int lookahead = static_cast<int> (std::lround (0.08 * rate / engine->getFactor()));
    settings.lookaheadSamples = c.variant == 1 ? 0 : lookahead;
    if (c.variant == 2)
    {
        settings.clarityEnhance = 0.5f;
        settings.claritySibilance = 0.5f;
        settings.clarityFricative = 0.3f;
        settings.clarityConsonant = 1.5f;
        settings.color = 0.8f;
    }

    std::vector<float> out (voice);
    for (int pos = 0; pos < length; pos += blockSize)
    {
        const int n = std::min (blockSize, length - pos);
        VoiceSettings call = settings;
        engine->process (out.data() + pos, c.variant == 1 ? carrier.data() + pos : nullptr, n, call);
    }
    return out;
}

std::string fileName (const std::string& dir, const Case& c)
{
    return dir + "/" + variantNames[c.variant] + "-p" + std::to_string (c.program) + "-" + std::to_string (c.rate) + ".f32";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "write") != 0 && std::strcmp (argv[1], "compare") != 0))
    {
        std::fprintf (stderr, "usage: %s write|compare DIR\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp (argv[1], "write") == 0;
    const std::string dir = argv[2];

    double worst = 0.0;
    bool allIdentical = true;
    for (int variant = 0; variant < 3; ++variant)
        for (int rate : { 44100, 48000, 96000, 192000 })
            for (int program = 0; program < 5; ++program)
            {
                const Case c { program, rate, variant };
                const auto out = render (c);
                const auto name = fileName (dir, c);
                if (write)
                {
                    std::ofstream file (name, std::ios::binary);
                    file.write (reinterpret_cast<const char*> (out.data()), static_cast<std::streamsize> (out.size() * sizeof (float)));
                    continue;
                }
                std::vector<float> reference (out.size());
                std::ifstream file (name, std::ios::binary);
                file.read (reinterpret_cast<char*> (reference.data()), static_cast<std::streamsize> (reference.size() * sizeof (float)));
                if (! file)
                {
                    std::fprintf (stderr, "cannot read %s\n", name.c_str());
                    return 2;
                }
                double peak = 0.0, difference = 0.0;
                size_t differing = 0;
                for (size_t i = 0; i < out.size(); ++i)
                {
                    peak = std::max (peak, static_cast<double> (std::fabs (reference[i])));
                    const double d = std::fabs (static_cast<double> (out[i]) - reference[i]);
                    difference = std::max (difference, d);
                    differing += (out[i] != reference[i] || std::isnan (out[i]) != std::isnan (reference[i])) ? 1 : 0;
                }
                const double relative = peak > 0.0 ? difference / peak : difference;
                worst = std::max (worst, relative);
                allIdentical = allIdentical && differing == 0;
                std::printf ("%-8s program %d  %6d Hz  peak %.4f  max |diff|/peak %.3g  differing samples %zu\n",
                             variantNames[variant], program, rate, peak, relative, differing);
            }
    if (! write)
        std::printf ("worst max |diff|/peak %.3g%s\n", worst, allIdentical ? " (bit-identical)" : "");
    return 0;
}
