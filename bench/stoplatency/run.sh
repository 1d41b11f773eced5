#!/usr/bin/env bash
# bench/stoplatency/run.sh <builddir> <1080p file, 50-frame groups>
# Makes the 250-frame-group encoding of the same pattern once per build directory.
set -euo pipefail
BUILD="${1:?usage: run.sh <builddir> <file gop50>}"
FILE50="${2:?usage: run.sh <builddir> <file gop50>}"
FILE250="$BUILD/bench-media/bench-1080p25-gop250.mp4"
if [ ! -s "$FILE250" ]; then
    echo "bench: making $FILE250"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 20 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 \
        -movflags +faststart "$FILE250.tmp.mp4"
    mv "$FILE250.tmp.mp4" "$FILE250"
fi
echo "bench stoplatency: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
SDL_AUDIODRIVER=dummy "$BUILD/bench/stoplatency/bench_stoplatency" "$FILE250" "$FILE50"
