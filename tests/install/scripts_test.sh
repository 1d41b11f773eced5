#!/usr/bin/env bash
# The README's two ways of looking at the player, as a newcomer meets them:
#   1. `make run` on a machine without a display (scripts/run-demo.sh): the build was good, so it
#      says how to look at the program and ends with status 0, without starting it.
#   2. scripts/screenshot.sh takes its picture and returns: the program ends on the script's
#      SIGTERM (no SIGKILL needed), and so does its X server.
#
#   scripts_test.sh SOURCE_DIR EXECUTABLE [DATA_FROM_BIN]
set -euo pipefail

src=$(cd "$1" && pwd)
exe=$2
data_from_bin=${3:-../share/lumivue}   # the build's way from bin/ to the installed data folder
work=$(mktemp -d /tmp/lumivue-scripts.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The wait below grows with the test time factor as the C++ tests' do (tests/support/TestWait.h):
# LUMIVUE_TEST_TIME_SCALE when set, else 4/cores below four cores times the load per core (1 to 3).
scale=${LUMIVUE_TEST_TIME_SCALE:-$(awk -v c="$(nproc)" '{ l = $1 / c; l = l < 1 ? 1 : l > 3 ? 3 : l;
    f = c < 4 ? 4 / c : 1; print f * l }' /proc/loadavg)}
shot_limit=$(awk -v s="$scale" 'BEGIN { s = s < 1 ? 1 : s; printf "%d", 120 * s + 0.5 }')

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log; do
        [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}

for tool in Xvfb ffmpeg; do
    command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh installs it"
done

# An installed layout of the program, so that its settings go to the test's own home.
prefix=$work/prefix
data=$prefix/bin/$data_from_bin
mkdir -p "$prefix/bin" "$data" "$work/home"
cp "$exe" "$prefix/bin/lumivue"
cp "$src/resources/desktop/installed" "$data/installed"
cp -r "$src/languages" "$data/languages"

# --- 1. run-demo without a display ------------------------------------------------------------
build=$work/build
mkdir -p "$build/app" "$build/demo"
ln -s "$prefix/bin/lumivue" "$build/app/lumivue"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 2 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$build/demo/camera-01.mp4" || fail "could not make the demo recording"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" bash "$src/scripts/run-demo.sh" "$build" >"$work/rundemo.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "run-demo without a display ended with status $rc"
grep -q "screenshot.sh" "$work/rundemo.log" || fail "run-demo without a display did not say how to look at the program"
[ ! -e "$work/home/.config/lumivue/PlayerConfig.xml" ] || fail "run-demo without a display started the program"

# --- 2. the screenshot script returns -------------------------------------------------------------
shot=$work/shot.png
rc=0
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" timeout "$shot_limit" \
    bash "$src/scripts/screenshot.sh" "$shot" 3 "$prefix/bin/lumivue" "$build/demo/camera-01.mp4" >"$work/screenshot.log" 2>&1 || rc=$?
[ "$rc" -ne 124 ] || fail "screenshot.sh did not return within $shot_limit s"
[ "$rc" -eq 0 ] || fail "screenshot.sh ended with status $rc"
[ -s "$shot" ] || fail "screenshot.sh made no picture"
if grep -q "did not end on SIGTERM" "$work/screenshot.log"; then
    fail "the program did not end on the script's SIGTERM"
fi
# It ended as its Exit does: the settings were saved.
[ -f "$work/home/.config/lumivue/PlayerConfig.xml" ] || fail "the program ended without saving its settings"

echo "scripts test: run-demo without a display, screenshot.sh returning: ok"
