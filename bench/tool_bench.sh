#!/usr/bin/env bash
# Times the whole uaa-restore executable on generated destination/source pairs of about 20 KB,
# 1 MB and 20 MB, beside `cp` of the same two files as the floor, and reports its peak memory.
# Run as root from the repository (the tool does nothing without administrator rights).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev hyperfine time
cmake --preset release >/dev/null
cmake --build --preset release --target uaa-restore make_config_pair >/dev/null
data=build/bench-data
for size in 20000 1000000 20000000; do
    folder=$data/$size
    mkdir -p "$folder/copy"
    ./build/release/bench/make_config_pair "$size" "$folder"
    echo "== pair of $(du -h "$folder/dest.yml" | cut -f1) + $(du -h "$folder/source.yml" | cut -f1)"
    hyperfine --style basic --warmup 3 --min-runs 10 \
        --prepare "cp $folder/dest.yml $folder/work.yml" \
        -n uaa-restore "./build/release/uaa-restore $folder/work.yml $folder/source.yml" \
        -n cp "cp $folder/dest.yml $folder/source.yml $folder/copy/"
    cp "$folder/dest.yml" "$folder/work.yml"
    /usr/bin/time -f "peak memory: %M KB" ./build/release/uaa-restore "$folder/work.yml" "$folder/source.yml"
done
