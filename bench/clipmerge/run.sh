#!/usr/bin/env bash
# The clip and merge benchmark on the engine benchmark's 1080p file:
#   bench/clipmerge/run.sh <builddir> <1080p file>
set -euo pipefail
BUILD="${1:?usage: bench/clipmerge/run.sh <builddir> <1080p file>}"
FILE="$(realpath "${2:?usage: bench/clipmerge/run.sh <builddir> <1080p file>}")"
WORK="$(realpath "$BUILD")/bench-media/clipmerge"
mkdir -p "$WORK"
"$BUILD/bench/clipmerge/bench_clipmerge" "$FILE" "$(command -v ffmpeg)" "$WORK"
rm -f "$WORK"/*.mp4 "$WORK"/*.264
