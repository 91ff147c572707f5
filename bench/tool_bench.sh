#!/usr/bin/env bash
# Times the whole uaa-restore executable on generated destination/source pairs of about 20 KB,
# 1 MB and 20 MB (or of the sizes given, in bytes), and sets each time beside its yardstick in one
# run: `cp` of the destination, `cat dest source > out`, and for pairs up to 1 MB the same run in
# Python with a round-trip YAML library (round_trip.py). Reports the peak memory against the two
# files, and the page faults. Pairs over 100 MB are run once, for their time and memory per MB.
# Run as root from the repository (the tool does nothing without administrator rights).
# Usage: tool_bench.sh [BYTES...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev hyperfine time python3-ruamel.yaml
cmake --preset release >/dev/null
cmake --build --preset release --target uaa-restore make_config_pair >/dev/null
data=build/bench-data
tool=./build/release/uaa-restore
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 1000000 20000000)

# The median of a command's runs in a hyperfine export, in seconds.
median() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$@"; }
ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3g}")' "$@"; }
ms() { python3 -c 'import sys; print(f"{float(sys.argv[1]) * 1000:.3g} ms")' "$@"; }

for size in "${sizes[@]}"; do
    folder=$data/$size
    mkdir -p "$folder/copy"
    ./build/release/bench/make_config_pair "$size" "$folder"
    both=$(( $(stat -c %s "$folder/dest.yml") + $(stat -c %s "$folder/source.yml") ))
    echo "== pair of $(du -h "$folder/dest.yml" | cut -f1) + $(du -h "$folder/source.yml" | cut -f1)"
    cp "$folder/dest.yml" "$folder/work.yml"
    memory=$(/usr/bin/time -f "%e %M %R" "$tool" "$folder/work.yml" "$folder/source.yml" 2>&1 | tail -1)
    read -r seconds peak_kb faults <<<"$memory"
    mb=$(python3 -c "print($both / 1e6)")
    echo "peak memory: $peak_kb KB, $(ratio "$((peak_kb * 1024))" "$both") times both files; $faults page faults"
    if [ "$size" -gt 100000000 ]; then
        echo "once: $seconds s; per MB of both files: $(ratio "$seconds" "$mb") s, $(ratio "$((peak_kb * 1024))" "$both") MB"
        continue
    fi
    hyperfine --style basic --warmup 3 --min-runs 10 --export-json "$folder/times.json" \
        --prepare "cp $folder/dest.yml $folder/work.yml" \
        -n uaa-restore "$tool $folder/work.yml $folder/source.yml" \
        -n cp "cp $folder/dest.yml $folder/copy/" \
        -n cat "cat $folder/dest.yml $folder/source.yml > $folder/copy/both.yml"
    tool_time=$(median "$folder/times.json" 0)
    echo "uaa-restore $(ms "$tool_time"): $(ratio "$tool_time" "$(median "$folder/times.json" 1)") times cp," \
         "$(ratio "$tool_time" "$(median "$folder/times.json" 2)") times cat"
    if [ "$size" -le 1000000 ]; then
        hyperfine --style basic --runs 3 --export-json "$folder/python.json" \
            --prepare "cp $folder/dest.yml $folder/work.yml" \
            -n round_trip.py "/usr/bin/python3 bench/round_trip.py $folder/work.yml $folder/source.yml"
        echo "uaa-restore: $(ratio "$tool_time" "$(median "$folder/python.json" 0)") times the Python round trip"
    fi
done
