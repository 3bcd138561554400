/*
 * Checks that the mouth's band edges are spaced logarithmically and that each band maps to a range
 * of spectrum bins, across sample rates from 8 to 192 kHz.
 */
#include "editor/display/MouthAnalysis.h"

#include <gtest/gtest.h>

using namespace murmelio;

TEST (MouthAnalysis, BandEdgesAreLogarithmicFrom70HzTo12kHz)
{
    struct Case { int band; double lowHz, highHz; };
    for (const auto& c : { Case { 0, 70.0, 82.21 }, Case { 8, 253.29, 297.46 },
                           Case { 16, 916.52, 1076.35 }, Case { 31, 10218.01, 12000.0 } })
    {
        // Band b spans edges b and b + 1, so edge 32 is 12 kHz; each edge is 70 ×
        // (12000/70)^(b/32) Hz, e.g. edge 1 ≈ 70 × 1.1744 = 82.21.
        EXPECT_NEAR (mouthBandEdge (c.band), c.lowHz, 0.005) << c.band;
        EXPECT_NEAR (mouthBandEdge (c.band + 1), c.highHz, 0.005) << c.band;
    }
}

TEST (MouthAnalysis, BandsReadTheirBinsAndStayInsideTheSpectrum)
{
    struct Case { double rate; int band; int first, last; };
    for (const auto& c : { Case { 44100, 0, 3, 3 }, Case { 44100, 8, 11, 13 },
                           Case { 44100, 16, 42, 49 }, Case { 44100, 31, 474, 557 },
                           // High rates: the lowest bands crowd onto bins 1 and 2 (bin 0 is never read).
                           Case { 192000, 0, 1, 1 }, Case { 192000, 3, 1, 1 }, Case { 192000, 6, 1, 2 },
                           // Low rates: the upper bands stop at the last bin below Nyquist.
                           Case { 22050, 31, 949, 1023 }, Case { 8000, 31, 1023, 1023 } })
    {
        const auto bins = mouthBandBins (c.band, c.rate);
        EXPECT_EQ (bins.first, c.first) << c.rate << " Hz, band " << c.band;
        // The range's end is one past its last bin, so end − 1 is compared with the stated last
        // bin.
        EXPECT_EQ (bins.end - 1, c.last) << c.rate << " Hz, band " << c.band;
    }
}
