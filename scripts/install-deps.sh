#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the benchmarks need.
# Idempotent: only what is missing is installed; nothing runs when all is present.
set -euo pipefail

PACKAGES=(
    # toolchain; clang and its runtime for the libFuzzer targets
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    # Qt 6 widgets, svg (skin generation), test; the platform plugins (offscreen, xcb)
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
    # media
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
    libsdl2-dev
    # configuration and language files, key protection
    libtinyxml-dev libsodium-dev
    # the CJK face behind "微软雅黑", the screen test, benchmarks' reference tool
    fonts-noto-cjk xvfb xauth ffmpeg
    # reference tool of the thumbnail benchmark
    ffmpegthumbnailer
    # reference player of the synchronous-play benchmark
    mpv
    # the real RTSP server of the stream tests (tests/support/rtsp_server.py): GStreamer's RTSP
    # server for the system Python, file demuxers, H.264 parsing, payloading and a live encoder
    gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-tools gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
)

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
