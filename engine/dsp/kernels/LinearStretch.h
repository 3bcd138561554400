#pragma once

#include "engine/dsp/Kernels.h"
#include "engine/dsp/kernels/SimdSupport.h"

#include <algorithm>

// Linear time-invariant filters a stretch of samples at once. A recursive filter run sample by
// sample is bound by the latency of its own recursion; over a stretch, every output is a fixed
// mix of the state at the stretch's start and the stretch's inputs, and so is the state at its
// end, so the whole stretch is a handful of independent multiply-adds and only one step of the
// recursion per stretch remains. The plain version runs the one-sample form throughout.
namespace murmelio::simdkernels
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

template <class Arch>
void linearRunSimd (const LinearRun& run) noexcept
{
    using Batch = xsimd::batch<float, typename linear::StretchArch<Arch>::type>;
    constexpr int length = LinearSystem::length;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int vectors = length / width;
    static_assert (length % width == 0 && LinearSystem::maxStates == length);

    const int systemCount = std::min (run.systemCount, LinearRun::maxSystems);
    alignas (64) float state[LinearRun::maxSystems][length] {};
    for (int k = 0; k < systemCount; ++k)
        for (int i = 0; i < run.systems[k]->states; ++i)
            state[k][i] = run.states[k][i];

    int n = 0;
    for (; n + length <= run.count; n += length)
    {
        const float* x = run.in + n;
        // The systems' recursions are independent, so one's runs while the other's waits.
        for (int k = 0; k < systemCount; ++k)
        {
            const LinearSystem& system = *run.systems[k];
            const float* s = state[k];
            const int states = system.states;

            for (int o = 0; o < system.outputs; ++o)
                for (int v = 0; v < vectors; ++v)
                {
                    const int at = v * width;
                    Batch even = Batch::load_aligned (system.inputToOutput[o][0] + at) * Batch (x[0]);
                    Batch odd = Batch::load_aligned (system.inputToOutput[o][1] + at) * Batch (x[1]);
                    // Inputs after the vector's last sample do not reach it.
                    for (int m = 2; m < at + width; m += 2)
                    {
                        even = xsimd::fma (Batch::load_aligned (system.inputToOutput[o][m] + at), Batch (x[m]), even);
                        odd = xsimd::fma (Batch::load_aligned (system.inputToOutput[o][m + 1] + at), Batch (x[m + 1]), odd);
                    }
                    for (int j = 0; j < states; j += 2)
                    {
                        even = xsimd::fma (Batch::load_aligned (system.stateToOutput[o][j] + at), Batch (s[j]), even);
                        odd = xsimd::fma (Batch::load_aligned (system.stateToOutput[o][j + 1] + at), Batch (s[j + 1]), odd);
                    }
                    (even + odd).store_unaligned (run.outputs[k][o] + n + at);
                }

            Batch next[vectors];
            for (int v = 0; v < (states + width - 1) / width; ++v)
            {
                const int at = v * width;
                Batch even = Batch::load_aligned (system.inputToState[0] + at) * Batch (x[0]);
                Batch odd = Batch::load_aligned (system.inputToState[1] + at) * Batch (x[1]);
                for (int m = 2; m < length; m += 2)
                {
                    even = xsimd::fma (Batch::load_aligned (system.inputToState[m] + at), Batch (x[m]), even);
                    odd = xsimd::fma (Batch::load_aligned (system.inputToState[m + 1] + at), Batch (x[m + 1]), odd);
                }
                for (int j = 0; j < states; j += 2)
                {
                    even = xsimd::fma (Batch::load_aligned (system.stateToState[j] + at), Batch (s[j]), even);
                    odd = xsimd::fma (Batch::load_aligned (system.stateToState[j + 1] + at), Batch (s[j + 1]), odd);
                }
                next[v] = even + odd;
            }
            for (int v = 0; v < (states + width - 1) / width; ++v)
                next[v].store_aligned (state[k] + v * width);
        }
    }

    for (int k = 0; k < systemCount; ++k)
    {
        for (int m = n; m < run.count; ++m)
            linear::step (*run.systems[k], state[k], run.in[m], run.outputs[k], m);
        for (int i = 0; i < run.systems[k]->states; ++i)
            run.states[k][i] = state[k][i];
    }
}

} // namespace murmelio::simdkernels
