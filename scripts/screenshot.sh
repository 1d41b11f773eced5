#!/usr/bin/env bash
# Runs a program on a private X server (Xvfb) and saves what a person would see as a PNG: for
# looking at the player on a machine without a display.
#
#   scripts/screenshot.sh OUT.png SECONDS COMMAND [ARGS...]
#   e.g. scripts/screenshot.sh shot.png 5 build/app/lumivue build/demo/camera-01.mp4
#
# The picture is taken SECONDS after the program starts; then the program and the server are
# ended. SCREEN_SIZE (default 1280x800) sets the screen. Xvfb is installed when it is missing.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 OUT.png SECONDS COMMAND [ARGS...]" >&2
    exit 2
fi
out=$1
wait_s=$2
shift 2
size=${SCREEN_SIZE:-1280x800}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v Xvfb >/dev/null; then
    bash "$here/install-deps.sh" screen
fi
if ! command -v ffmpeg >/dev/null; then
    bash "$here/install-deps.sh" run
fi

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
# Ends a process by SIGTERM and waits for it, at most 15 s; then SIGKILL, so the script always
# returns.
end_process() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "screenshot: process $pid did not end on SIGTERM within 15 s; killed" >&2
        kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    local rc=$?
    [ -n "$app_pid" ] && end_process "$app_pid"
    [ -n "$xvfb_pid" ] && end_process "$xvfb_pid"
    rm -rf "$work"
    return $rc
}
trap cleanup EXIT

# A free display: the server refuses a number that is taken, so try a few.
display=""
for n in $(shuf -i 100-899 -n 20); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -S "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
if [ -z "$display" ]; then
    echo "screenshot: no X server could be started" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY=$display QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$@" >"$work/app.log" 2>&1 &
app_pid=$!
sleep "$wait_s"
if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "screenshot: '$1' ended before the picture was taken; its output:" >&2
    cat "$work/app.log" >&2
    app_pid=""
    exit 1
fi
ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size "$size" -i "$display" -frames:v 1 "$out"
echo "screenshot: $out"
