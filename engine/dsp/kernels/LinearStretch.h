#pragma once

#include "engine/dsp/kernels/LinearSystem.h"
#include "engine/dsp/kernels/SimdSupport.h"

// Linear time-invariant filters a stretch of samples at once. A recursive filter run sample by
// sample is bound by the latency of its own recursion; over a stretch, every output is a fixed
// mix of the state at the stretch's start and the stretch's inputs, and so is the state at its
// end, so the whole stretch is a handful of independent multiply-adds and only one step of the
// recursion per stretch remains. The plain version runs the one-sample form throughout.
namespace murmelio::simdkernels
{
namespace
{

namespace linear
{
// One sample of one system, in the one-sample form.
inline void step (const LinearSystem& system, float* state, float x, float* const* outputs, int at) noexcept
{
    float next[LinearSystem::maxStates];
    for (int i = 0; i < system.states; ++i)
    {
        float sum = system.b[i] * x;
        for (int j = 0; j < system.states; ++j)
            sum += system.a[j][i] * state[j];
        next[i] = sum;
    }
    for (int o = 0; o < system.outputs; ++o)
    {
        float y = system.d[o] * x;
        for (int j = 0; j < system.states; ++j)
            y += system.c[o][j] * state[j];
        outputs[o][at] = y;
    }
    for (int i = 0; i < system.states; ++i)
        state[i] = next[i];
}

// The vectors of a stretch hold eight samples: two SSE2 vectors, one AVX2 vector; AVX-512 runs
// the AVX2 width, as a stretch of sixteen would cost more multiply-adds than it saves.
template <class Arch, bool wide = (xsimd::batch<float, Arch>::size > LinearSystem::length)>
struct StretchArch
{
    using type = Arch;
};
template <class Arch>
struct StretchArch<Arch, true>
{
    using type = xsimd::fma3<xsimd::avx2>;
};
} // namespace linear

inline void linearRunScalar (const LinearRun& run) noexcept
{
    for (int k = 0; k < run.systemCount; ++k)
        for (int n = 0; n < run.count; ++n)
            linear::step (*run.systems[k], run.states[k], run.in[n], run.outputs[k], n);
}

namespace linear
{
// One stretch of one system of (up to) N states and P outputs, all loops of fixed length so that
// the inputs' and the states' broadcasts are made once and the sums unrolled into two chains each.
template <class Batch, int N, int P>
void stretch (const LinearSystem& system, float* state, const float* x, float* const* outputs, int at) noexcept
{
    constexpr int length = LinearSystem::length;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int vectors = length / width;
    constexpr int stateVectors = (N + width - 1) / width;

    Batch in[length], s[N];
    for (int m = 0; m < length; ++m)
        in[m] = Batch (x[m]);
    for (int j = 0; j < N; ++j)
        s[j] = Batch (state[j]);

    // Σ rows[m]·in[m] (m < inputs) + Σ stateRows[j]·s[j], in two chains.
    const auto sum = [&] (const float (*rows)[length], int inputs, const float (*stateRows)[length], int offset)
        MURMELIO_INLINE_LAMBDA
    {
        Batch even = Batch::load_aligned (rows[0] + offset) * in[0];
        Batch odd = Batch::load_aligned (rows[1] + offset) * in[1];
        for (int m = 2; m < inputs; m += 2)
        {
            even = xsimd::fma (Batch::load_aligned (rows[m] + offset), in[m], even);
            odd = xsimd::fma (Batch::load_aligned (rows[m + 1] + offset), in[m + 1], odd);
        }
        for (int j = 0; j < N; j += 2)
        {
            even = xsimd::fma (Batch::load_aligned (stateRows[j] + offset), s[j], even);
            odd = xsimd::fma (Batch::load_aligned (stateRows[j + 1] + offset), s[j + 1], odd);
        }
        return even + odd;
    };

    for (int o = 0; o < P; ++o)
        for (int v = 0; v < vectors; ++v)
            // Inputs after the vector's last sample do not reach it.
            sum (system.inputToOutput[o], (v + 1) * width, system.stateToOutput[o], v * width)
                .store_unaligned (outputs[o] + at + v * width);

    Batch next[stateVectors];
    for (int v = 0; v < stateVectors; ++v)
        next[v] = sum (system.inputToState, length, system.stateToState, v * width);
    for (int v = 0; v < stateVectors; ++v)
        next[v].store_aligned (state + v * width);
}

template <class Batch>
using Stretch = void (*) (const LinearSystem&, float*, const float*, float* const*, int) noexcept;

template <class Batch, int P>
Stretch<Batch> stretchOf (int states) noexcept
{
    if (states <= 2)
        return &stretch<Batch, 2, P>;
    if (states <= 4)
        return &stretch<Batch, 4, P>;
    if (states <= 6)
        return &stretch<Batch, 6, P>;
    return &stretch<Batch, 8, P>;
}
} // namespace linear

template <class Arch>
void linearRunSimd (const LinearRun& run) noexcept
{
    using Batch = xsimd::batch<float, typename linear::StretchArch<Arch>::type>;
    constexpr int length = LinearSystem::length;
    static_assert (length % Batch::size == 0 && LinearSystem::maxStates == length);

    const int systemCount = simd::smaller (run.systemCount, LinearRun::maxSystems);
    alignas (64) float state[LinearRun::maxSystems][length] {};
    linear::Stretch<Batch> stretches[LinearRun::maxSystems] {};
    for (int k = 0; k < systemCount; ++k)
    {
        const LinearSystem& system = *run.systems[k];
        for (int i = 0; i < system.states; ++i)
            state[k][i] = run.states[k][i];
        stretches[k] = system.outputs > 1 ? linear::stretchOf<Batch, 2> (system.states) : linear::stretchOf<Batch, 1> (system.states);
    }

    int n = 0;
    // The systems' recursions are independent, so one's runs while the other's waits.
    for (; n + length <= run.count; n += length)
        for (int k = 0; k < systemCount; ++k)
            stretches[k] (*run.systems[k], state[k], run.in + n, run.outputs[k], n);

    for (int k = 0; k < systemCount; ++k)
    {
        for (int m = n; m < run.count; ++m)
            linear::step (*run.systems[k], state[k], run.in[m], run.outputs[k], m);
        for (int i = 0; i < run.systems[k]->states; ++i)
            run.states[k][i] = state[k][i];
    }
}

} // namespace
} // namespace murmelio::simdkernels
