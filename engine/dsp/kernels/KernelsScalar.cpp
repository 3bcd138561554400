// The plain scalar kernels, for processors without the instruction sets of the others; the
// tests hold the others to them.
#define xsimd xsimd_scalar // this source's own xsimd (SimdSupport.h)
#include "engine/dsp/kernels/KernelTableOf.h"

namespace murmelio::simdkernels
{

constexpr KernelTable scalarKernelTable = scalarTable();

} // namespace murmelio::simdkernels
