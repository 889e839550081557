#!/bin/sh
# Rebuilds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for a while, in parallel, on a copy of the committed seed corpora. The
# script targets also get the keyword dictionary and a per-input timeout, so
# a script that never ends is reported as a hang.
#   tests/fuzz/run_fuzzers.sh [seconds per target, default 600] [--seeds] [--keep-going]
# --seeds first rewrites the committed seeds from our own writers.
# --keep-going runs each target in fork mode past crashes and hangs, so a
# known bug does not hide the next one; every finding lands in the artifacts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="${QUILL_FUZZ_BUILD:-$root/build-fuzz}"
seconds=600
seeds=0
keep_going=""
for a in "$@"; do
    case "$a" in
        --seeds) seeds=1 ;;
        --keep-going) keep_going="-fork=2 -ignore_crashes=1" ;;
        *) seconds="$a" ;;
    esac
done

targets="fuzz_parse_dds:dds fuzz_read_tga:tga fuzz_read_mesh:mesh
         squirrel_compile_fuzz:squirrel_compile squirrel_run_fuzz:squirrel_run"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
names=""
for t in $targets; do names="$names ${t%%:*}"; done
cmake --build "$build" -j "$(nproc)" --target make_fuzz_seeds $names

if [ "$seeds" = 1 ]; then
    "$build/make_fuzz_seeds" "$here/corpus"
fi

pids=""
for t in $targets; do
    name=${t%%:*}
    kind=${t#*:}
    work="$build/corpus/$kind"
    rm -rf "$build/artifacts/$name/"
    mkdir -p "$work" "$build/artifacts/$name/"
    cp "$here/corpus/$kind/"* "$work/"
    extra=""
    case "$name" in
        squirrel_*) extra="-dict=$here/squirrel_keywords.dict -timeout=10" ;;
    esac
    echo "=== $name for ${seconds}s (log: $build/$name.log)"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/$name" -max_total_time="$seconds" -print_final_stats=1 $extra $keep_going \
        -artifact_prefix="$build/artifacts/$name/" "$work" >"$build/$name.log" 2>&1 &
    pids="$pids $!:$name"
done

status=0
for p in $pids; do
    if wait "${p%%:*}" && [ -z "$(ls -A "$build/artifacts/${p#*:}/")" ]; then
        echo "=== ${p#*:}: clean"
    else
        echo "!!! ${p#*:}: FAILED, see $build/${p#*:}.log"
        status=1
    fi
done
exit $status
