#!/usr/bin/env bash
# Runs the Windows stage (the end-to-end cases under Wine) N times in a row and prints how many
# runs were green. For a change that touches the Windows build, the case runner or the Wine
# set-up: a fault that shows once in a dozen runs is found here, not in CI. The log of each run
# that failed is kept in build/windows/repeat/.
# Usage: repeat_windows_tests.sh N   (after scripts/test.sh, or with the windows preset's packages)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:?usage: repeat_windows_tests.sh N}

cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null || exit 1
logs=build/windows/repeat
rm -rf "$logs"
mkdir -p "$logs"
green=0
reruns=0
for run in $(seq 1 "$runs"); do
    if ctest --preset windows -j "$(nproc)" >"$logs/run$run.log" 2>&1; then
        green=$((green + 1))
        rm "$logs/run$run.log"
    else
        echo "run $run failed: $(grep -E '^\s+[0-9]+ - ' "$logs/run$run.log" | grep -v Skipped | sed 's/^ *//' | tr '\n' ' ')"
    fi
    # A case run again after Wine's own exit fault passes, but is counted here.
    again=$(grep -c "the case is run again" build/windows/Testing/Temporary/LastTest.log || true)
    if [ "$again" -gt 0 ]; then
        echo "run $run: $again case runs repeated after Wine's exit fault"
        awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /the case is run again/{print "run '"$run"': " name}' \
            build/windows/Testing/Temporary/LastTest.log >>"$logs/reruns.log"
        reruns=$((reruns + again))
    fi
done
echo "$green of $runs runs green; $reruns case runs repeated after Wine's exit fault"
[ "$green" -eq "$runs" ]
