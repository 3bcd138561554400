// The kernels for SSE2, which every x86-64 processor runs.
#define xsimd xsimd_sse2 // this source's own xsimd (SimdSupport.h)
#include "engine/dsp/kernels/KernelTableOf.h"

namespace murmelio::simdkernels
{

constexpr KernelTable sse2KernelTable = simdTable<xsimd::sse2> (InstructionSet::sse2);

} // namespace murmelio::simdkernels
