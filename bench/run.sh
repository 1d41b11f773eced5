#!/usr/bin/env bash
# Runs the engine benchmarks against a build directory configured with -DLUMIVUE_BENCH=ON.
#   bench/run.sh <builddir> [metric: 1 | 23 | 4 | 5 | first | open | afteropen | load]
# The 1080p fixture is made here with the ffmpeg CLI (moving test pattern, 20 s at 25 fps,
# H.264 with 50-frame groups and B-frames), once per build directory; also its MPEG-TS copy and
# an encoding with 250-frame groups (shared with bench/stoplatency).
#
# Busy mode: BENCH_BUSY=1 bench/run.sh <builddir> [metric] runs the same metrics beside a steady
# background load, the same for both sides: stress-ng with one CPU hog per core, pinned with the
# benchmark (ours and every reference, in-process or spawned) to the same cores, BENCH_CORES
# (taskset list, default all of this process's cores). BENCH_HOGS overrides the number of hogs.
set -euo pipefail
BUILD="${1:?usage: bench/run.sh <builddir> [metric]}"
ONLY="${2:-}"
if [ "${BENCH_BUSY:-0}" = 1 ] && [ -z "${BENCH_BUSY_STARTED:-}" ]; then
    CORES="${BENCH_CORES:-$(taskset -pc $$ | sed 's/.*: //')}"
    NCORES="$(taskset -c "$CORES" nproc)"
    HOGS="${BENCH_HOGS:-$NCORES}"
    taskset -c "$CORES" stress-ng --cpu "$HOGS" --cpu-method matrixprod --quiet &
    STRESS=$!
    trap 'kill "$STRESS" 2>/dev/null; wait "$STRESS" 2>/dev/null || true' EXIT
    sleep 2   # the hogs at full load before the first measurement
    echo "bench: busy mode, $HOGS stress-ng CPU hogs on cores $CORES beside the benchmark"
    BENCH_BUSY_STARTED=1 taskset -c "$CORES" bash "$0" "$@"
    exit $?
fi
FFMPEG="$(command -v ffmpeg)"
MEDIA="$BUILD/bench-media"
FILE="$MEDIA/bench-1080p25-gop50.mp4"
mkdir -p "$MEDIA"
if [ ! -s "$FILE" ]; then
    echo "bench: making $FILE"
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 20 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
        -movflags +faststart "$FILE.tmp.mp4"
    mv "$FILE.tmp.mp4" "$FILE"
fi
FILETS="$MEDIA/bench-1080p25-gop50.ts"
if [ ! -s "$FILETS" ]; then
    "$FFMPEG" -nostdin -loglevel error -y -i "$FILE" -c copy -f mpegts "$FILETS.tmp" && mv "$FILETS.tmp" "$FILETS"
fi
FILE250="$MEDIA/bench-1080p25-gop250.mp4"
if [ ! -s "$FILE250" ]; then
    echo "bench: making $FILE250"
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 20 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 \
        -movflags +faststart "$FILE250.tmp.mp4"
    mv "$FILE250.tmp.mp4" "$FILE250"
fi
# A 576p MPEG-4 AVI, as older recorders write them: its open probes the stream (AVI tells no
# pixel format), which MP4 needs not.
FILEAVI="$MEDIA/bench-576p25-mpeg4.avi"
if [ ! -s "$FILEAVI" ]; then
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=720x576:rate=25" -t 20 \
        -c:v mpeg4 -q:v 4 -g 50 -bf 0 "$FILEAVI.tmp.avi" && mv "$FILEAVI.tmp.avi" "$FILEAVI"
fi
# The load group's file: the same pattern under heavy moving grain, as a camera at night records
# it (about 40 Mbit/s; a frame takes 25 to 30 ms of one core to decode).
FILENOISY="$MEDIA/bench-1080p25-noisy.mp4"
if { [ -z "$ONLY" ] || [ "$ONLY" = load ]; } && [ ! -s "$FILENOISY" ]; then
    echo "bench: making $FILENOISY"
    "$FFMPEG" -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25,noise=alls=20:allf=t+u" -t 20 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
        -movflags +faststart "$FILENOISY.tmp.mp4"
    mv "$FILENOISY.tmp.mp4" "$FILENOISY"
fi
echo "bench: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
case "$ONLY" in
    ""|1|23|4|5|first|open|afteropen|load)
        SDL_AUDIODRIVER=dummy "$BUILD/bench/bench_engine" "$FILE" "$FFMPEG" "${ONLY:-all}" "$FILETS" "$FILE250" \
            "$([ -s "$FILENOISY" ] && echo "$FILENOISY")" "$FILEAVI" ;;
esac
# The thumbnail worker against ffmpegthumbnailer (bench/thumbnails, its own 200 files).
if [ -z "$ONLY" ] || [ "$ONLY" = thumbnails ]; then bash "$(dirname "$0")/thumbnails/run.sh" "$BUILD"; fi
# Sixteen grid windows in synchronous play against mpv (bench/syncplay).
if [ -z "$ONLY" ] || [ "$ONLY" = syncplay ]; then bash "$(dirname "$0")/syncplay/run.sh" "$BUILD"; fi
# The clip and merge library against ffmpeg -c copy on the same 1080p file (bench/clipmerge).
if [ -z "$ONLY" ] || [ "$ONLY" = clipmerge ]; then bash "$(dirname "$0")/clipmerge/run.sh" "$BUILD" "$FILE"; fi
# Stop / CloseFile / FreePort latency and the 16-port picture budget (bench/stoplatency).
if [ -z "$ONLY" ] || [ "$ONLY" = stoplatency ]; then bash "$(dirname "$0")/stoplatency/run.sh" "$BUILD" "$FILE"; fi
# RTSP open to first picture against libav alone, on the RTSP test server (bench/streams).
if [ -z "$ONLY" ] || [ "$ONLY" = streams ]; then bash "$(dirname "$0")/streams/run.sh" "$BUILD"; fi
# The GUI thread's largest pause per scripted action with 16 windows playing (bench/guiresp).
if [ -z "$ONLY" ] || [ "$ONLY" = guiresp ]; then bash "$(dirname "$0")/guiresp/run.sh" "$BUILD" "$FILE"; fi
