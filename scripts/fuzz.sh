#!/usr/bin/env bash
# Builds the libFuzzer targets, runs every saved regression input of a target once, then fuzzes it.
# Fails when a target finds a fault, and then shows what the fault is (the tool's message, the
# sanitizer's report or the signal) and the command that reproduces it.
# Usage: fuzz.sh [RUNS] [TARGET...]
# RUNS (default 400000) is the number of inputs each target tries. Such a run gives one verdict for
# one commit on every clone: it starts only from seeds that live in the repository (the examples,
# the end-to-end fixtures, the saved regressions and fuzz/seeds/), from an empty corpus and a fixed
# seed. RUNS=0 fuzzes until stopped, from a seed of the moment, on the corpus that earlier long runs
# grew, and adds the YAML test suite's cases to the seeds where the suite is found: the long runs
# look for new faults, the short ones judge a commit.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-400000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_fuzzer round_trip_fuzzer carry_over_fuzzer)
# The YAML test suite's data, as the tests find it: YAML_TEST_SUITE_DIR, else beside the repository.
suite=${YAML_TEST_SUITE_DIR:-}
if [ -z "$suite" ] && [ -d ../shared/yaml-test-suite ]; then suite=../shared/yaml-test-suite; fi

bash scripts/install_packages.sh cmake ninja-build clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

corpus=build/fuzz-corpus
# Copies a file into a seed folder under the name of its content, so that a file found twice is
# one seed and a seed's name does not depend on the clone's folder.
add_seed() { cp "$2" "$1/$(md5sum <"$2" | cut -c1-16)"; }
# Seeds are made again on every run: what an earlier run put there must not steer this one.
rm -rf "$corpus/yaml" "$corpus/pairs" "$corpus/suite"
mkdir -p "$corpus/yaml" "$corpus/pairs" "$corpus/suite"
for file in examples/*.yml tests/e2e/*/*.yml fuzz/seeds/*; do add_seed "$corpus/yaml" "$file"; done
for file in fuzz/regressions/parse_fuzzer/* fuzz/regressions/round_trip_fuzzer/*; do
    [ -f "$file" ] && add_seed "$corpus/yaml" "$file"
done
# A carry-over input is a destination and a source joined by a NUL byte.
join_pair() { { cat "$1"; printf '\0'; cat "$2"; } >"$corpus/pairs/$3"; }
for case in tests/e2e/*/; do
    if [ -f "$case/dest.yml" ] && [ -f "$case/source.yml" ]; then join_pair "$case/dest.yml" "$case/source.yml" "$(basename "$case")"; fi
done
join_pair examples/uaa-new.yml examples/uaa-old.yml examples
for file in fuzz/regressions/carry_over_fuzzer/*; do [ -f "$file" ] && add_seed "$corpus/pairs" "$file"; done
if [ "$runs" = 0 ] && [ -n "$suite" ]; then
    find "$suite" -name in.yaml | while read -r file; do add_seed "$corpus/suite" "$file"; done
fi

# Runs TARGET on the one input FILE again and shows what it says of it: the tool's own message, the
# sanitizer's report or the signal, without libFuzzer's chatter; then how to reproduce it.
report_fault() {
    echo "$1 found a fault in $2. What it says of that input:"
    ./build/fuzz/fuzz/$1 -timeout=10 -rss_limit_mb=2048 "$2" 2>&1 | grep -vE "^(INFO|Running|Executed|\*\*\*|NOTE|      Combine)" | tail -n 60 || true
    echo "Reproduce: cmake --preset fuzz && cmake --build --preset fuzz && ./build/fuzz/fuzz/$1 $2"
}

# libFuzzer takes the seeds of a folder in the order the file system lists them, which differs from
# one folder, file system or machine to another, and ties of size keep that order. Given one folder
# for each seed, in the order of their names, it takes them in the same order everywhere.
seed_folders() {
    rm -rf "$corpus/seed-order/$1"
    local file n=0
    while read -r file; do
        n=$((n + 1))
        mkdir -p "$corpus/seed-order/$1/$n"
        cp "$file" "$corpus/seed-order/$1/$n/"
        echo "$corpus/seed-order/$1/$n"
    done < <(find "${@:2}" -type f | LC_ALL=C sort)
}

# The digest of a folder's files, by content: two clones that print the same digest fuzz the same seeds.
digest() { find "$@" -type f -exec md5sum {} + | cut -c1-32 | sort | md5sum | cut -c1-16; }

for target in "${targets[@]}"; do
    seeds=("$corpus/yaml" "$corpus/suite")
    [ "$target" = carry_over_fuzzer ] && seeds=("$corpus/pairs")
    binary=./build/fuzz/fuzz/$target
    options=(-dict=fuzz/yaml.dict -timeout=10 -rss_limit_mb=2048)
    # Faults found by an earlier run stay, out of the way of this run's verdict.
    mkdir -p "$corpus/found"
    for old in "$corpus/$target"-*; do [ -f "$old" ] && mv "$old" "$corpus/found/"; done
    if [ "$runs" = 0 ]; then
        # The long runs take inputs of up to 256 KiB, long enough for runs of digits and nesting
        # deep enough to reach the bounds of the scanner, the parser and the writing of copies.
        limits=(-runs=-1 -max_len=262144)
    else
        rm -rf "${corpus:?}/$target"
        # The operands of the comparisons libFuzzer watches include addresses, which differ from
        # run to run and would steer the mutations; re-reading the corpus folder depends on the
        # clock. Both are off here, so that the same commit tries the same inputs every time. (For
        # the same reason the fuzz preset builds without the stack-depth feature: how deep the
        # stack went depends on where the stack starts, which the environment's size moves.)
        limits=(-runs="$runs" -seed=1 -use_cmp=0 -use_memmem=0 -reload=0)
    fi
    mkdir -p "$corpus/$target" "fuzz/regressions/$target"
    echo "== $target: saved regressions, then $([ "$runs" = 0 ] && echo "fuzzing until stopped" || echo "$runs inputs"); seeds $(find "${seeds[@]}" -type f | wc -l), digest $(digest "${seeds[@]}")"
    if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
        if ! "$binary" "${options[@]}" fuzz/regressions/$target/* >"$corpus/$target.log" 2>&1; then
            report_fault "$target" "$(grep -E '^Running: ' "$corpus/$target.log" | tail -n 1 | cut -d' ' -f2-)"
            exit 1
        fi
    fi
    "$binary" "${limits[@]}" "${options[@]}" -print_final_stats=1 -artifact_prefix="$corpus/$target-" \
        "$corpus/$target" $(seed_folders "$target" "${seeds[@]}") >"$corpus/$target.log" 2>&1 || true
    grep -E "^#[0-9]+[[:space:]]+DONE" "$corpus/$target.log" || true
    if compgen -G "$corpus/$target-*" >/dev/null; then
        for artifact in "$corpus/$target"-*; do report_fault "$target" "$artifact"; done
        exit 1
    fi
done
