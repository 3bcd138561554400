#include "engine/dsp/Oscillator.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
constexpr double fs = 48000.0;

std::vector<float> render (double frequency, float colour, int numSamples)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    double phase = 0.0;
    for (auto& s : out)
        s = renderOscillatorSample (phase, frequency / fs, colour);
    return out;
}

// Strongest component of the rendered tone that is not a harmonic below Nyquist,
// looked for at the folded images of the harmonics above it, relative to the fundamental.
double worstAliasDb (const std::vector<float>& tone, double f0, double maxFrequency)
{
    const int n = static_cast<int> (tone.size());
    const double fundamental = magnitudeAt (tone.data(), n, f0, fs);
    double worst = 0.0;
    for (int k = static_cast<int> (0.5 * fs / f0) + 1; k * f0 < 4.0 * fs; ++k)
    {
        double f = std::fmod (k * f0, fs);
        if (f > 0.5 * fs)
            f = fs - f;
        if (f < maxFrequency && f > 20.0)
            worst = std::max (worst, magnitudeAt (tone.data(), n, f, fs));
    }
    return toDb (worst / fundamental);
}
} // namespace

TEST (Oscillator, PolyBlepDistanceFindsTheNearestEdge)
{
    EXPECT_DOUBLE_EQ (polyBlepDistance (0.005, 0.0, 0.01), 0.5);
    EXPECT_DOUBLE_EQ (polyBlepDistance (0.995, 0.0, 0.01), -0.5);
    EXPECT_NEAR (polyBlepDistance (0.496, 0.5, 0.01), -0.4, 1e-12);
    EXPECT_EQ (polyBlepDistance (0.3, 0.0, 0.01), 2.0);
    EXPECT_EQ (polyBlepDistance (0.3, 0.5, 0.01), 2.0);
}

TEST (Oscillator, KnownSamplesOfBothBranches)
{
    double phase = 0.24;
    EXPECT_NEAR (renderOscillatorSample (phase, 0.01, 1.0f), -0.6834f, 1e-5f);
    phase = 0.49;
    EXPECT_NEAR (renderOscillatorSample (phase, 0.01, 1.0f), 0.0f, 1e-6f);
    phase = 0.624;
    EXPECT_NEAR (renderOscillatorSample (phase, 0.001, 0.0f), 0.5297f, 1e-4f);

    // Right after the wrap the saw is lifted by (1 − t)², splitting the jump.
    phase = 0.997;
    const float afterWrap = renderOscillatorSample (phase, 0.01, 1.0f);
    const double t = phase / 0.01;
    EXPECT_NEAR (afterWrap, 2.0 * phase - 1.0 - 0.1834 * std::sin (2.0 * M_PI * phase) + (1.0 - t) * (1.0 - t), 1e-6);

    // A phase that reaches exactly 1 wraps to 0.
    phase = 0.75;
    renderOscillatorSample (phase, 0.25, 1.0f);
    EXPECT_EQ (phase, 0.0);
}

TEST (Oscillator, FundamentalAndHarmonicsOfBothFamilies)
{
    // Saw harmonics 2/(πk), triangle 8/(π²k²) on odd k only; the sine adds 0.1834 to k = 1.
    struct Case { float colour; double sawShare; };
    for (const Case c : { Case { 1.0f, 1.0 }, Case { 0.5f, 1.0 }, Case { 0.25f, 0.7 }, Case { 0.0f, 0.4 } })
    {
        SCOPED_TRACE (c.colour);
        const double f0 = 220.0;
        const auto tone = render (f0, c.colour, 16384);
        for (int k : { 1, 2, 3, 4, 5 })
        {
            const double saw = 2.0 / (M_PI * k);
            // The triangle's odd harmonics alternate in sign against the saw's.
            const double tri = k % 2 == 0 ? 0.0 : (k % 4 == 1 ? 1.0 : -1.0) * 8.0 / (M_PI * M_PI * k * k);
            const double expected = std::abs (c.sawShare * saw + (1.0 - c.sawShare) * tri + (k == 1 ? 0.1834 : 0.0));
            EXPECT_NEAR (magnitudeAt (tone.data(), 16384, f0 * k, fs), expected, 0.004) << k;
        }
        // Nothing between the harmonics: the pitch is f0.
        EXPECT_LT (toDb (magnitudeAt (tone.data(), 16384, 1.5 * f0, fs)), -80.0);
    }
}

TEST (Oscillator, HighNotesStayBandLimited)
{
    // The two-sample corrections keep the images that fold into the voice band far down;
    // near Nyquist they only gain about 10 dB over a naive ramp, which the engine's
    // output low-passes and the vocoder's envelope take care of.
    for (double f0 : { 880.0, 2793.8 })
    {
        std::vector<float> naive (16384);
        double phase = 0.0;
        for (auto& s : naive)
        {
            phase += f0 / fs;
            if (phase >= 1.0)
                phase -= 1.0;
            s = static_cast<float> (2.0 * phase - 1.0);
        }
        for (float colour : { 1.0f, 0.5f, 0.2f })
        {
            SCOPED_TRACE (testing::Message() << f0 << " Hz, colour " << colour);
            const auto tone = render (f0, colour, 16384);
            EXPECT_LT (worstAliasDb (tone, f0, 5000.0), -70.0);
            EXPECT_LT (worstAliasDb (tone, f0, 10000.0), -50.0);
            EXPECT_LT (worstAliasDb (tone, f0, 24000.0), worstAliasDb (naive, f0, 24000.0) - 9.0);
        }
    }
}

TEST (Oscillator, ColourChangesTheWaveformContinuously)
{
    // Across the branch boundary and within the blend, a small step in colour moves every
    // sample only a little.
    for (float colour : { 0.0f, 0.2f, 0.4f, 0.4999f })
    {
        SCOPED_TRACE (colour);
        const auto a = render (330.0, colour, 4800);
        const auto b = render (330.0, colour + 0.0001f, 4800);
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));
        EXPECT_LT (largest, 2e-4f);
    }
}

TEST (Oscillator, RenderingDoesNotAllocate)
{
    double phase = 0.0;
    float sum = 0.0f;
    AllocationCounter counter;
    for (int i = 0; i < 4800; ++i)
        sum += renderOscillatorSample (phase, 440.0 / fs, static_cast<float> (i % 100) * 0.01f);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
