/*
 * Checks that sanitise clamps finite samples to ±1000, turns infinities and NaN into 0, and leaves
 * the rest unchanged, subnormals included.
 */
#include "engine/dsp/Sanitise.h"

#include <gtest/gtest.h>
#include <limits>

using namespace murmelio;

TEST (Sanitise, LimitsAbsurdSamplesAndSilencesNonFiniteOnes)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float in, out; };
    const Case cases[] { { 0.25f, 0.25f }, { -999.5f, -999.5f }, { 1000.0f, 1000.0f }, { 1e30f, 1000.0f },
                         { -3e38f, -1000.0f }, { inf, 0.0f }, { -inf, 0.0f },
                         { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 1e-40f, 1e-40f } };
    float block[std::size (cases)];
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (sanitise (cases[i].in), cases[i].out) << cases[i].in;
        block[i] = cases[i].in;
    }
    // The block form must give exactly what the per-sample form gave above.
    sanitise (block, static_cast<int> (std::size (block)));
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (block[i], cases[i].out) << cases[i].in;
}
