#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each on a corpus seeded from the YAML test suite, the
# examples and the end-to-end fixtures; first, every saved regression input of a target is run once.
# Fails when a target finds a fault. Usage: fuzz.sh [RUNS] [TARGET...]
# RUNS (default 400000) is the number of inputs each target tries; the seed is fixed, so a run of
# the same code on the same corpus tries the same inputs. RUNS=0 fuzzes until stopped, from a
# seed of the moment, for the long runs that look for new faults.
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
mkdir -p "$corpus/yaml" "$corpus/pairs"
# Seeds: every YAML file we know of, and for the carry-over every fixture pair joined by a NUL.
if [ -n "$suite" ]; then
    find "$suite" -name in.yaml | while read -r file; do cp "$file" "$corpus/yaml/$(echo "$file" | md5sum | cut -c1-16)"; done
fi
for file in examples/*.yml tests/e2e/*/*.yml; do cp "$file" "$corpus/yaml/$(echo "$file" | md5sum | cut -c1-16)"; done
for case in tests/e2e/*/; do
    if [ -f "$case/dest.yml" ] && [ -f "$case/source.yml" ]; then
        { cat "$case/dest.yml"; printf '\0'; cat "$case/source.yml"; } > "$corpus/pairs/$(basename "$case")"
    fi
done
{ cat examples/uaa-new.yml; printf '\0'; cat examples/uaa-old.yml; } > "$corpus/pairs/examples"

for target in "${targets[@]}"; do
    seeds=$corpus/yaml
    [ "$target" = carry_over_fuzzer ] && seeds=$corpus/pairs
    mkdir -p "$corpus/$target" "fuzz/regressions/$target"
    echo "== $target: saved regressions, then $([ "$runs" = 0 ] && echo "fuzzing until stopped" || echo "$runs inputs")"
    if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
        ./build/fuzz/fuzz/$target fuzz/regressions/$target/*
    fi
    # The long runs take inputs of up to 256 KiB, long enough for runs of digits and nesting deep
    # enough to reach the bounds of the scanner, the parser and the writing of copies.
    if [ "$runs" = 0 ]; then limits=(-runs=-1 -max_len=262144); else limits=(-runs="$runs" -seed=1); fi
    ./build/fuzz/fuzz/$target "${limits[@]}" -dict=fuzz/yaml.dict -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz-corpus/$target-" "$corpus/$target" "$seeds" 2>&1 | grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact)" || true
    if compgen -G "build/fuzz-corpus/$target-*" >/dev/null; then
        echo "$target found a fault: $(ls build/fuzz-corpus/$target-*)"
        exit 1
    fi
done
