#pragma once

#include "engine/dsp/Kernels.h"
#include "engine/dsp/kernels/Cascade.h"
#include "engine/dsp/kernels/Correlation.h"
#include "engine/dsp/kernels/Fir.h"
#include "engine/dsp/kernels/Frame.h"
#include "engine/dsp/kernels/Lattice.h"
#include "engine/dsp/kernels/LinearStretch.h"
#include "engine/dsp/kernels/LevelMath.h"
#include "engine/dsp/kernels/OnePole.h"
#include "engine/dsp/kernels/SynthVoices.h"

namespace murmelio::simdkernels
{

/** The table of the plain scalar kernels. */
constexpr KernelTable scalarTable() noexcept
{
    return { InstructionSet::scalar, &autocorrelateScalar, &squaredDifferencesScalar, &firSumsScalar,
             &powerToDecibelsScalar, &amplitudeToDecibelsScalar, &decibelsToGainScalar, &sinesScalar, &powersScalar,
             &biquadCascadeScalar, &latticeRunScalar,
             &noteIncrementsScalar, &lowpassCoefficientsScalar, &synthLowpassesScalar, &sawSamplesScalar,
             &linearRunScalar, &resampledFrameScalar, &onePoleScalar };
}

/** The table of the vector kernels for one instruction set; only its own source instantiates it. */
template <class Arch>
constexpr KernelTable simdTable (InstructionSet set) noexcept
{
    return { set, &autocorrelateSimd<Arch>, &squaredDifferencesSimd<Arch>, &firSumsSimd<Arch>,
             &powerToDecibelsSimd<Arch>, &amplitudeToDecibelsSimd<Arch>, &decibelsToGainSimd<Arch>,
             &sinesSimd<Arch>, &powersSimd<Arch>, &biquadCascadeSimd<Arch>, &latticeRunSimd<Arch>,
             &noteIncrementsSimd<Arch>, &lowpassCoefficientsSimd<Arch>, &synthLowpassesSimd<Arch>, &sawSamplesSimd<Arch>,
             &linearRunSimd<Arch>, &resampledFrameSimd<Arch>, &onePoleSimd<Arch> };
}

// Each defined in the instruction set's own source, compiled with its flags. They are constant
// data, there before any code of the library runs.
extern const KernelTable sse2KernelTable;
extern const KernelTable avx2KernelTable;
extern const KernelTable avx512KernelTable;

} // namespace murmelio::simdkernels
