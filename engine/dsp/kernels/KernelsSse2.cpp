// The kernels for SSE2, which every x86-64 processor runs.
#include "engine/dsp/kernels/KernelTableOf.h"

namespace murmelio::simdkernels
{

const KernelTable sse2KernelTable = simdTable<xsimd::sse2> (InstructionSet::sse2);

} // namespace murmelio::simdkernels
