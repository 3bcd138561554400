#include "engine/dsp/LinearPrediction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

TEST (LinearPrediction, LevinsonDurbinGivesThePredictorRecursionsCoefficients)
{
    // The plain recursion over the predictor a, against which the reflection coefficients and the
    // error are held: on two tones in noise, and on a low tone whose first coefficient would be
    // past the limit, so that the later steps go on from the limited value.
    const auto plain = [] (const std::vector<double>& r, int order, std::vector<double>& k)
    {
        std::vector<double> a (static_cast<size_t> (order) + 1, 0.0), old;
        a[0] = 1.0;
        double error = r[0];
        for (int m = 1; m <= order; ++m)
        {
            double acc = r[static_cast<size_t> (m)];
            for (int j = 1; j < m; ++j)
                acc += a[static_cast<size_t> (j)] * r[static_cast<size_t> (m - j)];
            const double km = std::clamp (-acc / error, -0.995, 0.995);
            old = a;
            for (int j = 1; j < m; ++j)
                a[static_cast<size_t> (j)] = old[static_cast<size_t> (j)] + km * old[static_cast<size_t> (m - j)];
            a[static_cast<size_t> (m)] = km;
            error *= 1.0 - km * km;
            k[static_cast<size_t> (m)] = km;
        }
        return error;
    };

    struct Case { const char* name; double secondTone; double noise; int order; bool limited; };
    for (const Case c : { Case { "two tones", 0.5, 1e-2, 64, false }, Case { "low tone", 0.0, 1e-3, 64, true },
                          Case { "low tone, order 7", 0.0, 0.0, 7, true } })
    {
        SCOPED_TRACE (c.name);
        constexpr int n = 1200;
        std::vector<double> x (n);
        std::uint32_t seed = 7;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double white = (static_cast<double> (seed >> 8) / 16777216.0 - 0.5) * c.noise;
            x[static_cast<size_t> (i)] = std::sin (0.03 * i) + c.secondTone * std::sin (0.31 * i + 1.0) + white;
        }
        std::vector<double> r (static_cast<size_t> (c.order) + 1, 0.0);
        for (int k = 0; k <= c.order; ++k)
            for (int i = k; i < n; ++i)
                r[static_cast<size_t> (k)] += x[static_cast<size_t> (i)] * x[static_cast<size_t> (i - k)];

        std::vector<double> expected (static_cast<size_t> (c.order) + 1, 0.0);
        const double expectedError = plain (r, c.order, expected);
        std::vector<float> reflection (static_cast<size_t> (c.order) + 1, 0.0f);
        const double error = levinsonDurbin (r.data(), c.order, reflection.data());

        EXPECT_NEAR (error, expectedError, 1e-9 * r[0]);
        bool limited = false;
        for (int m = 1; m <= c.order; ++m)
        {
            EXPECT_NEAR (reflection[static_cast<size_t> (m)], expected[static_cast<size_t> (m)], 1e-5) << m;
            limited = limited || std::abs (expected[static_cast<size_t> (m)]) == 0.995;
        }
        EXPECT_EQ (limited, c.limited);
    }
}
