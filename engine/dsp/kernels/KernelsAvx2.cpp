// The kernels for AVX2 with FMA. Only this source is compiled with those instruction sets
// (cmake/Simd.cmake), and the library runs it only where the processor has them.
#define xsimd xsimd_avx2 // this source's own xsimd (SimdSupport.h)
#include "engine/dsp/kernels/KernelTableOf.h"

namespace murmelio::simdkernels
{

constexpr KernelTable avx2KernelTable = simdTable<xsimd::fma3<xsimd::avx2>> (InstructionSet::avx2);

} // namespace murmelio::simdkernels
