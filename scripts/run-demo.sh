#!/usr/bin/env bash
# Starts the player on a demo recording made on first use (ffmpeg's test pattern with a running
# clock, 60 s, as a camera would record it).
set -euo pipefail
build=${1:-build}
exe="$build/app/lumivue"
demo_dir="$build/demo"
demo="$demo_dir/camera-01.mp4"

if [ ! -x "$exe" ]; then
    echo "run-demo: $exe is missing; run 'make player' first" >&2
    exit 1
fi
if [ ! -f "$demo" ]; then
    mkdir -p "$demo_dir"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=25,drawtext=text='CAM 01 %{localtime\\:%Y-%m-%d %H\\\\\\:%M\\\\\\:%S}':x=20:y=20:fontsize=36:fontcolor=white:box=1:boxcolor=black@0.5" \
        -f lavfi -i "sine=frequency=440:sample_rate=8000" \
        -t 60 -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -shortest \
        -metadata creation_time="$(date -u +%Y-%m-%dT%H:%M:%S.000000Z)" "$demo.tmp.mp4" \
        && mv "$demo.tmp.mp4" "$demo" \
        || { echo "run-demo: could not make the demo recording; starting without it" >&2; rm -f "$demo.tmp.mp4"; }
fi
# The build went well; without a screen there is just nothing to show it on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    here=$(cd "$(dirname "$0")" && pwd)
    echo "run-demo: the player is built ($exe), but there is no display to show it on."
    echo "run-demo: to look at it without one, take a picture of it on a private X server:"
    echo "    $here/screenshot.sh lumivue.png 5 $exe $demo"
    exit 0
fi
args=()
[ -f "$demo" ] && args+=("$demo")
exec "$exe" "${args[@]}"
