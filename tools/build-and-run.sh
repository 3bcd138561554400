#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 bundle to ~/.vst3 and runs the main job:
# the test host loads the installed bundle as a DAW would and describes it, then
# renders a demo: a phrase spoken by espeak-ng, sung by the plug-in's carrier with
# its default settings, into build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
source tools/build-options.sh   # after the install: it looks for ccache

configure_main_job build
ninja -C build -j "$(nproc)" MurmelioDemo_VST3 murmelio_host
cmake --install build > /dev/null

bundle="$HOME/.vst3/MurmelioDemo.vst3"
echo "Installed $bundle"
build/tools/testhost/murmelio_host_artefacts/Release/murmelio_host info "$bundle"

# The demo: espeak-ng speaks at 22050 Hz; sox brings it to 44100 Hz, and the host renders
# it at that rate (with 0.3 s of tail for the 80 ms of lookahead latency).
demo=build/demo
mkdir -p "$demo"
espeak-ng -w "$demo/voice-espeak.wav" "Hello, I am a talking carrier. Listen to me sing what I say."
sox "$demo/voice-espeak.wav" -r 44100 "$demo/voice.wav"
rm -f "$demo/voice-espeak.wav"
build/tools/testhost/murmelio_host_artefacts/Release/murmelio_host render "$bundle" \
    --in "$demo/voice.wav" --out "$demo/murmelio-demo.wav" --tail 0.3 --quiet
echo
echo "Demo input:  $(pwd)/$demo/voice.wav"
echo "Demo output: $(pwd)/$demo/murmelio-demo.wav (default settings: TALK, VOICE source, scale AUTO)"
