/*
 * Builds every KernelTable at compile time. scalarTable fills each entry with the plain loop
 * kernels. simdTable<Arch> fills each entry with the vector kernels instantiated for one xsimd
 * architecture and tags the table with the instruction set it is handed. Both start from a
 * value-initialized table, so an entry left unassigned stays a null pointer. Because the makers
 * are constexpr and sit in an unnamed namespace, each Kernels<Set>.cpp that includes this gets its
 * own copies, built with the xsimd that source defines.
 */
#pragma once

#include "engine/dsp/kernels/Cascade.h"
#include "engine/dsp/kernels/Correlation.h"
#include "engine/dsp/kernels/Fir.h"
#include "engine/dsp/kernels/Frame.h"
#include "engine/dsp/kernels/KernelTables.h"
#include "engine/dsp/kernels/Lattice.h"
#include "engine/dsp/kernels/LevelMath.h"
#include "engine/dsp/kernels/LinearStretch.h"
#include "engine/dsp/kernels/OnePole.h"
#include "engine/dsp/kernels/SynthVoices.h"

// The makers of the tables, for the sources that define them (Kernels<Set>.cpp). Each kernel is
// set by its name, so two of one signature cannot trade places.
namespace murmelio::simdkernels
{
namespace
{

/** The table of the plain scalar kernels. */
constexpr KernelTable scalarTable() noexcept
{
    // Value-initializing first zeroes the instruction set and every kernel pointer before they are
    // set by name.
    KernelTable table {};
    table.instructionSet = InstructionSet::scalar;
    // The autocorrelation kernels read frame[m − k] for m < k, so the frame needs maxLag readable
    // samples in front of it.
    table.autocorrelate = &autocorrelateScalar;
    table.squaredDifferences = &squaredDifferencesScalar;
    table.firSums = &firSumsScalar;
    table.powerToDecibels = &powerToDecibelsScalar;
    table.amplitudeToDecibels = &amplitudeToDecibelsScalar;
    table.decibelsToGain = &decibelsToGainScalar;
    table.sines = &sinesScalar;
    table.powers = &powersScalar;
    table.biquadCascade = &biquadCascadeScalar;
    table.latticeRun = &latticeRunScalar;
    table.noteIncrements = &noteIncrementsScalar;
    table.lowpassCoefficients = &lowpassCoefficientsScalar;
    table.synthLowpasses = &synthLowpassesScalar;
    table.sawSamples = &sawSamplesScalar;
    table.linearRun = &linearRunScalar;
    table.resampledFrame = &resampledFrameScalar;
    table.onePole = &onePoleScalar;
    return table;
}

/** The table of the vector kernels for one instruction set. */
template <class Arch>
constexpr KernelTable simdTable (InstructionSet set) noexcept
{
    // set is stored as given and not derived from Arch, so each source must pair its architecture
    // with the matching tag.
    KernelTable table {};
    table.instructionSet = set;
    table.autocorrelate = &autocorrelateSimd<Arch>;
    table.squaredDifferences = &squaredDifferencesSimd<Arch>;
    table.firSums = &firSumsSimd<Arch>;
    table.powerToDecibels = &powerToDecibelsSimd<Arch>;
    table.amplitudeToDecibels = &amplitudeToDecibelsSimd<Arch>;
    table.decibelsToGain = &decibelsToGainSimd<Arch>;
    table.sines = &sinesSimd<Arch>;
    table.powers = &powersSimd<Arch>;
    table.biquadCascade = &biquadCascadeSimd<Arch>;
    table.latticeRun = &latticeRunSimd<Arch>;
    table.noteIncrements = &noteIncrementsSimd<Arch>;
    table.lowpassCoefficients = &lowpassCoefficientsSimd<Arch>;
    table.synthLowpasses = &synthLowpassesSimd<Arch>;
    table.sawSamples = &sawSamplesSimd<Arch>;
    table.linearRun = &linearRunSimd<Arch>;
    table.resampledFrame = &resampledFrameSimd<Arch>;
    table.onePole = &onePoleSimd<Arch>;
    return table;
}

} // namespace
} // namespace murmelio::simdkernels
