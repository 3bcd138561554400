# The build configurations of the project's scripts, sourced by them. Each names every
# option it relies on, so a build folder that one script configured serves the next one
# exactly as that one needs it (options left out would keep their cached values).
#   configure_main_job DIR   the plug-in and the test host (tools/build-and-run.sh)
#   configure_release DIR    everything: tests, benchmarks, tools; warnings are errors
#   configure_sanitizer DIR  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# and for any other CMake configure: murmelio_launcher (ccache, where installed) and
# murmelio_version (the plug-in's version, written once, in the top-level CMakeLists.txt).

# JUCE stamps __DATE__/__TIME__ into some sources; let ccache reuse them anyway.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
murmelio_launcher=()
command -v ccache > /dev/null && murmelio_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

murmelio_version() {
    local top
    top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    sed -n 's/^project(MurmelioDemo VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt"
}

murmelio_configure() { # build dir, options...
    local dir="$1"
    shift
    cmake -S . -B "$dir" -G Ninja "${murmelio_launcher[@]}" "$@" > /dev/null
}

configure_main_job() {
    murmelio_configure "$1" -DCMAKE_BUILD_TYPE=Release -DMURMELIO_SANITIZE=OFF \
        -DMURMELIO_BUILD_TOOLS=ON -DMURMELIO_BUILD_TESTS=OFF -DMURMELIO_BUILD_BENCH=OFF
}

configure_release() {
    murmelio_configure "$1" -DCMAKE_BUILD_TYPE=Release -DMURMELIO_SANITIZE=OFF -DMURMELIO_WERROR=ON \
        -DMURMELIO_BUILD_TOOLS=ON -DMURMELIO_BUILD_TESTS=ON -DMURMELIO_BUILD_BENCH=ON
}

configure_sanitizer() {
    murmelio_configure "$1" -DCMAKE_BUILD_TYPE=Debug -DMURMELIO_SANITIZE=ON -DMURMELIO_WERROR=OFF \
        -DMURMELIO_BUILD_TOOLS=OFF -DMURMELIO_BUILD_TESTS=ON -DMURMELIO_BUILD_BENCH=OFF
}
