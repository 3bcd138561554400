// The kernels for AVX-512 (F, CD, DQ and BW, as every processor with AVX-512 since 2017 has). Only this source is compiled
// with it (cmake/Simd.cmake), and the library runs it only where the processor has it.
#define xsimd xsimd_avx512 // this source's own xsimd (SimdSupport.h)
#include "engine/dsp/kernels/KernelTableOf.h"

namespace murmelio::simdkernels
{

constexpr KernelTable avx512KernelTable = simdTable<xsimd::avx512bw> (InstructionSet::avx512);

} // namespace murmelio::simdkernels
