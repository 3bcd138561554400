/*
 * Checks that the SSE2 version of each of three lane kernels writes the same bits as the scalar
 * version: the correlation passes, the squared differences and the tap sums. Where the AVX2
 * version is built and the processor offers it, that version is held to the same bits. Inputs come
 * from seeded XorshiftNoise, so every run sees the same data, and each case compares the first
 * `lanes` outputs byte for byte. Function pointers are grouped per lane width in Versions, and a
 * null AVX2 entry means only SSE2 is checked. Without SSE2 the tests skip.
 */
#include "engine/dsp/LaneKernels.h"
#include "engine/dsp/Noise.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace murmelio;

// Every vector version of a kernel must give the scalar version's bits, for every lane width the
// engine uses and for lengths that do not fill the lanes evenly.
namespace
{
// Seeds a new generator on each call, so two calls with one seed give the same sequence and a
// shorter call is a prefix of a longer one.
template <typename T>
std::vector<T> noise (size_t count, std::uint32_t seed)
{
    XorshiftNoise generator { seed };
    std::vector<T> values (count);
    for (auto& v : values)
        v = static_cast<T> (generator.nextSample());
    return values;
}

template <typename T>
bool sameBits (const T* a, const T* b, int count)
{
    // Compares bytes rather than values, so a NaN, +0 against −0, or any rounding difference at
    // all counts as a mismatch.
    return std::memcmp (a, b, sizeof (T) * static_cast<size_t> (count)) == 0;
}

// The AVX2 versions exist only where the compiler can target them, and run only where the
// processor has them.
#if MURMELIO_HAS_AVX2
 #define MURMELIO_AVX2_VERSION(kernel) &kernel
bool avx2() noexcept { return cpuSupportsAvx2(); }
#else
 // Without AVX2 compiled in, every AVX2 slot is null and avx2() reports false, so the AVX2
 // branches below never run.
 #define MURMELIO_AVX2_VERSION(kernel) nullptr
bool avx2() noexcept { return false; }
#endif

using CorrelateKernel = void (*) (const double*, const double*, int, int, double*) noexcept;
using DifferenceKernel = void (*) (const float*, const float*, int, float*) noexcept;
using TapKernel = void (*) (const double*, int, int, int, const double* const*, int, double*) noexcept;

template <typename Kernel>
struct Versions
{
    // Number of outputs the kernel writes and the test compares; the output buffers are sized for
    // the widest case.
    int lanes;
    Kernel scalar;
    Kernel sse2;
    Kernel avx2;
};
} // namespace

TEST (LaneKernels, CorrelationPassesAgreeBitForBit)
{
#if MURMELIO_HAS_SSE2
    const Versions<CorrelateKernel> versions[] {
        { 2, &correlatePassScalar<2>, &correlatePassSse2<2>, nullptr },
        { 4, &correlatePassScalar<4>, &correlatePassSse2<4>, MURMELIO_AVX2_VERSION (correlatePassAvx2<4>) },
        { 8, &correlatePassScalar<8>, &correlatePassSse2<8>, MURMELIO_AVX2_VERSION (correlatePassAvx2<8>) },
        { 16, &correlatePassScalar<16>, &correlatePassSse2<16>, MURMELIO_AVX2_VERSION (correlatePassAvx2<16>) },
        { 32, &correlatePassScalar<32>, &correlatePassSse2<32>, MURMELIO_AVX2_VERSION (correlatePassAvx2<32>) },
    };
    // None of these lengths fills 32 lanes evenly (1200 = 37·32 + 16), and 661 fills none of the
    // widths; the seed differs per length.
    for (const int n : { 64, 661, 1200 })
    {
        const auto frame = noise<double> (static_cast<size_t> (n), 3u + static_cast<std::uint32_t> (n));
        // The frame is reversed into the front, followed by 32 zeros, as many as the widest lane
        // count.
        std::vector<double> reversed (static_cast<size_t> (n) + 32, 0.0);
        for (int i = 0; i < n; ++i)
            reversed[static_cast<size_t> (n - 1 - i)] = frame[static_cast<size_t> (i)];

        for (const auto& v : versions)
            for (const int k : { 0, 1, 17, 48 })
            {
                SCOPED_TRACE (testing::Message() << "n " << n << " lanes " << v.lanes << " k " << k);
                // Sized for 32 lanes; only the first v.lanes entries are compared.
                double scalar[32], vector[32];
                v.scalar (frame.data(), reversed.data(), n, k, scalar);
                v.sse2 (frame.data(), reversed.data(), n, k, vector);
                EXPECT_TRUE (sameBits (scalar, vector, v.lanes)) << "SSE2";
                // Run only when the entry exists and the processor offers AVX2 at run time.
                if (v.avx2 != nullptr && avx2())
                {
                    v.avx2 (frame.data(), reversed.data(), n, k, vector);
                    EXPECT_TRUE (sameBits (scalar, vector, v.lanes)) << "AVX2";
                }
            }
    }
#else
    GTEST_SKIP() << "no vector versions on this target";
#endif
}

TEST (LaneKernels, SquaredDifferencesAgreeBitForBit)
{
#if MURMELIO_HAS_SSE2
    const Versions<DifferenceKernel> versions[] {
        { 4, &squaredDifferencesScalar<4>, &squaredDifferencesSse2<4>, nullptr },
        { 16, &squaredDifferencesScalar<16>, &squaredDifferencesSse2<16>, nullptr },
    };
    // 33 = 2·16 + 1 and 265 = 16·16 + 9 leave a remainder for both widths, and 1 is below either.
    for (const int length : { 1, 33, 265 })
    {
        const auto window = noise<float> (static_cast<size_t> (length), 11u);
        const auto earlier = noise<float> (static_cast<size_t> (length) + 16, 12u);
        for (const auto& v : versions)
        {
            SCOPED_TRACE (testing::Message() << "length " << length << " lanes " << v.lanes);
            float scalar[16], vector[16];
            // Index length − 1 of earlier, which holds 16 more samples than the window; for length
            // 33 that is index 32 of 49.
            const float* base = earlier.data() + length - 1;
            v.scalar (window.data(), base, length, scalar);
            v.sse2 (window.data(), base, length, vector);
            EXPECT_TRUE (sameBits (scalar, vector, v.lanes));
        }
    }
#else
    GTEST_SKIP() << "no vector versions on this target";
#endif
}

TEST (LaneKernels, TapSumsAgreeBitForBit)
{
#if MURMELIO_HAS_SSE2
    const Versions<TapKernel> versions[] {
        { 2, &tapSumsScalar<2>, &tapSumsSse2<2>, nullptr },
        { 8, &tapSumsScalar<8>, &tapSumsSse2<8>, nullptr },
    };
    const auto taps = noise<double> (63, 21u);
    const auto signal = noise<double> (400, 22u);
    const double* rows[63];
    // Row q starts 2q samples into the signal, so the last row starts at 124, and with offset 200
    // at index 324 of 400.
    for (int q = 0; q < 63; ++q)
        rows[q] = signal.data() + 2 * q;

    struct Layout { int tapStart, tapStride, terms; };
    // Each layout stays within the 63 taps: all of them, the even ones 0–62, or the odd ones 1–61.
    for (const Layout layout : { Layout { 0, 1, 63 }, Layout { 0, 2, 32 }, Layout { 1, 2, 31 } })
        for (const auto& v : versions)
            for (const int offset : { 0, 5, 200 })
            {
                SCOPED_TRACE (testing::Message() << "stride " << layout.tapStride << " lanes " << v.lanes << " offset " << offset);
                double scalar[8], vector[8];
                v.scalar (taps.data(), layout.tapStart, layout.tapStride, layout.terms, rows, offset, scalar);
                v.sse2 (taps.data(), layout.tapStart, layout.tapStride, layout.terms, rows, offset, vector);
                EXPECT_TRUE (sameBits (scalar, vector, v.lanes));
            }
#else
    GTEST_SKIP() << "no vector versions on this target";
#endif
}
