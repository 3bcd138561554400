#pragma once

// The engine's vectorised inner loops, each beside its plain scalar version: the vocoder's
// autocorrelation, the pitch detector's difference function and the rate adapter's FIR. Each
// computes several independent sums side by side, one per lane; every lane adds its terms in
// the scalar loop's order with multiplies and adds kept apart (no fused multiply-add), so all
// versions give the same bits, which a table test holds them to. SSE2 is part of every x86-64
// target; the AVX2 version is compiled for GCC and Clang and chosen at run time, so the module
// still runs on any x86-64 processor.

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define MURMELIO_HAS_SSE2 1
#else
 #define MURMELIO_HAS_SSE2 0
#endif

#if MURMELIO_HAS_SSE2 && defined(__GNUC__)
 #include <immintrin.h>
 #define MURMELIO_HAS_AVX2 1
#else
 #define MURMELIO_HAS_AVX2 0
#endif

namespace murmelio
{

//==============================================================================
// Autocorrelation, lags k … k + Lanes − 1: lane j adds frame[m]·frame[m − k − j] for
// m = k … n − 1, reading frame[m − k − j] from `reversed` (reversed[i] = frame[n − 1 − i],
// with at least Lanes zeros after it), so the lanes' factors sit next to each other in memory.

template <int Lanes>
void correlatePassScalar (const double* frame, const double* reversed, int n, int k, double* out) noexcept
{
    const double* const h = reversed + (n - 1 + k);
    double acc[Lanes] = {};
    for (int m = k; m < n; ++m)
    {
        const double x = frame[m];
        const double* const hm = h - m;
        for (int j = 0; j < Lanes; ++j)
            acc[j] += x * hm[j];
    }
    for (int j = 0; j < Lanes; ++j)
        out[j] = acc[j];
}

#if MURMELIO_HAS_SSE2
template <int Lanes>
void correlatePassSse2 (const double* frame, const double* reversed, int n, int k, double* out) noexcept
{
    static_assert (Lanes % 2 == 0);
    const double* const h = reversed + (n - 1 + k);
    __m128d acc[Lanes / 2];
    for (auto& a : acc)
        a = _mm_setzero_pd();
    for (int m = k; m < n; ++m)
    {
        const __m128d x = _mm_set1_pd (frame[m]);
        const double* const hm = h - m;
        for (int q = 0; q < Lanes / 2; ++q)
            acc[q] = _mm_add_pd (acc[q], _mm_mul_pd (x, _mm_loadu_pd (hm + 2 * q)));
    }
    for (int q = 0; q < Lanes / 2; ++q)
        _mm_storeu_pd (out + 2 * q, acc[q]);
}
#endif

#if MURMELIO_HAS_AVX2
// AVX2 alone enables no fused multiply-add.
template <int Lanes>
__attribute__ ((target ("avx2"))) void correlatePassAvx2 (const double* frame, const double* reversed, int n, int k,
                                                           double* out) noexcept
{
    static_assert (Lanes % 4 == 0);
    const double* const h = reversed + (n - 1 + k);
    __m256d acc[Lanes / 4];
    for (auto& a : acc)
        a = _mm256_setzero_pd();
    for (int m = k; m < n; ++m)
    {
        const __m256d x = _mm256_set1_pd (frame[m]);
        const double* const hm = h - m;
        for (int q = 0; q < Lanes / 4; ++q)
            acc[q] = _mm256_add_pd (acc[q], _mm256_mul_pd (x, _mm256_loadu_pd (hm + 4 * q)));
    }
    for (int q = 0; q < Lanes / 4; ++q)
        _mm256_storeu_pd (out + 4 * q, acc[q]);
}

/** Whether this processor runs AVX2; the callers ask once, while the library loads. */
inline bool cpuSupportsAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}
#endif

/** The widest version that every target processor runs. */
template <int Lanes>
void correlatePass (const double* frame, const double* reversed, int n, int k, double* out) noexcept
{
#if MURMELIO_HAS_SSE2
    correlatePassSse2<Lanes> (frame, reversed, n, k, out);
#else
    correlatePassScalar<Lanes> (frame, reversed, n, k, out);
#endif
}

//==============================================================================
// Squared differences, for lags side by side: out[j] = Σ (window[i] − base[j − i])² over
// i = 0 … length − 1, in that order.

template <int Lanes>
void squaredDifferencesScalar (const float* window, const float* base, int length, float* out) noexcept
{
    float acc[Lanes] = {};
    for (int i = 0; i < length; ++i)
    {
        const float v = window[i];
        const float* const earlier = base - i;
        for (int j = 0; j < Lanes; ++j)
        {
            const float delta = v - earlier[j];
            acc[j] += delta * delta;
        }
    }
    for (int j = 0; j < Lanes; ++j)
        out[j] = acc[j];
}

#if MURMELIO_HAS_SSE2
template <int Lanes>
void squaredDifferencesSse2 (const float* window, const float* base, int length, float* out) noexcept
{
    static_assert (Lanes % 4 == 0);
    __m128 sums[Lanes / 4];
    for (auto& a : sums)
        a = _mm_setzero_ps();
    for (int i = 0; i < length; ++i)
    {
        const __m128 v = _mm_set1_ps (window[i]);
        const float* const earlier = base - i;
        for (int q = 0; q < Lanes / 4; ++q)
        {
            const __m128 delta = _mm_sub_ps (v, _mm_loadu_ps (earlier + 4 * q));
            sums[q] = _mm_add_ps (sums[q], _mm_mul_ps (delta, delta));
        }
    }
    for (int q = 0; q < Lanes / 4; ++q)
        _mm_storeu_ps (out + 4 * q, sums[q]);
}
#endif

template <int Lanes>
void squaredDifferences (const float* window, const float* base, int length, float* out) noexcept
{
#if MURMELIO_HAS_SSE2
    squaredDifferencesSse2<Lanes> (window, base, length, out);
#else
    squaredDifferencesScalar<Lanes> (window, base, length, out);
#endif
}

//==============================================================================
// FIR sums, outputs side by side: out[l] = Σ taps[tapStart + tapStride·q] · rows[q][offset + l]
// over q = 0 … terms − 1, in that order.

template <int Lanes>
void tapSumsScalar (const double* taps, int tapStart, int tapStride, int terms, const double* const* rows, int offset,
                    double* out) noexcept
{
    double sums[Lanes] = {};
    for (int q = 0; q < terms; ++q)
    {
        const double t = taps[tapStart + tapStride * q];
        const double* const row = rows[q] + offset;
        for (int l = 0; l < Lanes; ++l)
            sums[l] += t * row[l];
    }
    for (int l = 0; l < Lanes; ++l)
        out[l] = sums[l];
}

#if MURMELIO_HAS_SSE2
template <int Lanes>
void tapSumsSse2 (const double* taps, int tapStart, int tapStride, int terms, const double* const* rows, int offset,
                  double* out) noexcept
{
    static_assert (Lanes % 2 == 0);
    __m128d acc[Lanes / 2];
    for (auto& a : acc)
        a = _mm_setzero_pd();
    for (int q = 0; q < terms; ++q)
    {
        const __m128d t = _mm_set1_pd (taps[tapStart + tapStride * q]);
        const double* const row = rows[q] + offset;
        for (int l = 0; l < Lanes / 2; ++l)
            acc[l] = _mm_add_pd (acc[l], _mm_mul_pd (t, _mm_loadu_pd (row + 2 * l)));
    }
    for (int l = 0; l < Lanes / 2; ++l)
        _mm_storeu_pd (out + 2 * l, acc[l]);
}
#endif

template <int Lanes>
void tapSums (const double* taps, int tapStart, int tapStride, int terms, const double* const* rows, int offset,
              double* out) noexcept
{
#if MURMELIO_HAS_SSE2
    tapSumsSse2<Lanes> (taps, tapStart, tapStride, terms, rows, offset, out);
#else
    tapSumsScalar<Lanes> (taps, tapStart, tapStride, terms, rows, offset, out);
#endif
}

} // namespace murmelio
