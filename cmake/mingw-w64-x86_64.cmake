# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads model,
# which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURMELIO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MURMELIO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURMELIO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${MURMELIO_MINGW_PREFIX}-windres)

# Target libraries and headers come from the mingw sysroot and from the static
# libpng/libjpeg builds passed in CMAKE_PREFIX_PATH; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MURMELIO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package (and its host tool juceaide) is the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian installs JUCE's package under the build machine's multiarch directory,
# which a cross configure does not search by itself.
if(NOT JUCE_DIR)
    file(GLOB _murmelio_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
    if(_murmelio_juce_dirs)
        list(GET _murmelio_juce_dirs 0 _murmelio_juce_dir)
        set(JUCE_DIR "${_murmelio_juce_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
    endif()
endif()
