#!/usr/bin/env bash
# Runs the synchronous-play benchmark against a build directory configured with -DLUMIVUE_BENCH=ON:
#   bench/syncplay/run.sh <builddir> [seconds per phase, default 60]
set -euo pipefail
BUILD="${1:?usage: bench/syncplay/run.sh <builddir> [seconds]}"
HERE="$(cd "$(dirname "$0")" && pwd)"
MEDIA="$BUILD/bench-media/syncplay"
bash "$HERE/make-media.sh" "$MEDIA"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QT_LOGGING_RULES="default.debug=false" \
    "$BUILD/bench/syncplay/bench_syncplay" "$MEDIA" "$(command -v mpv)" "${2:-60}"
