# xsimd (Debian's libxsimd-dev, header-only) for the engine's vector kernels. Its headers are
# reached through a directory that holds nothing else, so a cross build sees them without the
# build machine's other headers.
find_path(MURMELIO_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT MURMELIO_XSIMD_INCLUDE_DIR)
    message(FATAL_ERROR "xsimd is missing: the engine's vector kernels need it (Debian: libxsimd-dev)")
endif()
set(MURMELIO_XSIMD_DIR "${CMAKE_BINARY_DIR}/xsimd-include")
file(MAKE_DIRECTORY "${MURMELIO_XSIMD_DIR}")
file(CREATE_LINK "${MURMELIO_XSIMD_INCLUDE_DIR}/xsimd" "${MURMELIO_XSIMD_DIR}/xsimd" SYMBOLIC)

# murmelio_kernel_sources(TARGET SET file...): sources that compile the kernels for one
# instruction set, SCALAR (the plain versions), SSE2 (every x86-64 processor), AVX2 with FMA, or
# AVX512 (F, CD, DQ and BW); only these files get the instruction set's compiler flags, and the
# library picks the set the processor runs while it loads. Each keeps its own copy of everything
# it compiles (engine/dsp/kernels/SimdSupport.h), so that no other source's code is linked to it.
function(murmelio_kernel_sources target set)
    murmelio_sources(${target} ${ARGN})
    # GCC's predictive commoning (part of -O3) reuses the overlapping loads of the lag passes
    # across iterations and spills their accumulators; without it they stay in registers. A
    # kernel fuses a multiply and an add only where it says so (GCC would contract any pair).
    # Unoptimised, GCC would compile the C++ library's small templates that xsimd calls
    # (std::numeric_limits, std::copy …) here as functions that every kernel source shares and
    # the linker keeps once; optimised a little, a Debug build inlines them as a Release one does.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     -fno-predictive-commoning -ffp-contract=off $<$<CONFIG:Debug>:-O1>)
    endif()
    set(flags)
    if(set STREQUAL "AVX2")
        set(flags -mavx2 -mfma)
        if(MSVC)
            set(flags /arch:AVX2)
        endif()
    elseif(set STREQUAL "AVX512")
        # GCC 12 warns about the deliberately undefined upper half in its own AVX-512 headers.
        set(flags -mavx512f -mavx512cd -mavx512dq -mavx512bw -mavx2 -mfma -Wno-uninitialized -Wno-maybe-uninitialized)
        # (A Debug build of this source needs the -O1 above in any case: unoptimised, GCC's AVX-512
        # headers turn some intrinsics into macros whose casts xsimd's batches cannot pass through.)
        if(MSVC)
            set(flags /arch:AVX512)
        endif()
    endif()
    # 64-bit Windows keeps its stack aligned to 16 bytes only, and GCC there cannot align the
    # stack for the wider registers it spills; the assembler then writes those moves unaligned.
    if(MINGW AND flags)
        list(APPEND flags -Wa,-muse-unaligned-vector-move)
    endif()
    if(flags)
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flags})
    endif()
endfunction()
