#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/kernels/SimdSupport.h"

// A cascade of biquad sections over a stretch of samples. The plain version runs each sample
// through the sections in turn. The vector version puts the sections in vector lanes and lets a
// sample enter the first lane at every step: lane j runs its section on the sample that lane
// j − 1 filtered one step earlier, so all sections work at once, each on its own sample, and the
// chain from step to step is the section's own recursion. Every value is formed as in the plain
// version, so both give the same bits.
namespace murmelio::simdkernels
{
namespace
{

inline void biquadCascadeScalar (const float* in, float* out, int count, Biquad* sections, int sectionCount) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        float x = in[n];
        for (int j = 0; j < sectionCount; ++j)
        {
            // Biquad::processSample's arithmetic, which the kernels do not call (SimdSupport.h).
            Biquad& b = sections[j];
            const float y = b.b0 * x + b.s1;
            b.s1 = b.b1 * x - b.a1 * y + b.s2;
            b.s2 = b.b2 * x - b.a2 * y;
            x = y;
        }
        out[n] = x;
    }
}

namespace cascade
{
constexpr int lanes = 16;

// A vector of sections' outputs and next states for their inputs x, in the plain section's
// arithmetic and order: the same bits.
template <class Batch>
struct Step
{
    Batch y, s1, s2;
};

template <class Batch>
inline Step<Batch> step (Batch x, Batch b0, Batch b1, Batch b2, Batch a1, Batch a2, Batch s1, Batch s2) noexcept
{
    const Batch y = b0 * x + s1;
    return { y, b1 * x - a1 * y + s2, b2 * x - a2 * y };
}
} // namespace cascade

template <class Arch>
void biquadCascadeSimd (const float* in, float* out, int count, Biquad* sections, int sectionCount) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Index = xsimd::batch<std::uint32_t, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int vectors = cascade::lanes / width;
    // Lane j lives in vector j % vectors, element j / vectors, as in the lattice kernel.
    constexpr auto at = [] (int j) { return (j % vectors) * width + j / vectors; };

    if (count <= 0 || sectionCount <= 0)
        return;
    if (sectionCount > cascade::lanes)
    {
        biquadCascadeScalar (in, out, count, sections, sectionCount);
        return;
    }

    // Lanes past the last section pass their input on.
    alignas (64) float b0[cascade::lanes], b1[cascade::lanes], b2[cascade::lanes], a1[cascade::lanes], a2[cascade::lanes];
    alignas (64) float s1[cascade::lanes], s2[cascade::lanes], lane[cascade::lanes];
    constexpr Biquad identity {};
    for (int j = 0; j < cascade::lanes; ++j)
    {
        const Biquad& b = j < sectionCount ? sections[j] : identity;
        b0[at (j)] = b.b0;
        b1[at (j)] = b.b1;
        b2[at (j)] = b.b2;
        a1[at (j)] = b.a1;
        a2[at (j)] = b.a2;
        s1[at (j)] = b.s1;
        s2[at (j)] = b.s2;
        lane[at (j)] = static_cast<float> (j);
    }

    Batch B0[vectors], B1[vectors], B2[vectors], A1[vectors], A2[vectors], S1[vectors], S2[vectors], Y[vectors], Lane[vectors];
    for (int r = 0; r < vectors; ++r)
    {
        B0[r] = Batch::load_unaligned (b0 + r * width);
        B1[r] = Batch::load_unaligned (b1 + r * width);
        B2[r] = Batch::load_unaligned (b2 + r * width);
        A1[r] = Batch::load_unaligned (a1 + r * width);
        A2[r] = Batch::load_unaligned (a2 + r * width);
        S1[r] = Batch::load_unaligned (s1 + r * width);
        S2[r] = Batch::load_unaligned (s2 + r * width);
        Lane[r] = Batch::load_unaligned (lane + r * width);
        Y[r] = Batch (0.0f);
    }

    const int last = sectionCount - 1;
    alignas (64) float outputs[width];

    // Lane j filters sample t − j at step t.
    const auto step = [&] (auto masked, int t) MURMELIO_INLINE_LAMBDA
    {
        Batch X[vectors];
        const float input = t < count ? in[t] : 0.0f;
        X[0] = xsimd::select (xsimd::make_batch_bool_constant<Batch, simd::FirstElement>(), Batch (input),
                              xsimd::swizzle (Y[vectors - 1], xsimd::make_batch_constant<Index, simd::RotateUp>()));
        for (int r = 1; r < vectors; ++r)
            X[r] = Y[r - 1];

        const Batch low (static_cast<float> (t - count + 1));
        const Batch high (static_cast<float> (t));
        for (int r = 0; r < vectors; ++r)
        {
            const auto next = cascade::step (X[r], B0[r], B1[r], B2[r], A1[r], A2[r], S1[r], S2[r]);
            if constexpr (decltype (masked)::value)
            {
                const auto runs = Lane[r] >= low && Lane[r] <= high;
                Y[r] = xsimd::select (runs, next.y, Y[r]);
                S1[r] = xsimd::select (runs, next.s1, S1[r]);
                S2[r] = xsimd::select (runs, next.s2, S2[r]);
            }
            else
            {
                Y[r] = next.y;
                S1[r] = next.s1;
                S2[r] = next.s2;
            }
        }

        const int n = t - last;
        if (n >= 0 && n < count)
        {
            Y[last % vectors].store_unaligned (outputs);
            out[n] = outputs[last / vectors];
        }
    };

    // Every section's lane runs from step `last` to step count − 1; before, the stretch fills
    // them, after, it leaves them. The lanes past the last section keep a state of 0 whatever
    // they are fed, so they need no mask.
    const int steps = count + last;
    simd::runPipeline (steps, last, count - 1, step);

    for (int r = 0; r < vectors; ++r)
    {
        S1[r].store_unaligned (s1 + r * width);
        S2[r].store_unaligned (s2 + r * width);
    }
    for (int j = 0; j < sectionCount; ++j)
    {
        sections[j].s1 = s1[at (j)];
        sections[j].s2 = s2[at (j)];
    }
}

} // namespace
} // namespace murmelio::simdkernels
