#!/usr/bin/env bash
# Installs the Debian 12 packages that Lumivue needs, in two sets:
#
#   scripts/install-deps.sh run     what building and running the player needs (`make run`)
#   scripts/install-deps.sh screen  the same and a private X server (scripts/screenshot.sh)
#   scripts/install-deps.sh         all of it and what the tests, fuzzing and benchmarks need
#                                   (`make test`, `make bench`)
#
# Idempotent: only what is missing is installed; nothing runs when all is present.
set -euo pipefail

# Building the player and running it on a demo recording.
RUN_PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config
    # Qt 6 widgets, svg (skin generation), test and D-Bus (part of the dev package); the platform
    # plugins (xcb, offscreen)
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
    # media
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
    libsdl2-dev
    # configuration and language files, key protection
    libtinyxml-dev libsodium-dev
    # the CJK face behind "微软雅黑"; ffmpeg makes the demo recording
    fonts-noto-cjk ffmpeg
)

# The private X server of scripts/screenshot.sh and of the screen tests.
SCREEN_PACKAGES=(
    xvfb xauth
)

# Only the tests, the fuzz targets and the benchmarks use these.
TEST_PACKAGES=(
    # clang and its runtime for the libFuzzer targets
    clang libclang-rt-14-dev
    # keys and window look-ups on the screen tests' X server
    xdotool
    # reference tool of the thumbnail benchmark
    ffmpegthumbnailer
    # reference player of the synchronous-play benchmark
    mpv
    # the background load of the benchmarks' busy mode (bench/run.sh with BENCH_BUSY=1)
    stress-ng
    # the real RTSP server of the stream tests (tests/support/rtsp_server.py; its --check names
    # any element missing): GStreamer's RTSP server for the system Python; base: the test
    # pattern, audioconvert, video conversion; good: the MKV and MP4 demuxers, JPEG, aacparse and
    # every RTP payloader (H.264, H.265, JPEG, G.711, AAC, L16); bad: h264parse, h265parse and
    # the live x265 encoder; ugly: the live x264 encoder
    gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-tools gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
    # a private session bus for the test of the file manager's call
    dbus-daemon
)

case "${1:-all}" in
    run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
    screen) PACKAGES=("${RUN_PACKAGES[@]}" "${SCREEN_PACKAGES[@]}") ;;
    all) PACKAGES=("${RUN_PACKAGES[@]}" "${SCREEN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    *) echo "usage: $0 [run|screen|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
