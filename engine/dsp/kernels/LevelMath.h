/*
 * Converts whole arrays element by element: power and amplitude to decibels, decibels to gain,
 * scaled sines of phases, and powers. Each conversion comes as a scalar loop over the C math
 * library and as a vector version that hands a per-batch lambda to simd::map<Arch>. The vector
 * lambdas apply the same formula and constants as the scalar loops, so the two differ only by the
 * library functions' rounding.
 */
#pragma once

#include "engine/dsp/kernels/SimdSupport.h"

// Levels, gains, powers and sines of whole stretches of samples: the vector kernels use xsimd's
// logarithm, exponential, power and sine, which stay within a few units in the last place of
// the exact values (the tests hold each to its stated error over the engine's range).
namespace murmelio::simdkernels
{
namespace
{

// The 1e-14 floor keeps a zero power finite: 10·log10(1e-14) gives −140 dB instead of −infinity.
inline void powerToDecibelsScalar (const float* power, int count, float* out) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = 10.0f * ::log10f (power[i] + 1e-14f);
}

template <class Arch>
void powerToDecibelsSimd (const float* power, int count, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    simd::map<Arch> (power, count, out, [] (Batch p) { return Batch (10.0f) * xsimd::log10 (p + Batch (1e-14f)); });
}

// There is no floor here, so an amplitude of 0 yields −infinity and a negative one NaN, as log10f
// gives.
inline void amplitudeToDecibelsScalar (const float* amplitude, int count, float* out) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = 20.0f * ::log10f (amplitude[i]);
}

template <class Arch>
void amplitudeToDecibelsSimd (const float* amplitude, int count, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    simd::map<Arch> (amplitude, count, out, [] (Batch a) { return Batch (20.0f) * xsimd::log10 (a); });
}

// Gain is 10^(dB/20), with 0.05 as 1/20: 0 dB gives 1, and −6 dB gives about 0.501.
inline void decibelsToGainScalar (const float* decibels, int count, float* out) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = ::powf (10.0f, decibels[i] * 0.05f);
}

template <class Arch>
void decibelsToGainSimd (const float* decibels, int count, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    simd::map<Arch> (decibels, count, out, [] (Batch d) { return xsimd::exp10 (d * Batch (0.05f)); });
}

// Phase is in cycles, not radians: a phase of 0.25 gives scale·sin(π/2), which is scale itself.
inline void sinesScalar (const double* phase, int count, double scale, double* out) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    for (int i = 0; i < count; ++i)
        out[i] = scale * ::sin (twoPi * phase[i]);
}

template <class Arch>
void sinesSimd (const double* phase, int count, double scale, double* out) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    // The constants are broadcast once outside the lambda and captured by value, so no batch is
    // built per call.
    const Batch twoPi (6.283185307179586476925286766559);
    const Batch s (scale);
    simd::map<Arch> (phase, count, out, [twoPi, s] (Batch p) { return s * xsimd::sin (twoPi * p); });
}

// For a negative x and a non-integer exponent, powf returns NaN.
inline void powersScalar (const float* x, int count, float exponent, float* out) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = ::powf (x[i], exponent);
}

template <class Arch>
void powersSimd (const float* x, int count, float exponent, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    const Batch e (exponent);
    simd::map<Arch> (x, count, out, [e] (Batch v) { return xsimd::pow (v, e); });
}

} // namespace
} // namespace murmelio::simdkernels
