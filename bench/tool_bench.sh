#!/usr/bin/env bash
# Times the whole uaa-restore executable on generated destination/source pairs of about 20 KB,
# 1 MB and 20 MB (or of the sizes given, in bytes), beside `cp` of the same two files as the floor,
# and reports its peak memory. Pairs over 100 MB are run once, for their memory and time.
# Run as root from the repository (the tool does nothing without administrator rights).
# Usage: tool_bench.sh [BYTES...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev hyperfine time
cmake --preset release >/dev/null
cmake --build --preset release --target uaa-restore make_config_pair >/dev/null
data=build/bench-data
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 1000000 20000000)
for size in "${sizes[@]}"; do
    folder=$data/$size
    mkdir -p "$folder/copy"
    ./build/release/bench/make_config_pair "$size" "$folder"
    echo "== pair of $(du -h "$folder/dest.yml" | cut -f1) + $(du -h "$folder/source.yml" | cut -f1)"
    if [ "$size" -gt 100000000 ]; then
        cp "$folder/dest.yml" "$folder/work.yml"
        /usr/bin/time -f "time: %e s, peak memory: %M KB" ./build/release/uaa-restore "$folder/work.yml" "$folder/source.yml"
        continue
    fi
    hyperfine --style basic --warmup 3 --min-runs 10 \
        --prepare "cp $folder/dest.yml $folder/work.yml" \
        -n uaa-restore "./build/release/uaa-restore $folder/work.yml $folder/source.yml" \
        -n cp "cp $folder/dest.yml $folder/source.yml $folder/copy/"
    cp "$folder/dest.yml" "$folder/work.yml"
    /usr/bin/time -f "peak memory: %M KB" ./build/release/uaa-restore "$folder/work.yml" "$folder/source.yml"
done
