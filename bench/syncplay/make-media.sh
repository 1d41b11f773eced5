#!/usr/bin/env bash
# Makes the 16 recordings of the synchronous-play benchmark in <dir> (once): one 1080p25 H.264
# encoding (testsrc2, 50-frame groups, 2 B-frames, 75 s) copied into 16 MP4 files whose creation
# times are today 10:00:00 + (k mod 4) s local time, so the members start at different moments.
set -euo pipefail
DIR="${1:?usage: make-media.sh <dir>}"
FFMPEG="$(command -v ffmpeg)"
mkdir -p "$DIR"
BASE="$DIR/base-1080p25.mp4"
if [ ! -s "$BASE" ]; then
    echo "bench: making $BASE"
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 75 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
        "$BASE.tmp.mp4"
    mv "$BASE.tmp.mp4" "$BASE"
fi
DAY="$(date +%Y-%m-%d)"
for k in $(seq 0 15); do
    OUT="$DIR/sync-$(printf %02d "$k")-$DAY.mp4"
    [ -s "$OUT" ] && continue
    # creation_time is UTC; the wall clock the player shows is local time.
    UTC="$(date -u -d "$DAY 10:00:0$((k % 4))" +%Y-%m-%dT%H:%M:%S.000000Z)"
    "$FFMPEG" -nostdin -loglevel error -y -i "$BASE" -c copy -metadata creation_time="$UTC" \
        -movflags +faststart "$OUT.tmp.mp4"
    mv "$OUT.tmp.mp4" "$OUT"
done
