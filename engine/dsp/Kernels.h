#pragma once

namespace murmelio
{

// The engine's vectorised inner loops, reached through one table of functions that the library
// picks while it loads: the widest instruction set the processor runs (SSE2 is part of every
// x86-64 processor; AVX2 with FMA where present), or the plain scalar versions on other
// processors. Each kernel is written once in engine/dsp/kernels/ for every instruction set, with
// its plain scalar version beside it, which the tests hold the others to.

enum class InstructionSet
{
    scalar,
    sse2,
    avx2
};

struct KernelTable
{
    InstructionSet instructionSet;

    /** out[k] = Σ over m = 0 … n − 1 of frame[m]·frame[m − k], for k = 0 … maxLag (at most 64),
        in double precision. frame must hold maxLag zeros before index 0 and 7 after n − 1. */
    void (*autocorrelate) (const double* frame, int n, int maxLag, double* out) noexcept;

    /** out[τ − 1] = Σ over k = 0 … length − 1 of (window[k] − window[k − τ])², for
        τ = 1 … maxLag: the pitch detector's difference function. window[−maxLag] must be readable. */
    void (*squaredDifferences) (const float* window, int length, int maxLag, float* out) noexcept;

    /** out[o·outStride] = Σ over j < taps of coefficients[j]·input[o·inputStride + j], in double
        precision, for o = 0 … count − 1: the rate adapter's FIR. */
    void (*firSums) (const double* coefficients, int taps, const double* input, int inputStride, int count,
                     float* out, int outStride) noexcept;

    /** out[i] = 10·log10 (power[i] + 1e-14): levels in dB. */
    void (*powerToDecibels) (const float* power, int count, float* out) noexcept;

    /** out[i] = 10^(decibels[i]·0.05): gains. */
    void (*decibelsToGain) (const float* decibels, int count, float* out) noexcept;
};

/** The table this processor runs. */
const KernelTable& kernels() noexcept;

/** The table of an instruction set, or null where this build or this processor has none. */
const KernelTable* kernelTable (InstructionSet set) noexcept;

} // namespace murmelio
