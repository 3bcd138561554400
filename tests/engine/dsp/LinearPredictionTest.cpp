#include "engine/dsp/LinearPrediction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace murmelio;

TEST (LinearPrediction, AnalysisWindowRisesAsARaisedCosineAndFallsAsAQuarterCosine)
{
    struct Case { int length; float riseFraction; int rise; };
    for (const Case c : { Case { 64, 0.75f, 48 }, Case { 1200, 0.75f, 900 }, Case { 662, 0.9f, 595 },
                          Case { 10, 0.0f, 1 }, Case { 10, 1.0f, 9 } })
    {
        SCOPED_TRACE (testing::Message() << c.length << " " << c.riseFraction);
        std::vector<float> w (static_cast<size_t> (c.length));
        makeAnalysisWindow (w.data(), c.length, c.riseFraction);
        const int fall = c.length - c.rise;
        const auto at = [&w] (int i) { return static_cast<double> (w[static_cast<size_t> (i)]); };

        // The rise is sin² of a quarter turn: mirrored about its middle its halves add to 1.
        for (int i = 0; i < c.rise; ++i)
            EXPECT_NEAR (at (i) + at (c.rise - 1 - i), 1.0, 1e-6) << i;
        // The fall is a cosine over a quarter turn: mirrored, the squares add to 1.
        for (int j = 0; j < fall; ++j)
            EXPECT_NEAR (at (c.rise + j) * at (c.rise + j) + at (c.length - 1 - j) * at (c.length - 1 - j), 1.0, 1e-6) << j;

        EXPECT_NEAR (at (0), std::pow (std::sin (M_PI / (4.0 * c.rise)), 2.0), 1e-6);
        EXPECT_NEAR (at (c.length - 1), std::sin (M_PI / (4.0 * fall)), 1e-6);
        // It rises to its peak at the turn from rise to fall and falls from there.
        for (int i = 1; i < c.length; ++i)
            EXPECT_TRUE (i == c.rise || (at (i) > at (i - 1)) == (i < c.rise)) << i;
    }
}

TEST (LinearPrediction, LagWindowIsGaussianInTheLag)
{
    // At lag 10 the argument 2π·bandwidth·k/rate is 1: e^−½ there, and ln w(k) grows with k².
    constexpr double rate = 48000.0;
    const double bandwidth = rate / (2.0 * M_PI * 10.0);
    double lag[65];
    makeLagWindow (lag, 64, bandwidth, rate);
    EXPECT_EQ (lag[0], 1.001);
    EXPECT_NEAR (lag[10], std::exp (-0.5), 1e-12);
    for (int k = 1; k <= 32; ++k)
        EXPECT_NEAR (std::log (lag[2 * k]), 4.0 * std::log (lag[k]), 1e-9) << k;
}

TEST (LinearPrediction, LevinsonDurbinRecoversKnownProcesses)
{
    // AR(1), x[n] = ρ·x[n−1] + e: r[k] = ρ^k, one reflection coefficient −ρ, error 1 − ρ².
    {
        constexpr double rho = 0.8;
        double r[5];
        for (int k = 0; k < 5; ++k)
            r[k] = std::pow (rho, k);
        float reflection[5] {};
        EXPECT_NEAR (levinsonDurbin (r, 4, reflection), 1.0 - rho * rho, 1e-12);
        EXPECT_NEAR (reflection[1], -rho, 1e-7);
        for (int k = 2; k <= 4; ++k)
            EXPECT_NEAR (reflection[k], 0.0f, 1e-7f) << k;
    }

    // AR(2) with A(z) = 1 + a1·z^−1 + a2·z^−2: the Yule-Walker correlations give k2 = a2, and the
    // step-up of the reflections gives back a1 and a2.
    {
        constexpr double a1 = -1.2, a2 = 0.5;
        double r[4] = { 1.0, -a1 / (1.0 + a2), 0.0, 0.0 };
        r[2] = -a1 * r[1] - a2;
        r[3] = -a1 * r[2] - a2 * r[1];
        float reflection[4] {};
        levinsonDurbin (r, 3, reflection);
        EXPECT_NEAR (reflection[1], -r[1], 1e-7);
        EXPECT_NEAR (reflection[2], a2, 1e-7);
        EXPECT_NEAR (reflection[3], 0.0f, 1e-7f);
        double a[4] = { 0.0, 0.0, 0.0, 7.0 };
        reflectionToDirectForm (reflection, 2, a);
        EXPECT_EQ (a[0], 1.0);
        EXPECT_NEAR (a[1], a1, 1e-6);
        EXPECT_NEAR (a[2], a2, 1e-6);
        EXPECT_EQ (a[3], 7.0); // past the order: untouched
    }

    // A constant would need k1 = −1: the limit keeps the lattice stable, and the recursion goes
    // on from the limited value (k2 = −(1 − 0.995)/(1 − 0.995²) = −1/1.995).
    {
        const double r[3] = { 1.0, 1.0, 1.0 };
        float reflection[3] {};
        const double k2 = -1.0 / 1.995;
        EXPECT_NEAR (levinsonDurbin (r, 2, reflection), (1.0 - 0.995 * 0.995) * (1.0 - k2 * k2), 1e-12);
        EXPECT_FLOAT_EQ (reflection[1], -0.995f);
        EXPECT_NEAR (reflection[2], k2, 1e-7);
    }
}
