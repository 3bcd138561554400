/*
 * Tests the Bessel function against known values to a relative 1e-13, then tests a 63-tap Kaiser
 * low-pass for symmetry, peak, DC gain and band shape. responseDb gets the gain at a frequency,
 * given as a share of the sample rate, by summing the taps against a complex exponential; the band
 * checks bound that gain in decibels.
 */
#include "engine/dsp/FirDesign.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using namespace murmelio;

namespace
{
// |H(f)| of an FIR, f as a share of the rate.
double responseDb (const std::vector<double>& taps, double f)
{
    std::complex<double> sum;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += taps[n] * std::polar (1.0, -2.0 * M_PI * f * static_cast<double> (n));
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (FirDesign, BesselI0MatchesItsKnownValues)
{
    struct Case { double x, value; };
    for (const Case c : { Case { 0.0, 1.0 }, Case { 1.0, 1.2660658777520082 }, Case { 3.0, 4.8807925858650245 },
                          Case { 8.0, 427.56411572180474 } })
        EXPECT_NEAR (besselI0 (c.x), c.value, 1e-13 * c.value) << c.x;
}

// The rate adapter's low-pass: 63 taps, Kaiser beta 8, edge at 0.19 of the faster rate.
TEST (FirDesign, KaiserLowPassIsSymmetricWithUnityDcAndItsStopBandBeyondTheHalfRate)
{
    std::vector<double> taps (63);
    designKaiserLowPass (taps.data(), 63, 0.38, 8.0);

    double sum = 0.0;
    for (size_t i = 0; i < taps.size(); ++i)
    {
        EXPECT_NEAR (taps[i], taps[taps.size() - 1 - i], 1e-16) << i;
        // Tap 31 is the centre of 63 taps, so no tap may exceed it in magnitude.
        EXPECT_LE (std::abs (taps[i]), taps[31]) << i;
        sum += taps[i];
    }
    EXPECT_NEAR (sum, 1.0, 1e-14);

    struct Band { double frequency, lowDb, highDb; };
    // The passband up to 0.15 is flat within 0.01 dB, the 0.19 edge falls near -6 dB (half
    // amplitude), and everything from 0.25 up to the half rate, 0.5, is at least 85 dB down.
    for (const Band b : { Band { 0.0, -1e-9, 1e-9 }, Band { 0.1, -0.01, 0.01 }, Band { 0.15, -0.01, 0.01 },
                          Band { 0.19, -6.3, -5.7 }, Band { 0.25, -200.0, -85.0 }, Band { 0.3, -200.0, -85.0 },
                          Band { 0.5, -200.0, -85.0 } })
    {
        const double db = responseDb (taps, b.frequency);
        EXPECT_GE (db, b.lowDb) << b.frequency;
        EXPECT_LE (db, b.highDb) << b.frequency;
    }
}
