#!/usr/bin/env bash
# Reads every YAML file found under /usr/share and /usr/lib (or the folders given) with yaml-events
# and with a second, independent parser (fy-tool from Debian's libfyaml-utils), and reports every
# file where the two disagree, by name. Known faults of the referee are counted apart.
# Usage: referee.sh YAML_EVENTS [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
yaml_events=$1
shift
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(/usr/share /usr/lib)
bash scripts/install_packages.sh libfyaml-utils >/dev/null

agree=0 referee_faults=0 both_reject=0 differ=0
while IFS= read -r -d '' file; do
    ours=$(timeout 20 "$yaml_events" "$file" 2>&1) && ours_ok=1 || ours_ok=0
    theirs=$(timeout 20 fy-tool --testsuite "$file" 2>/dev/null) && theirs_ok=1 || theirs_ok=0
    if [ $ours_ok = 1 ] && [ $theirs_ok = 1 ] && [ "$ours" = "$theirs" ]; then
        agree=$((agree + 1))
    elif [ $ours_ok = 0 ] && [ $theirs_ok = 0 ]; then
        both_reject=$((both_reject + 1))
    elif [ $ours_ok = 0 ] && [ $theirs_ok = 1 ] && [[ "$ours" == *"names no anchor before it"* ]]; then
        # YAML allows an alias only after its anchor; the referee does not check it.
        referee_faults=$((referee_faults + 1))
    else
        differ=$((differ + 1))
        echo "differs: $file (ours: $([ $ours_ok = 1 ] && echo read || echo "rejected: ${ours%%$'\n'*}"); referee: $([ $theirs_ok = 1 ] && echo read || echo rejected))"
    fi
done < <(find "${folders[@]}" -type f \( -name '*.yaml' -o -name '*.yml' \) -print0 2>/dev/null)
echo "referee: $agree agree, $both_reject rejected by both, $referee_faults the referee wrongly accepts, $differ differ"
[ $differ = 0 ]
