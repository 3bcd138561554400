#pragma once

#include "engine/dsp/Oscillator.h"
#include "engine/dsp/kernels/SimdSupport.h"
#include "engine/dsp/kernels/SynthLanes.h"

// The synthesizer's voices side by side: their phase increments and low-pass coefficients where
// they change, and their low-passes over a stretch with one voice in each vector lane. The vector
// increments take xsimd's double-precision power of two (within 1e-15 relative of the scalar
// ones); the vector coefficients its single-precision exponential and tangent, within 2e-6
// relative of the scalar double-precision ones (the worst at the lowest rates, where the cutoff
// reaches 0.45 of the rate and the tangent is steep; within 4e-7 from 22.05 kHz up).
namespace murmelio::simdkernels
{
namespace
{

inline void noteIncrementsScalar (const double* notes, int count, double sampleRate, double maxIncrement,
                                  double* out) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = simd::smaller (440.0 * ::pow (2.0, (notes[i] - 69.0) / 12.0) / sampleRate, maxIncrement);
}

template <class Arch>
void noteIncrementsSimd (const double* notes, int count, double sampleRate, double maxIncrement, double* out) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    const Batch rate (sampleRate), most (maxIncrement);
    simd::map<Arch> (notes, count, out, [rate, most] (Batch m) MURMELIO_INLINE_LAMBDA {
        return xsimd::min (Batch (440.0) * xsimd::exp2 ((m - Batch (69.0)) / Batch (12.0)) / rate, most);
    });
}

// The coefficients of the topology-preserving state-variable low-pass: g = tan(π·cutoff/rate),
// h = 1/(1 + damping·g + g²), for the cutoff min(5000·0.06^(1 − envelope), maxCutoff).
inline void lowpassCoefficientsScalar (const float* envelopes, int count, const LowpassLaw& law, float* g,
                                       float* h) noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    for (int i = 0; i < count; ++i)
    {
        const float cutoff = simd::smaller (5000.0f * ::powf (0.06f, 1.0f - envelopes[i]), law.maxCutoff);
        g[i] = static_cast<float> (::tan (pi * cutoff / law.sampleRate));
        h[i] = static_cast<float> (1.0 / (1.0 + law.damping * g[i] + g[i] * g[i]));
    }
}

template <class Arch>
void lowpassCoefficientsSimd (const float* envelopes, int count, const LowpassLaw& law, float* g, float* h) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    const Batch logBase (::logf (0.06f)), most (law.maxCutoff), one (1.0f), damping (law.damping);
    const Batch piOverRate (static_cast<float> (3.141592653589793238462643383279502884 / law.sampleRate));
    const auto step = [&] (Batch env, float* gOut, float* hOut) MURMELIO_INLINE_LAMBDA {
        const Batch cutoff = xsimd::min (Batch (5000.0f) * xsimd::exp (logBase * (one - env)), most);
        const Batch gain = xsimd::tan (cutoff * piOverRate);
        gain.store_unaligned (gOut);
        (one / (one + damping * gain + gain * gain)).store_unaligned (hOut);
    };
    int i = 0;
    for (; i + width <= count; i += width)
        step (Batch::load_unaligned (envelopes + i), g + i, h + i);
    if (i < count)
    {
        alignas (64) float env[width] {}, gains[width], hs[width];
        simd::copy (envelopes + i, count - i, env);
        step (Batch::load_unaligned (env), gains, hs);
        simd::copy (gains, count - i, g + i);
        simd::copy (hs, count - i, h + i);
    }
}

// The carrier oscillator from colour 0.5 up: a saw with its PolyBLEP corrections at the wrap
// and the added sine that strengthens the fundamental.
inline void sawSamplesScalar (const double* phases, const double* increments, int count, float gain, float* out,
                              int outStride) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    for (int i = 0; i < count; ++i)
        out[i * outStride] = gain * oscillatorSampleAt (phases[i], increments[i], 0.5f, -0.1834 * ::sin (twoPi * phases[i]));
}

// The vector saw takes its added sine from a polynomial rather than from xsimd's sine: the phase
// folded onto a quarter cycle either side of zero, then the odd Taylor series of sin to the 13th
// power, whose worst relative error there is (π/2)^15/15! ≈ 7e-10. The corrections at the wrap,
// which need two divisions, are computed only for the batches that hold a phase near it.
template <class Arch>
void sawSamplesSimd (const double* phases, const double* increments, int count, float gain, float* out,
                     int outStride) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    const Batch one (1.0), two (2.0), half (0.5), quarter (0.25), zero (0.0);
    const Batch twoPi (6.283185307179586476925286766559), sineScale (-0.1834), scale (static_cast<double> (gain));
    // 1/(2k+1)! with alternating signs, k = 1 … 6.
    const Batch c3 (-1.0 / 6.0), c5 (1.0 / 120.0), c7 (-1.0 / 5040.0), c9 (1.0 / 362880.0), c11 (-1.0 / 39916800.0),
        c13 (1.0 / 6227020800.0);
    alignas (64) double p[width], increment[width], y[width];
    for (int i = 0; i < count; i += width)
    {
        const int n = simd::smaller (width, count - i);
        const double* phaseAt = phases + i;
        const double* incrementAt = increments + i;
        if (n < width)
        {
            // The last, partial batch through a padded copy (the padding's phase 0.5 needs no correction).
            simd::fill (p, width, 0.5);
            simd::fill (increment, width, 0.25);
            simd::copy (phaseAt, n, p);
            simd::copy (incrementAt, n, increment);
            phaseAt = p;
            incrementAt = increment;
        }
        const Batch phase = Batch::load_unaligned (phaseAt), step = Batch::load_unaligned (incrementAt);

        // sin(2π·phase) = sin(2π·q) for q = phase − 1 on the upper half, and sin(π − x) = sin(x)
        // folds q onto −1/4 … 1/4.
        const Batch centred = xsimd::select (phase >= half, phase - one, phase);
        const Batch folded = xsimd::select (centred > quarter, half - centred,
                                            xsimd::select (centred < -quarter, -half - centred, centred));
        const Batch x = twoPi * folded, x2 = x * x;
        const Batch series = xsimd::fma (xsimd::fma (xsimd::fma (xsimd::fma (xsimd::fma (xsimd::fma (c13, x2, c11), x2, c9), x2, c7), x2, c5), x2, c3), x2, one);
        Batch sample = xsimd::fma (sineScale * x, series, two * phase - one);

        const auto rises = step > phase, falls = phase > one - step;
        if (xsimd::any (rises || falls))
        {
            const Batch rising = phase / step, falling = (phase - one) / step;
            sample -= xsimd::select (rises, two * rising - rising * rising - one,
                                     xsimd::select (falls, falling * falling + two * falling + one, zero));
        }
        (scale * sample).store_aligned (y);
        // Converted as a whole batch, then stored a lane at a time (the output is strided).
        alignas (64) float converted[width];
        for (int j = 0; j < width; ++j)
            converted[j] = static_cast<float> (y[j]);
        float* to = out + i * outStride;
        for (int j = 0; j < n; ++j, to += outStride)
            *to = converted[j];
    }
}

inline void synthLowpassesScalar (SynthLanes& lanes, int laneCount, int count) noexcept
{
    for (int v = 0; v < laneCount; ++v)
    {
        float s1 = lanes.state1[v], s2 = lanes.state2[v];
        for (int j = 0; j < count; ++j)
        {
            const float g = lanes.g[j][v];
            const float highPass = lanes.h[j][v] * (lanes.input[j][v] - s1 * (g + lanes.damping) - s2);
            const float bandPass = highPass * g + s1;
            s1 = highPass * g + bandPass;
            const float lowPass = bandPass * g + s2;
            s2 = bandPass * g + lowPass;
            const float env = lanes.envelope[j][v];
            lanes.out[j][v] = lowPass * env * env * ::sqrtf (env);
        }
        lanes.state1[v] = s1;
        lanes.state2[v] = s2;
    }
}

template <class Arch>
void synthLowpassesSimd (SynthLanes& lanes, int laneCount, int count) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    static_assert (SynthLanes::maxLanes % width == 0);
    const Batch damping (lanes.damping);
    for (int v = 0; v < laneCount; v += width)
    {
        Batch s1 = Batch::load_aligned (lanes.state1 + v), s2 = Batch::load_aligned (lanes.state2 + v);
        for (int j = 0; j < count; ++j)
        {
            const Batch g = Batch::load_aligned (lanes.g[j] + v);
            const Batch x = Batch::load_aligned (lanes.input[j] + v);
            const Batch highPass = Batch::load_aligned (lanes.h[j] + v) * (x - s1 * (g + damping) - s2);
            const Batch bandPass = xsimd::fma (highPass, g, s1);
            s1 = xsimd::fma (highPass, g, bandPass);
            const Batch lowPass = xsimd::fma (bandPass, g, s2);
            s2 = xsimd::fma (bandPass, g, lowPass);
            const Batch env = Batch::load_aligned (lanes.envelope[j] + v);
            (lowPass * env * env * xsimd::sqrt (env)).store_aligned (lanes.out[j] + v);
        }
        s1.store_aligned (lanes.state1 + v);
        s2.store_aligned (lanes.state2 + v);
    }
}

} // namespace
} // namespace murmelio::simdkernels
