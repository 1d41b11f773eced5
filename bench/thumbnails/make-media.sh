#!/usr/bin/env bash
# Makes the thumbnail benchmark's 200 files with the ffmpeg CLI, once per folder:
#   bench/thumbnails/make-media.sh <folder>
# 40 different 1080p25 H.264 clips of 4 s (moving test pattern, each in its own colours, 50-frame
# groups, B-frames), each stored in 5 containers: MP4 (index at the end, as recorders write it),
# MP4 with the index in front, MKV, MPEG-TS and MOV.
set -euo pipefail
DIR="${1:?usage: make-media.sh <folder>}"
FFMPEG="$(command -v ffmpeg)"
CLIPS=40
mkdir -p "$DIR"
if [ "$(find "$DIR" -maxdepth 1 -name 'clip*' | wc -l)" -eq $((CLIPS * 5)) ]; then
    exit 0
fi
echo "bench: making $((CLIPS * 5)) thumbnail files in $DIR"
rm -f "$DIR"/clip* "$DIR"/src*
for ((i = 0; i < CLIPS; i++)); do
    n=$(printf '%03d' "$i")
    src="$DIR/src$n.mp4"
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25,hue=h=$((i * 9))" -t 4 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 "$src"
    "$FFMPEG" -nostdin -loglevel error -y -i "$src" -c copy "$DIR/clip$n-a.mp4"
    "$FFMPEG" -nostdin -loglevel error -y -i "$src" -c copy -movflags +faststart "$DIR/clip$n-b.mp4"
    "$FFMPEG" -nostdin -loglevel error -y -i "$src" -c copy "$DIR/clip$n-c.mkv"
    "$FFMPEG" -nostdin -loglevel error -y -i "$src" -c copy "$DIR/clip$n-d.ts"
    "$FFMPEG" -nostdin -loglevel error -y -i "$src" -c copy "$DIR/clip$n-e.mov"
    rm -f "$src"
done
