#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (clang, ASan, UBSan), makes a seed corpus, and runs
# every target at once for a fixed time. Any crash, leak, sanitizer report or per-input time-out
# fails the run, and the reproducer is kept in the fuzz tree's findings/ folder.
#
#   fuzz/run.sh [BUILD_DIR]      (FUZZ_SECONDS, default 20, sets the time per target)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
TARGETS=(recorder_header analysis encryption_probe media_probe config_file private_data language_file parameter_sets)
# Targets that need less than SECONDS_EACH: their parsers are small and quick.
declare -A TARGET_SECONDS=([media_probe]=$(( SECONDS_EACH < 12 ? SECONDS_EACH : 12 ))
                          [config_file]=$(( SECONDS_EACH < 12 ? SECONDS_EACH : 12 ))
                          [private_data]=$(( SECONDS_EACH < 12 ? SECONDS_EACH : 12 ))
                          [language_file]=$(( SECONDS_EACH < 12 ? SECONDS_EACH : 12 ))
                          [parameter_sets]=$(( SECONDS_EACH < 12 ? SECONDS_EACH : 12 )))

mkdir -p "$BUILD"
# Line tables only (-g1), as in the other trees: the sanitizer reports keep file and line.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DLUMIVUE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    >"$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/fuzz/fuzz_make_seeds" "$work/seeds"
"$BUILD/fuzz/fuzz_media_probe_seeds" "$work/seeds/media_probe"
cp "$work/seeds/analysis/"* "$work/seeds/recorder_header/"* "$work/seeds/media_probe/"
"$BUILD/fuzz/fuzz_config_seeds" "$work/seeds"
"$BUILD/fuzz/fuzz_private_data_seeds" "$work/seeds/private_data"
findings="$BUILD/findings"
mkdir -p "$findings"

pids=()
for t in "${TARGETS[@]}"; do
    mkdir -p "$work/corpus-$t"
    # -timeout: one input taking this long is a hang; -max_len keeps inputs near the seeds' size.
    "$BUILD/fuzz/fuzz_$t" -max_total_time="${TARGET_SECONDS[$t]:-$SECONDS_EACH}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/$t-" \
        "$work/corpus-$t" "$work/seeds/$t" >"$work/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!TARGETS[@]}"; do
    t=${TARGETS[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -m1 '^stat::number_of_executed_units' "$work/$t.log" | awk '{print $2}')
        echo "fuzz_$t: ok, ${runs:-?} inputs in ${TARGET_SECONDS[$t]:-$SECONDS_EACH} s"
    else
        echo "fuzz_$t: FAILED (reproducer in $findings/)"
        tail -n 60 "$work/$t.log"
        failed=1
    fi
done
exit $failed
