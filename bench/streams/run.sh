#!/usr/bin/env bash
# RTSP over TCP, open to first picture, against libavformat + libavcodec alone on the same URL.
#   bench/streams/run.sh <builddir> [runs] [open | udp | carried | livelag]   (default: all four)
# Then the same file for 10 s over RTSP/UDP against RTSP/TCP: frames and bytes handed on.
# Serves, with the RTSP test server (tests/support/rtsp_server.py) on loopback: a 1080p H.264
# file (25 fps, 2 s groups, 4 Mbit/s; each client gets it from its start, so the first packet
# is a keyframe) and a 1080p live encoder (one per client, starting with a keyframe).
# Then what cameras send, each stream whole from its start, the port against libav alone: a 1080p
# H.264 file with 2 B-frames, a 1080p live x264 encoder with 2 B-frames, a 1080p H.265 file with 3
# B-frames, an MJPEG camera (640x480), and a 1080p H.264 camera with G.711 A-law, with u-law
# (20 ms packets) and with AAC sound.
set -euo pipefail
BUILD="${1:?usage: bench/streams/run.sh <builddir> [runs]}"
RUNS="${2:-11}"
PART="${3:-}"
part() { [ -z "$PART" ] || [ "$PART" = "$1" ]; }
HERE="$(cd "$(dirname "$0")" && pwd)"
MEDIA="$BUILD/bench-media"
FILE="$MEDIA/bench-stream-1080p25-gop50.mp4"
mkdir -p "$MEDIA"
if [ ! -s "$FILE" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 30 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 0 \
        -b:v 4M -maxrate 4M -bufsize 8M "$FILE.tmp.mp4"
    mv "$FILE.tmp.mp4" "$FILE"
fi
BFILE="$MEDIA/bench-stream-1080p25-b2.mkv"
if [ ! -s "$BFILE" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 10 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 -b_strategy 0 \
        -b:v 4M -maxrate 4M -bufsize 8M "$BFILE.tmp.mkv"
    mv "$BFILE.tmp.mkv" "$BFILE"
fi
HFILE="$MEDIA/bench-stream-1080p25-hevc-b3.mkv"
if [ ! -s "$HFILE" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 10 \
        -c:v libx265 -preset veryfast -pix_fmt yuv420p \
        -x265-params "log-level=error:keyint=50:min-keyint=50:scenecut=0:bframes=3:b-adapt=0:open-gop=0" \
        -b:v 4M "$HFILE.tmp.mkv"
    mv "$HFILE.tmp.mkv" "$HFILE"
fi
MJPEG="$MEDIA/bench-stream-480p25-mjpeg.mkv"
if [ ! -s "$MJPEG" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=25" -t 10 \
        -c:v mjpeg -pix_fmt yuvj420p -q:v 4 "$MJPEG.tmp.mkv"
    mv "$MJPEG.tmp.mkv" "$MJPEG"
fi
for LAW in alaw mulaw; do
    G711="$MEDIA/bench-stream-1080p25-$LAW.mkv"
    if [ ! -s "$G711" ]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -f lavfi -i "sine=f=1000:r=8000" \
            -t 10 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -bf 0 -b:v 4M -c:a "pcm_$LAW" -ar 8000 -ac 1 \
            "$G711.tmp.mkv"
        mv "$G711.tmp.mkv" "$G711"
    fi
done
AAC="$MEDIA/bench-stream-1080p25-aac.mkv"
if [ ! -s "$AAC" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -f lavfi -i "sine=f=1000:r=48000" \
        -t 10 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -bf 0 -b:v 4M -c:a aac -b:a 64k -ar 48000 -ac 1 \
        "$AAC.tmp.mkv"
    mv "$AAC.tmp.mkv" "$AAC"
fi
OUT="$(mktemp)"
FIFO="$(mktemp -u)"
mkfifo "$FIFO"
/usr/bin/python3 "$HERE/../../tests/support/rtsp_server.py" --file "/rec=$FILE" \
    --live "/live:width=1920,height=1080,fps=25,gop=50,kbps=4000,shared=0" \
    --file "/b2=$BFILE" --live "/x264b2:width=1920,height=1080,fps=25,gop=50,kbps=4000,shared=0,bframes=2" \
    --file "/mjpeg:jpeg=$MJPEG" --file "/pcma:h264+pcma=$MEDIA/bench-stream-1080p25-alaw.mkv" \
    --file "/pcmu:h264+pcmu=$MEDIA/bench-stream-1080p25-mulaw.mkv" \
    --file "/hevcb3:h265=$HFILE" --file "/aac:h264+aac=$AAC" <"$FIFO" >"$OUT" &
SERVER=$!
exec 3>"$FIFO"   # holds the server's stdin open; closing it ends the server
trap 'exec 3>&-; kill "$SERVER" 2>/dev/null || true; rm -f "$FIFO" "$OUT"' EXIT
for _ in $(seq 100); do grep -q READY "$OUT" && break; sleep 0.2; done
PORT="$(awk '/READY/ {print $2}' "$OUT")"
[ -n "$PORT" ] || { echo "bench/streams: the RTSP server did not start"; exit 1; }
echo "bench/streams: $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ), $RUNS runs each"
if part open; then
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" "rtsp://127.0.0.1:$PORT/rec" "1080p file" "$RUNS"
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" "rtsp://127.0.0.1:$PORT/live" "1080p live" "$RUNS" | tail -n +3
fi
# The UDP receive buffer: 10 s of the 4 Mbit/s file over UDP against TCP.
if part udp; then
    "$BUILD/bench/streams/bench_streams" --udp "rtsp://127.0.0.1:$PORT/rec" "1080p file, 4 Mbit/s, 10 s" 10
fi
# What cameras send, each whole: the port's pictures and sound packets against libav alone.
if part carried; then
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/b2" "1080p file, 2 B-frames"
    # A live encoder runs as long as the client watches: 10 s of it, each side with an encoder of its own.
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/x264b2" "1080p live x264, 2 B-frames, 10 s" 10
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/hevcb3" "1080p H.265 file, 3 B-frames"
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/mjpeg" "MJPEG 640x480 file"
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/pcma" "1080p + G.711 A-law"
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/pcmu" "1080p + G.711 u-law"
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_streams" --carried "rtsp://127.0.0.1:$PORT/aac" "1080p + AAC"
fi
# A live view whose decoder is held back (70 ms after every picture: about half the frame rate)
# for 20 s: the largest age of a picture shown against the bound, and libav never skipping.
if part livelag; then
    SDL_AUDIODRIVER=dummy "$BUILD/bench/streams/bench_livelag" "rtsp://127.0.0.1:$PORT/live" "1080p live" 20 70
fi
