#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The vocoder's resampled, windowed analysis frame: each entry interpolates the ring of voice
// at its own fixed offset back from the newest sample. The vector version gathers the two
// samples of a batch of entries at once and does the same float arithmetic, so it gives the
// plain version's bits.
namespace murmelio::simdkernels
{
namespace
{

inline void resampledFrameScalar (const float* ring, int ringLength, int newest, const int* back, const float* fraction,
                                  const float* window, int count, double* out) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        int k = newest - back[i];
        if (k < 0)
            k += ringLength;
        const float s = ring[k];
        out[i] = (s + fraction[i] * (ring[k + 1] - s)) * window[i];
    }
}

namespace frame
{
// The lanes of a batch of floats stored as doubles.
template <class Arch>
inline void storeWidened (const xsimd::batch<float, Arch>& x, double* out) noexcept
{
#if XSIMD_WITH_AVX512F
    if constexpr (std::is_base_of<xsimd::avx512f, Arch>::value)
    {
        _mm512_storeu_pd (out, _mm512_cvtps_pd (_mm512_castps512_ps256 (x)));
        _mm512_storeu_pd (out + 8, _mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (x), 1))));
        return;
    }
#endif
#if XSIMD_WITH_AVX
    if constexpr (std::is_base_of<xsimd::avx, Arch>::value)
    {
        _mm256_storeu_pd (out, _mm256_cvtps_pd (_mm256_castps256_ps128 (x)));
        _mm256_storeu_pd (out + 4, _mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)));
        return;
    }
#endif
#if XSIMD_WITH_SSE2
    if constexpr (std::is_base_of<xsimd::sse2, Arch>::value)
    {
        _mm_storeu_pd (out, _mm_cvtps_pd (x));
        _mm_storeu_pd (out + 2, _mm_cvtps_pd (_mm_movehl_ps (x, x)));
        return;
    }
#endif
    alignas (64) float lanes[xsimd::batch<float, Arch>::size];
    x.store_aligned (lanes);
    for (std::size_t i = 0; i < xsimd::batch<float, Arch>::size; ++i)
        out[i] = lanes[i];
}

// ring[k] for the lanes of k. This xsimd gathers lane by lane, so the instructions are named here.
template <class Arch>
inline xsimd::batch<float, Arch> gather (const float* ring, const xsimd::batch<std::int32_t, Arch>& k) noexcept
{
#if XSIMD_WITH_AVX512F
    if constexpr (std::is_base_of<xsimd::avx512f, Arch>::value)
        return _mm512_i32gather_ps (k, ring, 4);
#endif
#if XSIMD_WITH_AVX2
    if constexpr (std::is_base_of<xsimd::avx2, Arch>::value)
        return _mm256_i32gather_ps (ring, k, 4);
#endif
    alignas (64) std::int32_t index[xsimd::batch<float, Arch>::size];
    alignas (64) float values[xsimd::batch<float, Arch>::size];
    k.store_aligned (index);
    for (std::size_t i = 0; i < xsimd::batch<float, Arch>::size; ++i)
        values[i] = ring[index[i]];
    return xsimd::batch<float, Arch>::load_aligned (values);
}
} // namespace frame

template <class Arch>
void resampledFrameSimd (const float* ring, int ringLength, int newest, const int* back, const float* fraction,
                         const float* window, int count, double* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Index = xsimd::batch<std::int32_t, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    const Index newestIndex (newest), length (ringLength), zero (0);
    int i = 0;
    for (; i + width <= count; i += width)
    {
        Index k = newestIndex - Index::load_unaligned (back + i);
        k = xsimd::select (k < zero, k + length, k);
        const Batch s = frame::gather (ring, k);
        const Batch next = frame::gather (ring + 1, k);
        const Batch value = (s + Batch::load_unaligned (fraction + i) * (next - s)) * Batch::load_unaligned (window + i);
        frame::storeWidened (value, out + i);
    }
    resampledFrameScalar (ring, ringLength, newest, back + i, fraction + i, window + i, count - i, out + i);
}

} // namespace
} // namespace murmelio::simdkernels
