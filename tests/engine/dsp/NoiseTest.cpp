/*
 * Checks XorshiftNoise against outputs worked out by hand from its default seed, and its samples
 * against the statistics of a uniform draw in [−1, 1).
 */
#include "engine/dsp/MathConstants.h"
#include "engine/dsp/Noise.h"

#include <gtest/gtest.h>

using namespace murmelio;

TEST (XorshiftNoise, FollowsTheXorshiftSequenceFromItsSeed)
{
    // Worked out by hand from state ^= state << 13; state ^= state >> 17; state ^= state << 5.
    XorshiftNoise noise;
    EXPECT_EQ (noise.next(), 0x87985AA5u);
    EXPECT_EQ (noise.next(), 0x155B24A3u);
    EXPECT_FLOAT_EQ (noise.nextSample(), 0x4820F4C4 / 2147483648.0f);
    // A fresh default generator starts over, so its first sample is the same every time.
    EXPECT_FLOAT_EQ (XorshiftNoise().nextSample(), -0.94066302f);
}

TEST (XorshiftNoise, SamplesAreUniformAndReachUnitVarianceTimesSqrtThree)
{
    XorshiftNoise noise;
    constexpr int count = 200000;
    double sum = 0.0, power = 0.0, lowest = 1.0, highest = -1.0;
    for (int i = 0; i < count; ++i)
    {
        const double r = noise.nextSample();
        sum += r;
        power += r * r;
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
    }
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    // A uniform draw on [−1, 1) has variance 1/3, so three times the mean square should come out
    // near 1.
    EXPECT_NEAR (power / count * sqrtThree * sqrtThree, 1.0, 0.01);
    EXPECT_GE (lowest, -1.0);
    EXPECT_LT (highest, 1.0);
    // Over 200000 draws both ends of the range are reached to within 0.001.
    EXPECT_LT (lowest, -0.999);
    EXPECT_GT (highest, 0.999);
}
