#!/usr/bin/env bash
# Builds and runs every test on a Debian machine: installs the Debian packages the build needs when
# they are missing (run as root for that), then for each build (debug with AddressSanitizer and
# UBSan, clang, release, and the Windows executable run under Wine) configures, builds and runs the
# tests; judges what the tool writes and loads with the server's kind of YAML reader; then runs each
# fuzz target briefly, judges what the tool writes from the carry-over fuzzer's inputs the same way,
# and compares the YAML layer with a second parser on the machine's YAML files and on the fuzz
# corpus; last, checks the code's format and runs clang-tidy (scripts/check_style.sh). Fails when
# any of it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh cmake ninja-build g++ clang libgtest-dev libbenchmark-dev \
    g++-mingw-w64-x86-64-posix wine64 wine python3 libfyaml-utils icoutils acl attr default-jre-headless \
    libyaml-snake-java libyaml-dev libfyaml-dev

for preset in debug clang release windows; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j "$(nproc)"
done

echo "== reproducible: the Windows executable built again in another folder, and its release archive"
bash scripts/check_reproducible.sh

echo "== server reader: the end-to-end outputs and the machine's YAML files, read by the server's kind of YAML 1.1 reader"
python3 scripts/server_check.py build/release

echo "== server reader: a node's data written anew (the table of shapes, every end-to-end file), read by the server's reader as that data"
python3 scripts/data_writer_check.py build/release

echo "== server reader: the carried sections written in plain form, against the edits' text, on the end-to-end pairs and generated ones"
python3 scripts/generate_pairs.py build/plain-form-pairs --count 300 >/dev/null
python3 scripts/plain_form_check.py build/release build/plain-form-pairs

echo "== fuzz: each target briefly, after its saved regressions"
bash scripts/fuzz.sh

echo "== server reader: what the tool writes from the carry-over fuzzer's saved regressions and corpus"
python3 scripts/server_check.py build/release fuzz/regressions/carry_over_fuzzer
# As for the referee: the corpus changes with any change to the code, so a new difference is listed, not failed.
python3 scripts/server_check.py build/release --report build/fuzz-corpus/carry_over_fuzzer

echo "== referee: our reading of the machine's YAML files and of the fuzz corpus against a second parser"
python3 scripts/referee.py build/release/yaml-events
# The fuzz corpus changes with any change to the code: a difference no one has looked at yet is listed, not failed.
python3 scripts/referee.py build/release/yaml-events --report build/fuzz-corpus/yaml build/fuzz-corpus/parse_fuzzer \
    build/fuzz-corpus/round_trip_fuzzer

echo "== style: clang-format and clang-tidy"
bash scripts/check_style.sh
