/*
 * Checks saturate(x, drive, amount): zero is a fixed point, amount 0 keeps the curve odd, and the
 * output stays finite and bounded for huge inputs.
 */
#include "engine/dsp/Saturation.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

TEST (Saturate, ZeroIsAFixedPoint)
{
    for (float drive : { -10.0f, 0.0f, 15.0f, 30.0f })
        for (float amount : { 0.0f, 70.0f, 100.0f })
            EXPECT_EQ (saturate (0.0f, drive, amount), 0.0f);
}

TEST (Saturate, KnownValuesAndSymmetry)
{
    EXPECT_NEAR (saturate (0.5f, 0.0f, 0.0f), 0.46113f, 1e-5f);
    EXPECT_NEAR (saturate (0.5f, 0.0f, 70.0f), 1.2194f, 1e-4f);
    // A nonzero amount makes the curve asymmetric: −0.5 gives −0.5529, not −1.2194.
    EXPECT_NEAR (saturate (-0.5f, 0.0f, 70.0f), -0.5529f, 1e-4f);
    EXPECT_NEAR (saturate (100.0f, 0.0f, 0.0f), 1.7188f, 1e-4f);

    // Amount 0 leaves the odd tanh curve alone.
    for (float x : { 0.01f, 0.2f, 0.9f, 3.0f })
        for (float drive : { 0.0f, 12.0f, 30.0f })
            EXPECT_NEAR (saturate (-x, drive, 0.0f), -saturate (x, drive, 0.0f), 1e-5f * std::abs (saturate (x, drive, 0.0f)));

    // Small-signal gain c·g·1.19 (−19.48 dB of level at 30 dB drive).
    const float c30 = std::pow (10.0f, -19.48f / 20.0f);
    // At 30 dB drive g is 10^1.5 ≈ 31.6.
    EXPECT_NEAR (saturate (1e-4f, 30.0f, 0.0f) / 1e-4f, c30 * std::pow (10.0f, 1.5f) * 1.19f, 0.01f);
}

TEST (Saturate, StaysBoundedForAnyFiniteInput)
{
    for (float drive : { 0.0f, 10.0f, 30.0f })
    {
        // Output level c from drive: at drive 0 it is 10^−0.1 ≈ 0.794, and it falls as
        // tanh(drive·0.01) grows.
        const float c = std::pow (10.0f, (-60.0f * std::tanh (drive * 0.01f) - 2.0f) * 0.05f);
        for (float x : { -1e30f, -1e6f, -50.0f, -2.0f, 2.0f, 50.0f, 1e6f, 1e30f })
            for (float amount : { 0.0f, 70.0f })
            {
                const float y = saturate (x, drive, amount);
                EXPECT_TRUE (std::isfinite (y)) << x << " " << amount;
                // The bound scales with c, so it tightens as drive rises.
                EXPECT_LE (std::abs (y), c * 2.16395f);
            }
    }
}
