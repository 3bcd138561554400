#!/usr/bin/env bash
# Everything the Windows cross-build needs that the repository does not hold:
# Debian packages (mingw-w64, Wine, Xvfb, the JUCE modules) and static Windows
# builds of libpng and libjpeg-turbo made from Debian's own source packages.
# Debian's JUCE has its bundled image codecs removed, so a Windows module has
# to bring them itself.
#
# Usage: tools/windows/deps.sh BUILD_DIR
# The libraries land in BUILD_DIR/deps/prefix; a second run does nothing.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:?usage: deps.sh BUILD_DIR}"
deps="$build_dir/deps"
prefix="$deps/prefix"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"

packages=(
    # the cross toolchain (posix threads) and zlib for it
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    # the JUCE modules, CMake package and juceaide, the engine's SIMD headers; the host build tools
    juce-modules-source libxsimd-dev cmake ninja-build pkg-config dpkg-dev
    # running the module under Wine without a display
    wine wine64 xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
    [[ "$status" == installed ]] || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "deps: installing ${missing[*]}"
    if [[ $(id -u) -ne 0 ]]; then
        echo "deps: need root for apt-get install" >&2
        exit 1
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

stamp="$prefix/.built-v1"
if [[ -f "$stamp" ]]; then
    exit 0
fi

mkdir -p "$deps/src" "$deps/apt/sources" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"

# Source entries for apt, derived from the machine's own binary entries, kept
# private to this build so the machine's apt setup is left as it is.
shopt -s nullglob
: >"$deps/apt/sources/src.sources"
for f in /etc/apt/sources.list.d/*.sources; do
    awk '/^Types:/ { if ($0 ~ /(^|[ \t])deb([ \t]|$)/) { print "Types: deb-src"; next } }
         { print }' "$f" |
        awk 'BEGIN { RS=""; ORS="\n\n" } /Types: deb-src/' >>"$deps/apt/sources/src.sources"
done
if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list >"$deps/apt/sources/src.list"
fi
shopt -u nullglob

apt_private=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$deps/apt/sources"
    -o "Dir::State::Lists=$deps/apt/lists"
    -o "Dir::Cache=$deps/apt/cache"
    -o APT::Sandbox::User=root
)
apt-get "${apt_private[@]}" update -q

# A mirror may list a source version whose files it does not serve (yet):
# then take the newest older version that it does serve.
fetch_source() {
    local pkg="$1" v
    if apt-get "${apt_private[@]}" source -q "$pkg"; then
        return 0
    fi
    for v in $(apt-cache "${apt_private[@]}" showsrc "$pkg" | awk '/^Version:/ { print $2 }' | sort -rV); do
        echo "deps: retrying $pkg=$v"
        if apt-get "${apt_private[@]}" source -q "$pkg=$v"; then
            return 0
        fi
    done
    echo "deps: could not fetch the source package $pkg" >&2
    return 1
}
(
    cd "$deps/src"
    rm -rf ./*
    fetch_source libpng1.6
    fetch_source libjpeg-turbo
)

png_src="$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)"
jpeg_src="$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)"
[[ -d "$png_src" && -d "$jpeg_src" ]] || { echo "deps: source packages missing" >&2; exit 1; }

cross_static=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
)

cmake -S "$png_src" -B "$deps/build-png" "${cross_static[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
cmake --build "$deps/build-png" -j "$jobs"
cmake --install "$deps/build-png"

cmake -S "$jpeg_src" -B "$deps/build-jpeg" "${cross_static[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib
cmake --build "$deps/build-jpeg" -j "$jobs" --target jpeg-static
# Install only the library and headers: the command-line tools are not needed.
install -d "$prefix/lib" "$prefix/include"
install -m 644 "$deps/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
install -m 644 "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" \
    "$deps/build-jpeg/jconfig.h" "$prefix/include/"
# JUCE defines JPEG_INTERNALS before including jpeglib.h, which then wants jpegint.h.
install -m 644 "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace, after windows.h: the Windows
# jconfig.h then skips its `boolean` typedef because rpcndr.h has one at global
# scope, and JUCE's namespaced code finds none. Both are unsigned char, so
# define it always.
sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* boolean always, also after rpcndr.h */|' "$prefix/include/jconfig.h"
grep -q '^#if 1 /\* boolean always' "$prefix/include/jconfig.h" ||
    { echo "deps: jconfig.h has no boolean guard to lift" >&2; exit 1; }

touch "$stamp"
echo "deps: libpng and libjpeg-turbo installed in $prefix"
