#!/usr/bin/env bash
# Runs the Windows test host on the built VST3 module under Wine, headless,
# in a private Wine prefix inside the build directory.
#
# Usage: tools/windows/run-host.sh BUILD_DIR [host options, e.g. --expect-signal]
# Passes only when the host exits 0 and its summary line reports no failure.
set -euo pipefail

build_dir="${1:?usage: run-host.sh BUILD_DIR [--expect-signal]}"
shift
bundle="$build_dir/MurmelioDemo_artefacts/Release/VST3/MurmelioDemo.vst3"
host="$build_dir/host/VST3TestHost.exe"
[[ -f "$bundle/Contents/x86_64-win/MurmelioDemo.vst3" && -f "$host" ]] ||
    { echo "run-host: build first (tools/windows/build.sh $build_dir)" >&2; exit 1; }

wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"

export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# A prefix that is still being set up can swallow a crash and exit 0, so
# finish setting it up before the run.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "run-host: creating Wine prefix $WINEPREFIX"
fi
timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
timeout 120 "$wineserver" -w || true

# Wine maps the Unix root to drive Z:.
bundle_win="Z:${bundle//\//\\}"
log="$build_dir/host-run.log"
status=0
timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$wine" "$host" "$bundle_win" "$@" >"$log" 2>&1 || status=$?
tr -d '\r' <"$log" >"$log.txt"
grep -v -E '^(ok|info) ' "$log.txt" || true
grep -c '^ok ' "$log.txt" | sed 's/^/run-host: checks passed: /'

summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log.txt" | tail -n1 || true)"
if [[ $status -ne 0 ]]; then
    echo "run-host: the host exited with $status"
    exit 1
fi
if [[ ! "$summary" =~ ^[0-9]+\ passed,\ 0\ failed ]]; then
    echo "run-host: no clean summary line (got: '${summary}')"
    exit 1
fi
echo "run-host: $summary"
