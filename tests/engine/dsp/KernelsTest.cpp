#include "engine/dsp/Biquad.h"
#include "engine/dsp/Kernels.h"
#include "engine/dsp/Noise.h"
#include "engine/dsp/Oscillator.h"
#include "engine/dsp/kernels/LatticeRun.h"
#include "engine/dsp/kernels/LinearDesign.h"
#include "engine/dsp/kernels/SynthLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace murmelio;

// Every instruction set's kernels against the plain scalar ones, on lengths that do not fill
// the vectors evenly; the vector versions add in another order, so they agree to rounding.
namespace
{
std::vector<const KernelTable*> vectorTables()
{
    std::vector<const KernelTable*> tables;
    for (auto set : { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
        if (const auto* table = kernelTable (set))
            tables.push_back (table);
    return tables;
}

const char* nameOf (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::sse2: return "SSE2";
        case InstructionSet::avx2: return "AVX2";
        case InstructionSet::avx512: return "AVX-512";
        default: return "scalar";
    }
}

template <typename T>
std::vector<T> noise (size_t count, std::uint32_t seed, size_t zerosBefore = 0, size_t zerosAfter = 0)
{
    XorshiftNoise generator { seed };
    std::vector<T> values (zerosBefore + count + zerosAfter, T (0));
    for (size_t i = 0; i < count; ++i)
        values[zerosBefore + i] = static_cast<T> (generator.nextSample());
    return values;
}

const KernelTable& scalar() { return *kernelTable (InstructionSet::scalar); }
} // namespace

// The library loads the widest table this processor runs, or the one that the tests' hook
// MURMELIO_KERNELS names where this processor runs it (tests/CMakeLists.txt runs this test once
// more under every value, an unknown one included).
TEST (Kernels, TheLoadedTableIsTheWidestThisProcessorRunsOrTheOneTheTestsAskFor)
{
    const auto tables = vectorTables();
    ASSERT_FALSE (tables.empty());
    auto expected = tables.back()->instructionSet;
    if (const char* asked = std::getenv ("MURMELIO_KERNELS"))
    {
        const std::pair<std::string, InstructionSet> names[] { { "scalar", InstructionSet::scalar },
                                                               { "sse2", InstructionSet::sse2 },
                                                               { "avx2", InstructionSet::avx2 },
                                                               { "avx512", InstructionSet::avx512 } };
        for (const auto& [name, set] : names)
            if (name == asked && kernelTable (set) != nullptr)
                expected = set;
    }
    EXPECT_EQ (kernels().instructionSet, expected) << nameOf (kernels().instructionSet);
}

TEST (Kernels, CorrelationsAgreeWithTheScalarLoops)
{
    for (const auto* table : vectorTables())
    {
        for (const int n : { 64, 661, 1200 })
            for (const int maxLag : { 2, 13, 46, 64 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " n " << n << " lags " << maxLag);
                const auto frame = noise<double> (static_cast<size_t> (n), 3u + static_cast<std::uint32_t> (n), 72, 8);
                std::vector<double> expected (65), actual (65);
                scalar().autocorrelate (frame.data() + 72, n, maxLag, expected.data());
                table->autocorrelate (frame.data() + 72, n, maxLag, actual.data());
                for (int k = 0; k <= maxLag; ++k)
                    EXPECT_NEAR (actual[static_cast<size_t> (k)], expected[static_cast<size_t> (k)], 1e-12 * expected[0]) << k;
            }

        for (const int length : { 265, 288 })
            for (const int maxLag : { 5, 170, 185 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " W " << length << " lags " << maxLag);
                const auto frame = noise<float> (static_cast<size_t> (length + maxLag), 11u + static_cast<std::uint32_t> (length));
                const float* window = frame.data() + maxLag;
                std::vector<float> expected (static_cast<size_t> (maxLag)), actual (static_cast<size_t> (maxLag));
                scalar().squaredDifferences (window, length, maxLag, expected.data());
                table->squaredDifferences (window, length, maxLag, actual.data());
                for (int t = 0; t < maxLag; ++t)
                    EXPECT_NEAR (actual[static_cast<size_t> (t)], expected[static_cast<size_t> (t)],
                                 2e-6f * expected[static_cast<size_t> (t)]) << t;
            }
    }
}

TEST (Kernels, FirSumsAgreeWithTheScalarLoop)
{
    const auto taps = noise<double> (63, 5);
    const auto input = noise<double> (63 + 300, 9);
    const auto start = noise<double> (300, 13); // the sums are added to what is there
    for (const auto* table : vectorTables())
        for (const int count : { 1, 7, 31, 33, 300 })
            for (const int tapCount : { 31, 32, 63 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " count " << count << " taps " << tapCount);
                std::vector<double> expected (start.begin(), start.begin() + count), actual (expected);
                scalar().firSums (taps.data(), tapCount, input.data(), count, expected.data());
                table->firSums (taps.data(), tapCount, input.data(), count, actual.data());
                for (int o = 0; o < count; ++o)
                    EXPECT_NEAR (actual[static_cast<size_t> (o)], expected[static_cast<size_t> (o)], 1e-12) << o;
            }
}

// The level and gain kernels of every instruction set, the scalar ones included, against the
// exact values over the engine's range: powers (and amplitudes) from silence to far above full
// scale, gains from -120 dB to +60 dB, and powers of those with the power match's exponents. The
// worst relative error is 2e-7 for levels and gains (xsimd's logarithm and exponential, about one
// unit in the last place) and 2e-6 for powers (xsimd's power, about ten units); the oscillator's
// sine, in double precision, stays within 1e-15 of its amplitude.
TEST (Kernels, LevelsAndGainsStayWithinTheirStatedError)
{
    std::vector<float> powers, decibels;
    for (int i = 0; i <= 4000; ++i)
        powers.push_back (std::pow (10.0f, -16.0f + 22.0f * static_cast<float> (i) / 4000.0f));
    powers.push_back (0.0f);
    for (int i = 0; i <= 4001; ++i)
        decibels.push_back (-120.0f + 180.0f * static_cast<float> (i) / 4001.0f);

    auto tables = vectorTables();
    tables.push_back (&scalar());
    for (const auto* table : tables)
    {
        SCOPED_TRACE (nameOf (table->instructionSet));
        std::vector<float> out (powers.size());
        table->powerToDecibels (powers.data(), static_cast<int> (powers.size()), out.data());
        double worst = 0.0;
        for (size_t i = 0; i < powers.size(); ++i)
        {
            const double exact = 10.0 * std::log10 (static_cast<double> (powers[i] + 1e-14f));
            worst = std::max (worst, std::abs (out[i] - exact) / std::max (std::abs (exact), 1.0));
        }
        EXPECT_LT (worst, 2e-7) << "levels";

        table->amplitudeToDecibels (powers.data(), static_cast<int> (powers.size()) - 1, out.data());
        worst = 0.0;
        for (size_t i = 0; i + 1 < powers.size(); ++i)
        {
            const double exact = 20.0 * std::log10 (static_cast<double> (powers[i]));
            worst = std::max (worst, std::abs (out[i] - exact) / std::max (std::abs (exact), 1.0));
        }
        EXPECT_LT (worst, 2e-7) << "amplitudes";

        out.resize (decibels.size());
        table->decibelsToGain (decibels.data(), static_cast<int> (decibels.size()), out.data());
        worst = 0.0;
        for (size_t i = 0; i < decibels.size(); ++i)
        {
            const double exact = std::pow (10.0, static_cast<double> (decibels[i] * 0.05f));
            worst = std::max (worst, std::abs (out[i] - exact) / exact);
        }
        EXPECT_LT (worst, 2e-7) << "gains";

        // The oscillator's sine over a whole cycle: within 1e-15 of the exact value (a few
        // units in the last place of the amplitude, in double precision).
        std::vector<double> phases, sines (4001);
        for (int i = 0; i <= 4000; ++i)
            phases.push_back (static_cast<double> (i) / 4001.0);
        table->sines (phases.data(), static_cast<int> (phases.size()), -0.1834, sines.data());
        double worstSine = 0.0;
        for (size_t i = 0; i < phases.size(); ++i)
            worstSine = std::max (worstSine, std::abs (sines[i] + 0.1834 * std::sin (2.0 * M_PI * phases[i])));
        EXPECT_LT (worstSine, 1e-15 * 0.1834) << "sines";

        // Powers of power ratios, as the power match takes them.
        for (const float exponent : { 0.25f, 0.3f, 0.4f, 0.5f })
        {
            out.resize (powers.size() - 1);
            table->powers (powers.data(), static_cast<int> (out.size()), exponent, out.data());
            worst = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                const double exact = std::pow (static_cast<double> (powers[i]), static_cast<double> (exponent));
                worst = std::max (worst, std::abs (out[i] - exact) / exact);
            }
            EXPECT_LT (worst, 2e-6) << "powers " << exponent;
        }
    }
}

// The systolic lattice of every instruction set against the plain one: for orders with and
// without a lane for the stage below stage 1, stretches shorter and longer than the lanes, and
// glides that change inside the stretch (each to a target of its own, or to a standstill), also
// at its first sample and twice within the lanes' span; and runs with as many changes as a run of
// 512 samples at a hop of 16 takes (33), as many as the vector lattice holds (40), and one more,
// where the plain lattice takes over. The coefficients glide by the same additions in both, so
// they agree exactly; the samples and the state agree to rounding.
TEST (Kernels, LatticeRunsAgreeWithThePlainLattice)
{
    constexpr int maxOrder = LatticeRun::maxOrder;
    struct Case
    {
        int order, count;
        std::vector<int> changesAt;
        bool standstill;
    };
    // n changes spread over a run of `count` samples, the first at its first sample.
    const auto spread = [] (int n, int count)
    {
        std::vector<int> at;
        for (int i = 0; i < n; ++i)
            at.push_back (i * count / n);
        return at;
    };
    const Case cases[] {
        { 2, 1, {}, false }, { 3, 7, { 0 }, false }, { 17, 33, { 5 }, true }, { 46, 100, { 0, 40 }, false },
        { 63, 512, { 60, 250 }, false }, { 64, 512, { 1, 192, 384 }, false }, { 64, 31, { 10, 20 }, true },
        { 64, 200, { 3, 19 }, false }, { 54, 32, {}, false },
        { 64, 512, spread (33, 512), false }, { 46, 512, spread (40, 512), true }, { 64, 500, spread (41, 500), false },
    };

    for (const auto* table : vectorTables())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " order " << c.order << " count " << c.count);
            // A stable envelope (|k| < 0.9) and a glide toward another, as the vocoder makes them.
            const auto start = noise<float> (maxOrder + 1, 21u + static_cast<std::uint32_t> (c.order));
            const auto steps = noise<float> (maxOrder + 1, 25u);
            const auto state = noise<float> (maxOrder + 1, 27u);
            const auto carrier = noise<float> (static_cast<size_t> (c.count), 29u);

            struct Lattice
            {
                std::vector<float> k, step, s, out;
            };
            Lattice plain { std::vector<float> (maxOrder + 1), std::vector<float> (maxOrder + 1),
                            std::vector<float> (maxOrder + 1), std::vector<float> (static_cast<size_t> (c.count)) };
            for (int i = 0; i <= maxOrder; ++i)
            {
                plain.k[static_cast<size_t> (i)] = 0.9f * start[static_cast<size_t> (i)];
                plain.step[static_cast<size_t> (i)] = 1e-3f * steps[static_cast<size_t> (i)];
                plain.s[static_cast<size_t> (i)] = 0.1f * state[static_cast<size_t> (i)];
            }
            std::vector<std::vector<float>> goals;
            for (size_t j = 0; j < c.changesAt.size(); ++j)
            {
                const auto target = noise<float> (maxOrder + 1, 23u + static_cast<std::uint32_t> (c.count + 101 * j));
                goals.emplace_back (maxOrder + 1);
                for (int i = 0; i <= maxOrder; ++i)
                    goals.back()[static_cast<size_t> (i)] = 0.8f * target[static_cast<size_t> (i)];
            }
            Lattice vector = plain;

            std::vector<LatticeChange> changes;
            for (size_t i = 0; i < c.changesAt.size(); ++i)
                changes.push_back ({ c.changesAt[i], c.standstill && i == 1 ? nullptr : goals[i].data(), 1.0f / 192.0f });

            const auto runOn = [&] (const KernelTable& kernelsToRun, Lattice& l)
            {
                kernelsToRun.latticeRun ({ c.order, l.k.data(), l.step.data(), l.s.data(), carrier.data(), l.out.data(),
                                           c.count, changes.data(), static_cast<int> (changes.size()) });
            };
            runOn (scalar(), plain);
            runOn (*table, vector);

            EXPECT_EQ (vector.k, plain.k);
            EXPECT_EQ (vector.step, plain.step);
            float peak = 0.0f;
            for (float v : plain.out)
                peak = std::max (peak, std::abs (v));
            for (int n = 0; n < c.count; ++n)
                EXPECT_NEAR (vector.out[static_cast<size_t> (n)], plain.out[static_cast<size_t> (n)], 1e-5f * peak) << n;
            for (int i = 0; i < c.order; ++i)
                EXPECT_NEAR (vector.s[static_cast<size_t> (i)], plain.s[static_cast<size_t> (i)], 1e-5f * peak) << "state " << i;
        }
}

// The cascade of every instruction set gives the plain one's bits: from one section to more than
// the lanes hold, stretches shorter and longer than the cascade, run in place, from a running state.
TEST (Kernels, BiquadCascadesAgreeWithThePlainCascade)
{
    const auto input = noise<float> (512, 31);
    for (const auto* table : vectorTables())
        for (const int sections : { 1, 2, 4, 11, 16, 17 })
            for (const int count : { 1, 5, 16, 100, 512 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " sections " << sections << " count " << count);
                std::vector<Biquad> plain (static_cast<size_t> (sections));
                for (int j = 0; j < sections; ++j)
                {
                    auto& b = plain[static_cast<size_t> (j)];
                    b.makePeak (48000.0, 125.0 * std::pow (1.6, j), 1.4, j % 2 == 0 ? 9.0 : -6.0);
                    b.s1 = 0.01f * static_cast<float> (j);
                    b.s2 = -0.005f * static_cast<float> (j);
                }
                auto vector = plain;
                std::vector<float> expected (input.begin(), input.begin() + count), actual = expected;
                scalar().biquadCascade (expected.data(), expected.data(), count, plain.data(), sections);
                table->biquadCascade (actual.data(), actual.data(), count, vector.data(), sections);
                EXPECT_EQ (actual, expected);
                for (int j = 0; j < sections; ++j)
                {
                    EXPECT_EQ (vector[static_cast<size_t> (j)].s1, plain[static_cast<size_t> (j)].s1) << j;
                    EXPECT_EQ (vector[static_cast<size_t> (j)].s2, plain[static_cast<size_t> (j)].s2) << j;
                }
            }
}

// The one-pole low-pass of every instruction set, the plain loop included, against the same
// recursion in double precision: on squared noise with a silent stretch (a power follower's
// input falling away and coming back), for the engine's slowest and fastest coefficients, from a
// running state. The plain loop keeps the followers' form, which loses more where a loud sample
// meets a small power, so its bound is wider.
TEST (Kernels, OnePolesFollowTheRecursionToRounding)
{
    auto input = noise<float> (512, 47);
    for (auto& x : input)
        x *= x;
    std::fill (input.begin() + 200, input.begin() + 300, 0.0f);
    auto tables = vectorTables();
    tables.insert (tables.begin(), &scalar());
    for (const auto* table : tables)
        for (const float c : { 0.5f, 0.99587f, 0.99974f })
            for (const int count : { 1, 5, 16, 100, 512 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " c " << c << " count " << count);
                const float bound = table == &scalar() ? 2e-3f : 2e-6f;
                float state = 0.3f;
                double exact = state;
                std::vector<float> out (static_cast<size_t> (count));
                table->onePole (input.data(), count, c, state, out.data());
                for (int i = 0; i < count; ++i)
                {
                    exact = static_cast<double> (c) * exact + (1.0 - static_cast<double> (c)) * input[static_cast<size_t> (i)];
                    ASSERT_NEAR (out[static_cast<size_t> (i)], exact, bound * exact) << i;
                }
                EXPECT_EQ (state, out.back());
            }
}

// The synthesizer's pitch and cutoff laws against the scalar versions (double-precision power and
// tangent) over the whole MIDI range and envelope range, at low, common and high rates; the cutoff
// clamps at low rates, where the tangent is steepest.
TEST (Kernels, SynthPitchesAndCutoffsStayWithinTheirStatedError)
{
    std::vector<double> notes;
    for (int i = 0; i <= 1280; ++i)
        notes.push_back (-2.0 + 0.1 * i);
    std::vector<float> envelopes;
    for (int i = 0; i <= 1000; ++i)
        envelopes.push_back (0.001f * static_cast<float> (i));

    for (const auto* table : vectorTables())
        for (const double rate : { 8000.0, 22050.0, 48000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " rate " << rate);
            const auto n = static_cast<int> (notes.size());
            std::vector<double> expected (notes.size()), actual (notes.size());
            scalar().noteIncrements (notes.data(), n, rate, 0.5, expected.data());
            table->noteIncrements (notes.data(), n, rate, 0.5, actual.data());
            double worst = 0.0;
            for (size_t i = 0; i < notes.size(); ++i)
                worst = std::max (worst, std::abs (actual[i] - expected[i]) / expected[i]);
            EXPECT_LT (worst, 1e-15) << "increments";

            const LowpassLaw law { rate, 0.45f * static_cast<float> (rate), static_cast<float> (1.0 / 0.70710677f) };
            const auto m = static_cast<int> (envelopes.size());
            std::vector<float> g (envelopes.size()), h (g), exactG (g), exactH (g);
            scalar().lowpassCoefficients (envelopes.data(), m, law, exactG.data(), exactH.data());
            table->lowpassCoefficients (envelopes.data(), m, law, g.data(), h.data());
            double worstG = 0.0, worstH = 0.0;
            for (size_t i = 0; i < envelopes.size(); ++i)
            {
                worstG = std::max (worstG, std::abs (static_cast<double> (g[i]) - exactG[i]) / exactG[i]);
                worstH = std::max (worstH, std::abs (static_cast<double> (h[i]) - exactH[i]) / exactH[i]);
            }
            EXPECT_LT (worstG, 2e-6) << "g";
            EXPECT_LT (worstH, 2e-6) << "h";
        }
}

// The voices' low-passes side by side against one lane at a time: every lane count up to all
// lanes, stretches of one sample to the whole length, from a running state, with coefficients
// that change within the stretch.
TEST (Kernels, SynthLowpassesAgreeWithThePlainFilters)
{
    const auto input = noise<float> (SynthLanes::length * SynthLanes::maxLanes, 41);
    const LowpassLaw law { 48000.0, 21600.0f, static_cast<float> (1.0 / 0.70710677f) };
    for (const auto* table : vectorTables())
        for (const int laneCount : { 1, 3, 8, 10, 16 })
            for (const int count : { 1, 7, SynthLanes::length })
            {
                SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " lanes " << laneCount << " count " << count);
                auto plain = std::make_unique<SynthLanes>();
                plain->damping = law.damping;
                for (int j = 0; j < SynthLanes::length; ++j)
                    for (int v = 0; v < SynthLanes::maxLanes; ++v)
                    {
                        const float env = static_cast<float> ((v + j / 8) % 9) / 8.0f;
                        plain->input[j][v] = input[static_cast<size_t> (j * SynthLanes::maxLanes + v)];
                        plain->envelope[j][v] = env;
                        scalar().lowpassCoefficients (&env, 1, law, &plain->g[j][v], &plain->h[j][v]);
                    }
                for (int v = 0; v < SynthLanes::maxLanes; ++v)
                {
                    plain->state1[v] = 0.1f * static_cast<float> (v % 3);
                    plain->state2[v] = -0.05f * static_cast<float> (v % 4);
                }
                auto vector = std::make_unique<SynthLanes> (*plain);
                scalar().synthLowpasses (*plain, laneCount, count);
                table->synthLowpasses (*vector, laneCount, count);
                for (int v = 0; v < laneCount; ++v)
                {
                    for (int j = 0; j < count; ++j)
                        EXPECT_NEAR (vector->out[j][v], plain->out[j][v], 1e-5f) << "lane " << v << " sample " << j;
                    EXPECT_NEAR (vector->state1[v], plain->state1[v], 1e-5f) << "lane " << v;
                    EXPECT_NEAR (vector->state2[v], plain->state2[v], 1e-5f) << "lane " << v;
                }
            }
}

// The saw of every instruction set, the plain one included, against the oscillator itself: phases
// over whole cycles and right at the wrap, where the corrections act, for low and high pitches.
TEST (Kernels, SawSamplesAreTheOscillatorsFromColourOneHalfUp)
{
    std::vector<double> phases, increments;
    for (const double increment : { 0.001, 0.01, 0.1, 0.5 })
        for (int i = 0; i < 200; ++i)
        {
            const double p = i < 100 ? i / 100.0 : (i < 150 ? (i - 100) * increment / 50.0 : 1.0 - (i - 149) * increment / 51.0);
            phases.push_back (p);
            increments.push_back (increment);
        }
    auto tables = vectorTables();
    tables.push_back (&scalar());
    for (const auto* table : tables)
    {
        SCOPED_TRACE (nameOf (table->instructionSet));
        for (const int stride : { 1, 3 })
        {
            const int count = static_cast<int> (phases.size()) - 3; // a partial batch at the end
            std::vector<float> out (phases.size() * 3);
            table->sawSamples (phases.data(), increments.data(), count, 1.732f, out.data(), stride);
            for (int i = 0; i < count; ++i)
            {
                const auto k = static_cast<size_t> (i);
                const float expected = 1.732f * oscillatorSampleAt (phases[k], increments[k], 0.5f, -0.1834 * std::sin (2.0 * M_PI * phases[k]));
                EXPECT_NEAR (out[k * static_cast<size_t> (stride)], expected, 1e-6f) << "phase " << phases[k] << " increment " << increments[k];
            }
        }
    }
}

// Filters run a stretch at a time against the same filters sample by sample: a cascade of three
// biquads of 6 states with its second and third sections' outputs, beside a 4-state pair, from a
// running state, on lengths that leave a partial stretch; both the one-sample form of every
// table and the biquads' own arithmetic agree to rounding, outputs and states alike.
TEST (Kernels, LinearRunsFollowTheFiltersTheyWereDesignedFrom)
{
    std::array<Biquad, 3> sections;
    sections[0].makePeak (48000.0, 300.0, 0.7, 9.0);
    sections[1].makeLowPass (48000.0, 4500.0, 0.7071);
    sections[2].makeHighPass (192000.0, 6800.0, 2.0);
    for (size_t j = 0; j < sections.size(); ++j)
    {
        sections[j].s1 = 0.02f * static_cast<float> (j + 1);
        sections[j].s2 = -0.01f * static_cast<float> (j + 1);
    }
    const auto biquadStep = [] (const Biquad& b, double x, const double* s, double* next)
    {
        const double y = b.b0 * x + s[0];
        next[0] = b.b1 * x - b.a1 * y + s[1];
        next[1] = b.b2 * x - b.a2 * y;
        return y;
    };
    LinearSystem cascade, pair;
    designLinearSystem (cascade, 6, 2, [&] (const double* s, double x, double* next, double* y)
    {
        y[0] = biquadStep (sections[1], biquadStep (sections[0], x, s, next), s + 2, next + 2);
        y[1] = biquadStep (sections[2], y[0], s + 4, next + 4);
    });
    designLinearSystem (pair, 4, 1, [&] (const double* s, double x, double* next, double* y)
    { y[0] = biquadStep (sections[2], biquadStep (sections[2], x, s, next), s + 2, next + 2); });

    const auto input = noise<float> (300, 41);
    std::vector<const KernelTable*> tables { &scalar() };
    for (const auto* table : vectorTables())
        tables.push_back (table);

    for (const int count : { 1, 7, 8, 13, 64, 300 })
    {
        // The biquads themselves, sample by sample.
        auto direct = sections;
        std::vector<float> second ((size_t) count), third ((size_t) count), twice ((size_t) count);
        Biquad p0 = sections[2], p1 = sections[2];
        for (int n = 0; n < count; ++n)
        {
            second[(size_t) n] = direct[1].processSample (direct[0].processSample (input[(size_t) n]));
            third[(size_t) n] = direct[2].processSample (second[(size_t) n]);
            twice[(size_t) n] = p1.processSample (p0.processSample (input[(size_t) n]));
        }

        for (const auto* table : tables)
        {
            SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " count " << count);
            float cascadeState[LinearSystem::maxStates] {}, pairState[LinearSystem::maxStates] {};
            for (size_t j = 0; j < sections.size(); ++j)
            {
                cascadeState[2 * j] = sections[j].s1;
                cascadeState[2 * j + 1] = sections[j].s2;
            }
            pairState[0] = pairState[2] = sections[2].s1;
            pairState[1] = pairState[3] = sections[2].s2;
            std::vector<float> outSecond ((size_t) count), outThird ((size_t) count), outTwice ((size_t) count);
            const LinearRun run { { &cascade, &pair }, { cascadeState, pairState }, { { outSecond.data(), outThird.data() }, { outTwice.data(), nullptr } },
                                  2, input.data(), count };
            table->linearRun (run);

            for (int n = 0; n < count; ++n)
            {
                EXPECT_NEAR (outSecond[(size_t) n], second[(size_t) n], 1e-5f) << n;
                EXPECT_NEAR (outThird[(size_t) n], third[(size_t) n], 1e-5f) << n;
                EXPECT_NEAR (outTwice[(size_t) n], twice[(size_t) n], 1e-5f) << n;
            }
            for (size_t j = 0; j < sections.size(); ++j)
            {
                EXPECT_NEAR (cascadeState[2 * j], direct[j].s1, 1e-5f) << j;
                EXPECT_NEAR (cascadeState[2 * j + 1], direct[j].s2, 1e-5f) << j;
            }
            EXPECT_NEAR (pairState[2], p1.s1, 1e-5f);
            EXPECT_NEAR (pairState[3], p1.s2, 1e-5f);
        }
    }
}

// The resampled frame of every instruction set gives the plain one's bits: read steps below and
// above one, lengths that do not fill the vectors, the newest sample early in the ring, so that
// the reads wrap part-way through the frame.
TEST (Kernels, ResampledFramesGiveThePlainFramesBits)
{
    constexpr int ringLength = 3000;
    auto ring = noise<float> (ringLength + 1, 41);
    ring[ringLength] = ring[0];
    const auto window = noise<float> (1200, 43);
    for (const auto* table : vectorTables())
        for (const double step : { 0.899, 1.129, 2.0 })
            for (const int count : { 1, 17, 1199 })
                for (const int newest : { 5, 2999 })
                {
                    SCOPED_TRACE (testing::Message() << nameOf (table->instructionSet) << " step " << step << " count "
                                                     << count << " newest " << newest);
                    std::vector<int> back (static_cast<size_t> (count));
                    std::vector<float> fraction (static_cast<size_t> (count));
                    for (int i = 0; i < count; ++i)
                    {
                        const double position = -static_cast<double> (count - i) * step;
                        back[static_cast<size_t> (i)] = static_cast<int> (-std::floor (position));
                        fraction[static_cast<size_t> (i)] = static_cast<float> (position - std::floor (position));
                    }
                    std::vector<double> expected (static_cast<size_t> (count)), actual (static_cast<size_t> (count));
                    scalar().resampledFrame (ring.data(), ringLength, newest, back.data(), fraction.data(), window.data(),
                                             count, expected.data());
                    table->resampledFrame (ring.data(), ringLength, newest, back.data(), fraction.data(), window.data(),
                                           count, actual.data());
                    EXPECT_EQ (actual, expected);
                }
}
