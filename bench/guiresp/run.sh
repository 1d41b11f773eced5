#!/usr/bin/env bash
# bench/guiresp/run.sh <builddir> <1080p file, 50-frame groups>
set -euo pipefail
BUILD="${1:?usage: run.sh <builddir> <file gop50>}"
FILE50="${2:?usage: run.sh <builddir> <file gop50>}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "bench guiresp: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
# The debug log is off: its lines would be written to the terminal from the GUI thread.
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: QT_LOGGING_RULES="*.debug=false" \
    "$BUILD/bench/guiresp/bench_guiresp" "$FILE50" "$WORK"
