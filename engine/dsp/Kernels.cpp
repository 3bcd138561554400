#include "engine/dsp/Kernels.h"

#include "engine/dsp/kernels/KernelTables.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
 #define MURMELIO_X86_KERNELS 1
#else
 #define MURMELIO_X86_KERNELS 0
#endif

namespace murmelio
{

namespace
{
// These also check that the operating system keeps the wide registers.
bool processorRunsAvx2() noexcept
{
#if MURMELIO_X86_KERNELS && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

bool processorRunsAvx512() noexcept
{
#if MURMELIO_X86_KERNELS && defined(__GNUC__)
    __builtin_cpu_init();
    return processorRunsAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512cd")
           && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
#else
    return false;
#endif
}

// A test hook, not a setting (users have none in the environment, and nothing but the tests
// sets this one): MURMELIO_KERNELS=scalar, sse2, avx2 or avx512 in the environment of the
// process that loads the library makes it run that table, so that the tests can hear another
// processor's table through the built plug-in on this one. A set this processor lacks gives its
// widest one, and any other value is ignored. Read once, while the library loads.
const KernelTable* requestedKernels() noexcept
{
    const char* request = std::getenv ("MURMELIO_KERNELS");
    if (request == nullptr)
        return nullptr;
    constexpr struct
    {
        const char* name;
        InstructionSet set;
    } sets[] { { "scalar", InstructionSet::scalar },
               { "sse2", InstructionSet::sse2 },
               { "avx2", InstructionSet::avx2 },
               { "avx512", InstructionSet::avx512 } };
    for (const auto& s : sets)
        if (std::strcmp (request, s.name) == 0)
            return kernelTable (s.set);
    return nullptr;
}

const KernelTable* chooseKernels() noexcept
{
    if (const auto* requested = requestedKernels())
        return requested;
#if MURMELIO_X86_KERNELS
    if (processorRunsAvx512())
        return &simdkernels::avx512KernelTable;
    return processorRunsAvx2() ? &simdkernels::avx2KernelTable : &simdkernels::sse2KernelTable;
#else
    return &simdkernels::scalarKernelTable;
#endif
}

// Chosen while the library loads, so the audio thread never runs a guarded initialisation.
const KernelTable* const activeKernels = chooseKernels();
} // namespace

const KernelTable& kernels() noexcept
{
    // Only code run by another library's start-up could come here before the choice is made.
    return activeKernels != nullptr ? *activeKernels : simdkernels::scalarKernelTable;
}

const KernelTable* kernelTable (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::scalar: return &simdkernels::scalarKernelTable;
#if MURMELIO_X86_KERNELS
        case InstructionSet::sse2: return &simdkernels::sse2KernelTable;
        case InstructionSet::avx2: return processorRunsAvx2() ? &simdkernels::avx2KernelTable : nullptr;
        case InstructionSet::avx512: return processorRunsAvx512() ? &simdkernels::avx512KernelTable : nullptr;
#endif
        default: return nullptr;
    }
}

} // namespace murmelio
