#pragma once

namespace murmelio
{

// The engine's vectorised inner loops, reached through one table of functions that the library
// picks while it loads: the widest instruction set the processor runs (SSE2 is part of every
// x86-64 processor; AVX2 with FMA, or AVX-512, where present), or the plain scalar versions on
// other processors. Each kernel is written once in engine/dsp/kernels/ for every instruction set, with
// its plain scalar version beside it, which the tests hold the others to.

// The records the kernels take, each beside its kernel for the one room that fills it:
// LatticeRun for the vocoder (engine/dsp/kernels/LatticeRun.h), LowpassLaw and SynthLanes for
// the synthesizer (SynthLanes.h there), LinearRun for the de-esser (LinearSystem.h there).
struct Biquad;
struct LatticeRun;
struct LinearRun;
struct LowpassLaw;
struct SynthLanes;

enum class InstructionSet
{
    scalar,
    sse2,
    avx2,
    avx512
};

struct KernelTable
{
    InstructionSet instructionSet;

    /** out[k] = Σ over m = 0 … n − 1 of frame[m]·frame[m − k], for k = 0 … maxLag (at most 64),
        in double precision. frame[−maxLag … −1] are read: zeros before a whole frame, the
        entries before a piece of one. Past n − 1 up to 7 entries are read as well, which must
        be zeros unless n is a multiple of 8. */
    void (*autocorrelate) (const double* frame, int n, int maxLag, double* out) noexcept;

    /** out[τ − 1] = Σ over k = 0 … length − 1 of (window[k] − window[k − τ])², for
        τ = 1 … maxLag: the pitch detector's difference function. window[−maxLag] must be readable. */
    void (*squaredDifferences) (const float* window, int length, int maxLag, float* out) noexcept;

    /** sums[o] += Σ over j < taps of coefficients[j]·input[o + j], in double precision, for
        o = 0 … count − 1: one phase of the rate adapter's FIR. */
    void (*firSums) (const double* coefficients, int taps, const double* input, int count, double* sums) noexcept;

    /** out[i] = 10·log10 (power[i] + 1e-14): levels in dB. */
    void (*powerToDecibels) (const float* power, int count, float* out) noexcept;

    /** out[i] = 20·log10 (amplitude[i]): amplitudes in dB (−∞ for 0). */
    void (*amplitudeToDecibels) (const float* amplitude, int count, float* out) noexcept;

    /** out[i] = 10^(decibels[i]·0.05): gains. */
    void (*decibelsToGain) (const float* decibels, int count, float* out) noexcept;

    /** out[i] = scale·sin(2π·phase[i]), in double precision, for phases 0 … 1: the oscillator's
        added sine. */
    void (*sines) (const double* phase, int count, double scale, double* out) noexcept;

    /** out[i] = x[i]^exponent, for x[i] > 0. */
    void (*powers) (const float* x, int count, float exponent, float* out) noexcept;

    /** Runs count samples from in through the sections in turn into out (in place allowed),
        advancing their states; up to 16 sections run side by side. */
    void (*biquadCascade) (const float* in, float* out, int count, Biquad* sections, int sectionCount) noexcept;

    /** The vocoder's lattice over a stretch of samples. */
    void (*latticeRun) (const LatticeRun& run) noexcept;

    /** out[i] = min(440·2^((notes[i] − 69)/12) / sampleRate, maxIncrement): oscillator phase
        increments of notes. */
    void (*noteIncrements) (const double* notes, int count, double sampleRate, double maxIncrement, double* out) noexcept;

    /** The low-pass coefficients g[i] and h[i] for the cutoff that envelopes[i] gives (see SynthLanes). */
    void (*lowpassCoefficients) (const float* envelopes, int count, const LowpassLaw& law, float* g, float* h) noexcept;

    /** count samples (at most SynthLanes::length) of the first laneCount lanes through their
        low-passes (topology-preserving state-variable filters) into out. Lanes past laneCount up
        to the vector width are run too, so they must hold finite values. */
    void (*synthLowpasses) (SynthLanes& lanes, int laneCount, int count) noexcept;

    /** out[i·outStride] = gain·y for the oscillator's sample y from colour 0.5 up at phases[i] and
        increments[i] (a saw with PolyBLEP corrections and the added sine −0.1834·sin(2π·phase)). */
    void (*sawSamples) (const double* phases, const double* increments, int count, float gain, float* out, int outStride) noexcept;

    /** count samples of in through every system of the run, advancing their states: whole
        stretches at once, the rest sample by sample. */
    void (*linearRun) (const LinearRun& run) noexcept;

    /** out[i] = (s + fraction[i]·(ring[k + 1] − s))·window[i] in single precision, with
        s = ring[k] and k = newest − back[i] (plus ringLength where that is negative), for
        i = 0 … count − 1: the vocoder's resampled, windowed frame. ring[ringLength] is read. */
    void (*resampledFrame) (const float* ring, int ringLength, int newest, const int* back, const float* fraction,
                            const float* window, int count, double* out) noexcept;

    /** out[i] = y after y = c·y + (1 − c)·input[i], from y = state, which takes the last value:
        a one-pole low-pass over a stretch (in place allowed), e.g. a power follower of input = x². The vector
        versions form it in batches and agree with the plain loop to rounding. */
    void (*onePole) (const float* input, int count, float coefficient, float& state, float* out) noexcept;
};

/** The table this processor runs. */
const KernelTable& kernels() noexcept;

/** The table of an instruction set, or null where this build or this processor has none. */
const KernelTable* kernelTable (InstructionSet set) noexcept;

} // namespace murmelio
