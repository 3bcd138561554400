#pragma once

#include "engine/dsp/Kernels.h"

// The kernel tables, each defined in its own source (Kernels<Set>.cpp) and compiled with its
// instruction set's flags there. They are constant data, there before any code of the library runs.
namespace murmelio::simdkernels
{

extern const KernelTable scalarKernelTable;
extern const KernelTable sse2KernelTable;
extern const KernelTable avx2KernelTable;
extern const KernelTable avx512KernelTable;

} // namespace murmelio::simdkernels
