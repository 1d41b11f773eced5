#!/usr/bin/env bash
# Runs the thumbnail benchmark against a build directory configured with -DLUMIVUE_BENCH=ON:
#   bench/thumbnails/run.sh <builddir> [rounds]
set -euo pipefail
BUILD="${1:?usage: bench/thumbnails/run.sh <builddir> [rounds]}"
HERE="$(cd "$(dirname "$0")" && pwd)"
MEDIA="$BUILD/bench-media/thumbnails"
bash "$HERE/make-media.sh" "$MEDIA"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QT_LOGGING_RULES="default.debug=false" \
    "$BUILD/bench/thumbnails/bench_thumbnails" "$MEDIA" "$(command -v ffmpegthumbnailer)" "${2:-2}"
