#pragma once

#include "engine/dsp/kernels/LatticeRun.h"
#include "engine/dsp/kernels/SimdSupport.h"

// The vocoder's all-pole lattice over a stretch of samples, with its reflection coefficients
// gliding by a step per sample and the step changing at the stretch's analyses.
//
// The plain version runs each sample through the stages from the top down. The vector version
// is a systolic array: the stages sit in vector lanes, two to a lane, and a sample enters at the
// top every second step, so every lane works on another sample at once. At an even step the
// lanes run their first stage, at an odd step their second; a stage reads the x of the stage
// above (for the same sample, one step earlier) and the s of the stage below (for the previous
// sample, one step earlier), both in a neighbouring lane or the same one. Stage i, with
// c = 1 − k², computes
//     x_i = x_{i+1} − k·s_{i−1}     s_i = c·s_{i−1} + k·x_{i+1}
// which is the lattice's s_i = k·x_i + s_{i−1} with x_i put in, so both depend on the inputs
// alone and the chain from step to step is one multiply-add. Every stage glides its coefficient
// by repeated addition, as the plain version does, and takes a new step at its own turn to run
// the analysis' sample.
namespace murmelio::simdkernels
{
namespace
{

inline void changeGlide (const LatticeChange& change, const float* reflection, float* step, int from, int to) noexcept
{
    for (int i = from; i <= to; ++i)
        step[i] = change.target != nullptr ? (change.target[i] - reflection[i]) * change.inverseHop : 0.0f;
}

inline void latticeRunScalar (const LatticeRun& run) noexcept
{
    const int p = run.order;
    float* const k = run.reflection;
    float* const s = run.state;
    int next = 0;
    for (int n = 0; n < run.count; ++n)
    {
        while (next < run.changeCount && run.changes[next].at == n)
            changeGlide (run.changes[next++], k, run.step, 1, LatticeRun::maxOrder);
        for (int i = 1; i <= p; ++i)
            k[i] += run.step[i];

        // The top stage writes no state.
        float x = run.carrier[n] - k[p] * s[p - 1];
        for (int i = p - 1; i >= 1; --i)
        {
            x -= k[i] * s[i - 1];
            s[i] = k[i] * x + s[i - 1];
        }
        s[0] = x;
        run.out[n] = x;
    }
}

namespace lattice
{
constexpr int lanes = 32; // two stages each: 64 stages
} // namespace lattice

// The changes one vector run takes: a stretch of 512 samples with a hop of 16 has 33.
constexpr int maxLatticeChanges = 40;

template <class Arch>
void latticeRunSimd (const LatticeRun& run) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Index = xsimd::batch<std::uint32_t, Arch>;
    constexpr int width = static_cast<int> (Batch::size);
    constexpr int vectors = lattice::lanes / width;
    // Lane q lives in vector q % vectors, element q / vectors: moving every lane one lane up or
    // down moves whole vectors, and only one of them shifts by an element.
    constexpr auto at = [] (int q) { return (q % vectors) * width + q / vectors; };

    const int p = run.order;
    const int count = run.count;
    if (count <= 0)
        return;
    if (run.changeCount > maxLatticeChanges)
    {
        latticeRunScalar (run); // more changes than the lanes' target copies hold
        return;
    }

    // The two stages of lane q: slot A holds u = 2q, slot B u = 2q + 1, counted from the top
    // (stage i = p − u). Stage 0, past stage 1, copies stage 1's x into the s that stage 1 reads
    // for the next sample: k 1, c 0. Lanes past it stay at k 0.
    alignas (64) float kA[lattice::lanes], kB[lattice::lanes], stepA[lattice::lanes], stepB[lattice::lanes];
    alignas (64) float sA[lattice::lanes], sB[lattice::lanes], xB[lattice::lanes];
    const auto stageOf = [p] (int u) { return p - u; };
    for (int q = 0; q < lattice::lanes; ++q)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            const int i = stageOf (2 * q + slot);
            const float kValue = i >= 1 ? run.reflection[i] : (i == 0 ? 1.0f : 0.0f);
            const float stepValue = i >= 1 ? run.step[i] : 0.0f;
            const float sValue = i >= 0 && i <= p - 1 ? run.state[i] : 0.0f;
            (slot == 0 ? kA : kB)[at (q)] = kValue;
            (slot == 0 ? stepA : stepB)[at (q)] = stepValue;
            (slot == 0 ? sA : sB)[at (q)] = sValue;
        }
        xB[at (q)] = 0.0f;
    }
    // At order 64 stage 0 has no lane: stage 1 (lane 31, slot B) reads its own last x instead.
    xB[at (lattice::lanes - 1)] = run.state[0];

    Batch XA[vectors], XB[vectors], SA[vectors], SB[vectors], KA[vectors], KB[vectors], stepsA[vectors], stepsB[vectors];
    for (int r = 0; r < vectors; ++r)
    {
        XA[r] = Batch (0.0f);
        XB[r] = Batch::load_unaligned (xB + r * width);
        SA[r] = Batch::load_unaligned (sA + r * width);
        SB[r] = Batch::load_unaligned (sB + r * width);
        KA[r] = Batch::load_unaligned (kA + r * width);
        KB[r] = Batch::load_unaligned (kB + r * width);
        stepsA[r] = Batch::load_unaligned (stepA + r * width);
        stepsB[r] = Batch::load_unaligned (stepB + r * width);
    }
    Batch laneOf[vectors];
    for (int r = 0; r < vectors; ++r)
    {
        alignas (64) float q[width];
        for (int l = 0; l < width; ++l)
            q[l] = static_cast<float> (l * vectors + r);
        laneOf[r] = Batch::load_unaligned (q);
    }

    // Each change's targets in the lanes' layout, made once, so the coefficients and their steps
    // stay in registers. A lane without a stage of its own gets its constant k as its target,
    // which leaves its step at 0.
    alignas (64) float targets[maxLatticeChanges][2][lattice::lanes];
    for (int c = 0; c < run.changeCount; ++c)
        if (run.changes[c].target != nullptr)
            for (int q = 0; q < lattice::lanes; ++q)
                for (int slot = 0; slot < 2; ++slot)
                {
                    const int i = stageOf (2 * q + slot);
                    targets[c][slot][at (q)] = i >= 1 ? run.changes[c].target[i] : (slot == 0 ? kA : kB)[at (q)];
                }

    const int outputLane = (p - 1) / 2;
    const int outputSlot = (p - 1) % 2;
    alignas (64) float outputs[width];
    const Batch one (1.0f);

    // A stage whose turn it is to run an analysis' sample takes the new step first. Lane q runs
    // sample h − q, so a change is in reach of the lanes for 32 pairs of steps from its sample:
    // the changes from `reached` up to (not including) `coming`.
    int reached = 0, coming = 0;
    const auto takeChanges = [&] (int h, int slot, const Batch* k, Batch* steps) MURMELIO_INLINE_LAMBDA
    {
        for (int c = reached; c < coming; ++c)
        {
            const auto& change = run.changes[c];
            const Batch lane (static_cast<float> (h - change.at));
            for (int r = 0; r < vectors; ++r)
            {
                const Batch next = change.target != nullptr
                                       ? (Batch::load_aligned (targets[c][slot] + r * width) - k[r]) * Batch (change.inverseHop)
                                       : Batch (0.0f);
                steps[r] = xsimd::select (laneOf[r] == lane, next, steps[r]);
            }
        }
    };
    const auto followChanges = [&] (int h) MURMELIO_INLINE_LAMBDA
    {
        while (coming < run.changeCount && run.changes[coming].at <= h)
            ++coming;
        while (reached < coming && h - run.changes[reached].at >= lattice::lanes)
            ++reached;
    };

    // One step of one slot's stages. Only the lanes with a sample of the stretch run (the others
    // keep their state), which matters only while the stretch fills and empties the lanes.
    const auto stage = [&] (auto masked, int h, Batch* kSlot, const Batch* steps, const Batch* xIn, const Batch* sIn,
                            Batch* xOut, Batch* sOut) MURMELIO_INLINE_LAMBDA
    {
        const Batch low (static_cast<float> (h - count + 1));
        const Batch high (static_cast<float> (h));
        for (int r = 0; r < vectors; ++r)
        {
            Batch k = kSlot[r] + steps[r];
            const Batch c = xsimd::fnma (k, k, one);
            Batch x = xsimd::fnma (k, sIn[r], xIn[r]);
            Batch s = xsimd::fma (c, sIn[r], k * xIn[r]);
            if constexpr (decltype (masked)::value)
            {
                const auto runs = laneOf[r] >= low && laneOf[r] <= high;
                k = xsimd::select (runs, k, kSlot[r]);
                x = xsimd::select (runs, x, xOut[r]);
                s = xsimd::select (runs, s, sOut[r]);
            }
            kSlot[r] = k;
            xOut[r] = x;
            sOut[r] = s;
        }
    };

    const auto output = [&] (int h, const Batch* x) MURMELIO_INLINE_LAMBDA
    {
        const int n = h - outputLane;
        if (n >= 0 && n < count)
        {
            x[outputLane % vectors].store_unaligned (outputs);
            run.out[n] = outputs[outputLane / vectors];
        }
    };

    // Sample n reaches stage u at step 2n + u; the last sample leaves stage 1 at the last step.
    // Lane q runs sample h − q at steps 2h (slot A) and 2h + 1 (slot B).
    const int steps = 2 * (count - 1) + p;
    const auto stepPair = [&] (auto masked, int h) MURMELIO_INLINE_LAMBDA
    {
        followChanges (h);
        takeChanges (h, 0, KA, stepsA);
        Batch xIn[vectors];
        const float carrier = h < count ? run.carrier[h] : 0.0f;
        xIn[0] = xsimd::select (xsimd::make_batch_bool_constant<Batch, simd::FirstElement>(), Batch (carrier),
                                xsimd::swizzle (XB[vectors - 1], xsimd::make_batch_constant<Index, simd::RotateUp>()));
        for (int r = 1; r < vectors; ++r)
            xIn[r] = XB[r - 1];
        stage (masked, h, KA, stepsA, xIn, SB, XA, SA);
        if (outputSlot == 0)
            output (h, XA);

        if (2 * h + 1 >= steps)
            return;
        takeChanges (h, 1, KB, stepsB);
        Batch sIn[vectors];
        for (int r = 0; r + 1 < vectors; ++r)
            sIn[r] = SA[r + 1];
        sIn[vectors - 1] = xsimd::select (xsimd::make_batch_bool_constant<Batch, simd::LastElement>(), XB[vectors - 1],
                                          xsimd::swizzle (SA[0], xsimd::make_batch_constant<Index, simd::RotateDown>()));
        stage (masked, h, KB, stepsB, XA, sIn, XB, SB);
        if (outputSlot == 1)
            output (h, XB);
    };

    // Every lane runs from pair lanes − 1 to pair count − 1; before, the stretch fills them, after, it leaves them.
    const int pairs = (steps + 1) / 2;
    simd::runPipeline (pairs, lattice::lanes - 1, count - 1, stepPair);

    // Back into the plain layout. The last sample's x at stage 1 is the new s_0.
    for (int r = 0; r < vectors; ++r)
    {
        SA[r].store_unaligned (sA + r * width);
        SB[r].store_unaligned (sB + r * width);
        KA[r].store_unaligned (kA + r * width);
        KB[r].store_unaligned (kB + r * width);
        stepsA[r].store_unaligned (stepA + r * width);
        stepsB[r].store_unaligned (stepB + r * width);
    }
    for (int q = 0; q < lattice::lanes; ++q)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            const int i = stageOf (2 * q + slot);
            if (i >= 1)
            {
                run.reflection[i] = (slot == 0 ? kA : kB)[at (q)];
                run.step[i] = (slot == 0 ? stepA : stepB)[at (q)];
                if (i <= p - 1)
                    run.state[i] = (slot == 0 ? sA : sB)[at (q)];
            }
        }
    }
    run.state[0] = run.out[count - 1];

    // The stages past the order keep their coefficients, and take the step of every change.
    for (int c = 0; c < run.changeCount; ++c)
        changeGlide (run.changes[c], run.reflection, run.step, p + 1, LatticeRun::maxOrder);
}

} // namespace
} // namespace murmelio::simdkernels
