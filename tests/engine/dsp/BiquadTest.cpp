/*
 * Checks Biquad's design methods by running sines through one or more sections and comparing the
 * steady-state gain with the bilinear-transform formulas, and checks coefficients directly where a
 * result is exact. Other cases cover how frequencies near Nyquist are limited so sections stay
 * stable, that a redesign keeps the state fields s1 and s2 while reset clears them, and that
 * processing and redesign allocate nothing.
 */
#include "engine/dsp/Biquad.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
constexpr double fs = 48000.0;

// Gain of a sine at `frequency` through a cascade, measured after the transient.
double measuredGainDb (Biquad* sections, int count, double frequency)
{
    // Of 16384 samples only the second 8192 are measured, so the start-up transient of the
    // sections has died away before the magnitude is taken.
    auto signal = makeSine (frequency, fs, 16384);
    for (auto& x : signal)
        for (int k = 0; k < count; ++k)
            x = sections[k].processSample (x);
    return toDb (magnitudeAt (signal.data() + 8192, 8192, frequency, fs));
}

// The bilinear transform's prewarped frequency; gains are compared through ratios of these, not of
// plain frequencies.
double warped (double frequency) { return std::tan (M_PI * frequency / fs); }

bool isStable (const Biquad& s)
{
    // The stability triangle of a second-order denominator: both poles lie inside the unit circle
    // exactly when these two bounds hold.
    return std::abs (s.a2) < 1.0f && std::abs (s.a1) < 1.0f + s.a2;
}
} // namespace

TEST (Biquad, ButterworthLowAndHighPassFollowTheBilinearResponse)
{
    // With q = 1/√2 the cookbook sections are bilinear Butterworth filters:
    // |H|² = 1 / (1 + (tan(πf/fs) / tan(πfc/fs))^±4).
    const double fc = 1000.0;
    for (double f : { 250.0, 1000.0, 2000.0, 4000.0, 12000.0 })
    {
        SCOPED_TRACE (f);
        // At f = fc the ratio is 1, so both expected gains are -10·log10(2), about -3.01 dB.
        const double ratio = warped (f) / warped (fc);
        Biquad low, high;
        low.makeLowPass (fs, fc, M_SQRT1_2);
        high.makeHighPass (fs, fc, M_SQRT1_2);
        EXPECT_NEAR (measuredGainDb (&low, 1, f), -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0)), 0.05);
        EXPECT_NEAR (measuredGainDb (&high, 1, f), -10.0 * std::log10 (1.0 + std::pow (ratio, -4.0)), 0.05);
    }
}

TEST (Biquad, GainAtTheCornerIsQ)
{
    // Each q is checked against 20·log10(q) at the corner: 0.5412 gives about -5.33 dB, 1.3066
    // about +2.32 dB and 4.0 about +12.04 dB.
    for (double q : { 0.5412, 1.3066, 4.0 })
    {
        SCOPED_TRACE (q);
        Biquad low, high;
        low.makeLowPass (fs, 3000.0, q);
        high.makeHighPass (fs, 3000.0, q);
        EXPECT_NEAR (measuredGainDb (&low, 1, 3000.0), toDb (q), 0.05);
        EXPECT_NEAR (measuredGainDb (&high, 1, 3000.0), toDb (q), 0.05);
    }
}

TEST (Biquad, CascadeOfTheTwoButterworthQsIsFourthOrder)
{
    Biquad sections[2];
    // These are the two section Qs of a fourth-order Butterworth filter; at the corner their
    // gains, about -5.33 and +2.32 dB, add up to the -3.01 dB of 1/(1 + r^8) with r = 1.
    sections[0].makeLowPass (fs, 1000.0, 0.5412);
    sections[1].makeLowPass (fs, 1000.0, 1.3066);
    for (double f : { 500.0, 1000.0, 2000.0, 4000.0 })
    {
        SCOPED_TRACE (f);
        // measuredGainDb advances the sections' state, so each frequency runs on fresh copies.
        Biquad run[2] = { sections[0], sections[1] };
        const double ratio = warped (f) / warped (1000.0);
        EXPECT_NEAR (measuredGainDb (run, 2, f), -10.0 * std::log10 (1.0 + std::pow (ratio, 8.0)), 0.05);
    }
}

TEST (Biquad, PeakReachesItsGainAtTheCentreAndLeavesDistantFrequencies)
{
    for (double gain : { -12.0, 6.0, 18.0 })
    {
        SCOPED_TRACE (gain);
        Biquad peak;
        peak.makePeak (fs, 2000.0, 1.5, gain);
        EXPECT_NEAR (measuredGainDb (&peak, 1, 2000.0), gain, 0.05);
        // 22 kHz lies close to Nyquist at 24 kHz, so the tolerance there is wider than at 40 Hz.
        EXPECT_NEAR (measuredGainDb (&peak, 1, 40.0), 0.0, 0.1);
        EXPECT_NEAR (measuredGainDb (&peak, 1, 22000.0), 0.0, 0.3);
    }
}

TEST (Biquad, PeakAtZeroDecibelsPassesTheSignalUnchanged)
{
    Biquad peak;
    peak.makePeak (fs, 3500.0, 0.8, 0.0);
    // With b0 equal to 1, b1 to a1 and b2 to a2, the numerator equals the denominator, so the
    // section is the identity.
    EXPECT_EQ (peak.b0, 1.0f);
    EXPECT_EQ (peak.b1, peak.a1);
    EXPECT_EQ (peak.b2, peak.a2);
    const auto noise = makeWhiteNoise (4096, 7);
    for (float x : noise)
        EXPECT_NEAR (peak.processSample (x), x, 1e-5f);
}

TEST (Biquad, FirstOrderSectionsFollowTheBilinearResponse)
{
    // |H|² = 1 / (1 + r^±2) with r = tan(πf/fs) / tan(πfc/fs): 3 dB down at the corner.
    const double fc = 60.0;
    for (double f : { 15.0, 60.0, 240.0, 5000.0 })
    {
        SCOPED_TRACE (f);
        Biquad high, low;
        high.makeFirstOrderHighPass (fs, fc);
        low.makeFirstOrderLowPass (fs, fc);
        for (const Biquad* section : { &high, &low })
        {
            // A first-order section keeps both second-order coefficients at zero.
            EXPECT_EQ (section->b2, 0.0f);
            EXPECT_EQ (section->a2, 0.0f);
        }
        const double ratio = warped (f) / warped (fc);
        EXPECT_NEAR (measuredGainDb (&high, 1, f), -10.0 * std::log10 (1.0 + 1.0 / (ratio * ratio)), 0.05);
        EXPECT_NEAR (measuredGainDb (&low, 1, f), -10.0 * std::log10 (1.0 + ratio * ratio), 0.05);
    }
}

TEST (Biquad, FrequenciesNearNyquistGiveStableSections)
{
    // The low-pass asked for 30 kHz at 48 kHz designs at 0.49 of the rate.
    Biquad low, limited;
    low.makeLowPass (fs, 30000.0, 0.707);
    // 0.49 × 48000 = 23520 Hz, the limit the 30 kHz request is clamped to; the coefficients must
    // match exactly.
    limited.makeLowPass (fs, 23520.0, 0.707);
    EXPECT_EQ (low.b0, limited.b0);
    EXPECT_EQ (low.a1, limited.a1);
    EXPECT_EQ (low.a2, limited.a2);

    // Below the limit the high-pass uses the frequency asked for; at or past Nyquist
    // (4.5 kHz at an 8 kHz rate) it is limited too, and stays stable.
    Biquad high, highLimited;
    high.makeHighPass (8000.0, 3000.0, 0.707);
    // 0.49 × 8000 = 3920 Hz; 3000 Hz lies below it and must give coefficients different from the
    // limited design.
    highLimited.makeHighPass (8000.0, 3920.0, 0.707);
    EXPECT_NE (high.a1, highLimited.a1);
    for (double f : { 3920.0, 4000.0, 4500.0, 30000.0 })
    {
        SCOPED_TRACE (f);
        Biquad h, p, f1;
        h.makeHighPass (8000.0, f, 0.5412);
        p.makePeak (8000.0, f, 0.7, 9.0);
        f1.makeFirstOrderHighPass (8000.0, f);
        EXPECT_TRUE (isStable (h));
        EXPECT_TRUE (isStable (p));
        // A first-order section's one pole has magnitude |a1|, so this bound keeps it inside the
        // unit circle.
        EXPECT_LT (std::abs (f1.a1), 1.0f);
        f1.makeFirstOrderLowPass (8000.0, f);
        EXPECT_LT (std::abs (f1.a1), 1.0f);
    }

    // A peak band at or above 0.49 of the rate (12.5 kHz at a 22.05 kHz engine rate)
    // passes the signal unchanged; just below it is designed as asked.
    Biquad band;
    // 0.49 × 22050 = 10804.5 Hz: 12500 Hz is above it and yields the identity section, 10700 Hz is
    // below and yields a real peak.
    band.makePeak (22050.0, 12500.0, 1.0, 6.0);
    EXPECT_EQ (band.b0, 1.0f);
    EXPECT_EQ (band.b1, 0.0f);
    EXPECT_EQ (band.a2, 0.0f);
    band.makePeak (22050.0, 10700.0, 1.0, 6.0);
    EXPECT_TRUE (isStable (band));
    EXPECT_NE (band.b0, 1.0f);
}

TEST (Biquad, RedesignKeepsStateAndResetClearsIt)
{
    Biquad a, b;
    a.makeLowPass (fs, 500.0, 0.707);
    for (int i = 0; i < 100; ++i)
        a.processSample (i % 7 == 0 ? 1.0f : 0.0f);
    // s1 and s2 hold the section's state after 100 samples of sparse impulses.
    const float s1 = a.s1, s2 = a.s2;
    a.makeLowPass (fs, 2000.0, 0.707);
    EXPECT_EQ (a.s1, s1);
    EXPECT_EQ (a.s2, s2);

    // Continuing from the kept state equals a fresh section that was handed that state.
    b.makeLowPass (fs, 2000.0, 0.707);
    b.s1 = s1;
    b.s2 = s2;
    // Equal outputs show the new coefficients act on the kept state with no other history carried
    // over.
    EXPECT_EQ (a.processSample (0.3f), b.processSample (0.3f));

    a.reset();
    EXPECT_EQ (a.s1, 0.0f);
    EXPECT_EQ (a.s2, 0.0f);
    // reset clears only the state: the coefficients still equal those of the 2 kHz design.
    EXPECT_EQ (a.b0, b.b0);
}

TEST (Biquad, ProcessingDoesNotAllocate)
{
    Biquad s;
    s.makePeak (fs, 1000.0, 1.0, 3.0);
    AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 1000; ++i)
        sum += s.processSample (static_cast<float> (i % 3));
    // A redesign inside the counted span must not allocate either; summing the outputs keeps the
    // loop's results in use.
    s.makeHighPass (fs, 200.0, 0.7);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
