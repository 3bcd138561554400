#pragma once

// What the vocoder hands the lattice kernel (KernelTable::latticeRun, engine/dsp/Kernels.h).
namespace murmelio
{

/** Where the vocoder's glide takes a new step: at sample `at` of a lattice run, before that
    sample's glide, each coefficient's step becomes (target − coefficient)·inverseHop, or 0
    where target is null (the envelope holds still). */
struct LatticeChange
{
    int at;
    const float* target; // [1 … 64]
    float inverseHop;
};

/** A stretch of samples through the vocoder's all-pole lattice of `order` stages: per sample,
    every coefficient k[i] (i = 1 … order) glides by step[i], then the carrier sample passes the
    stages from the top, x_i = x_{i+1} − k_i·s_{i−1} and s_i = k_i·x_i + s_{i−1}, and x_1 is the
    output. reflection, step and state (s_0 … s_{order−1}) are advanced in place; the changes
    come in order of `at`, each within the stretch, and set every step 1 … 64. */
struct LatticeRun
{
    static constexpr int maxOrder = 64;
    int order;
    float* reflection;
    float* step;
    float* state;
    const float* carrier;
    float* out;
    int count;
    const LatticeChange* changes;
    int changeCount;
};

} // namespace murmelio
