#!/usr/bin/env bash
# Static checks of the built Windows VST3 module, no Wine needed: the three
# VST3 entry points are exported, only Windows system DLLs are imported (the
# MinGW runtime is linked in), and the version resource and icon are in place.
#
# Usage: tools/windows/check-module.sh MODULE.vst3-file
set -euo pipefail

module="${1:?usage: check-module.sh <Contents/x86_64-win/MurmelioDemo.vst3>}"
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
# The version the module must carry is the project's own.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$repo/tools/build-options.sh"
version="$(murmelio_version)"
[[ -n "$version" ]] || { echo "check-module: no project version in $repo/CMakeLists.txt"; exit 2; }
pass=0
fail=0
check() { # description, then a command that must succeed
    local what="$1"
    shift
    if "$@"; then
        echo "ok   $what"
        pass=$((pass + 1))
    else
        echo "FAIL $what"
        fail=$((fail + 1))
    fi
}

headers="$("$objdump" -p "$module")"
resources="$("$windres" -i "$module" -O rc)"

check "a PE32+ x86-64 DLL" grep -q "^Magic[[:space:]]*020b" <<<"$headers"
exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*$/\1/p' | sort | tr '\n' ' ')"
check "exports exactly ExitDll GetPluginFactory InitDll ($exports)" test "$exports" = "ExitDll GetPluginFactory InitDll "

# Whatever the module imports must come with every Windows installation.
system_dlls=" advapi32.dll comdlg32.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
  oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll
  comctl32.dll d2d1.dll dwrite.dll d3d11.dll crypt32.dll dwmapi.dll uxtheme.dll setupapi.dll rpcrt4.dll
  uiautomationcore.dll winhttp.dll iphlpapi.dll bcrypt.dll ucrtbase.dll "
system_dlls="$(tr -s ' \n' '  ' <<<"$system_dlls")"
imports="$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)"
check "imports some DLLs" test -n "$imports"
for dll in $imports; do
    check "imports only system DLLs: $dll" grep -q " $dll " <<<"$system_dlls"
done
check "no MinGW runtime DLLs (libstdc++, libgcc, libwinpthread)" \
    bash -c '! grep -Eqi "libstdc|libgcc|libwinpthread" <<<"$1"' _ "$imports"

value() { sed -n "s/^[[:space:]]*VALUE \"$1\", \"\(.*\)\"[[:space:]]*$/\1/p" <<<"$resources" | head -n1; }
check "version resource present" grep -q "VERSIONINFO" <<<"$resources"
check "FILEVERSION 1, 0, 0, 0" grep -q "FILEVERSION 1, 0, 0, 0" <<<"$resources"
check "CompanyName \"Zembo\" ($(value CompanyName))" test "$(value CompanyName)" = "Zembo"
check "ProductName \"MurmelioDemo\" ($(value ProductName))" test "$(value ProductName)" = "MurmelioDemo"
check "FileDescription \"MurmelioDemo\" ($(value FileDescription))" test "$(value FileDescription)" = "MurmelioDemo"
check "FileVersion \"$version\" ($(value FileVersion))" test "$(value FileVersion)" = "$version"
check "ProductVersion \"$version\" ($(value ProductVersion))" test "$(value ProductVersion)" = "$version"

# The first icon group: widths 16, 32, 48 and 256 (written as 0).
sizes="$(sed -n '/RT_GROUP_ICON/,/^END/p' <<<"$resources" | sed -n '/^END/q;s/^[[:space:]]*"\\\([0-7]*\)\\.*Element no.*/\1/p' | tr '\n' ' ')"
check "icon with 16, 32, 48 and 256 px images (octal widths: $sizes)" test "$sizes" = "020 040 060 000 "

echo "$pass passed, $fail failed"
[[ $fail -eq 0 ]]
