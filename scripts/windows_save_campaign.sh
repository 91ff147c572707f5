#!/usr/bin/env bash
# Runs the Windows executable under Wine many times where other programs get in the way of its
# save, and prints each setting's outcomes, counted:
#   grabbed     a holder opens each new file of the tool's as it appears (sharing its reading, as a
#               scanner does) and holds it until the tool has ended;
#   two copies  two copies of the tool restore into one destination at the same time;
#   dot         a \\?\ destination path ending in a dot, naming a file of that name;
#   device      a source named com1.yml, which Windows reads as a serial port (20 s allowed);
#   killed      the tool killed (SIGKILL) after a pause of 0 to 990 ms, at any moment of its run;
#   in place    the destination has a second name, so that it is written in place, with a longer
#               and a shorter new text: the tool killed in the middle of its write (strace holds it
#               just after the write of the new text, before the file is cut to its length, and
#               the script kills it there), or after a pause of 0 to 990 ms; then run again.
# An outcome is what the destination holds (new, old, missing or other), the lines the tool
# printed, and what was left beside it; in place, what the kill left (the new text over the old
# one's start is "part of each") and what the next run made of it. The end-to-end cases check one run of each; this finds
# what shows once in a hundred. TOOL=... measures another build of the executable (an older one,
# to compare), CAMPAIGN=... keeps its runs in another folder than build/windows/campaign (to run
# two at once). Usage: windows_save_campaign.sh [RUNS]   (RUNS of two copies, default 400; a tenth
# as many of each other setting, four tenths as many kills, and a tenth as many of each kind of
# kill in place for each length). Needs strace.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-400}

cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null || exit 1
build=$PWD/build/windows
tool=$(realpath "${TOOL:-$build/uaa-restore.exe}")
holder=$build/tests/windows/file_holder.exe
fixture=$PWD/tests/e2e/save_long_destination_path_with_the_long_path_prefix
campaign=${CAMPAIGN:-$build/campaign}
export LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe,winemenubuilder.exe=d"
export WINEPREFIX=$campaign/prefix HOME=$campaign/home
rm -rf "$campaign"
mkdir -p "$WINEPREFIX" "$HOME"
# Copies, which a build meanwhile leaves as they are.
cp "$tool" "$campaign/uaa-restore.exe"
cp "$holder" "$campaign/file_holder.exe"
tool=$campaign/uaa-restore.exe
holder=$campaign/file_holder.exe
wineserver -p
trap 'wineserver -k' EXIT
setarch -R wineboot -i >/dev/null 2>&1
wine() { setarch -R /usr/bin/wine "$@"; }
sed 's/$/\r/' "$fixture/expected.yml" >"$campaign/expected.yml"
work=$campaign/work

fresh_work() {
    rm -rf "$work"
    mkdir -p "$work"
    cp "$fixture/dest.yml" "$fixture/source.yml" "$work/"
}

# What the destination holds, the tool's lines (Wine's own messages left out), and what is left.
outcome() {
    local dest=$1 out
    shift
    if [ ! -e "$work/$dest" ]; then
        printf 'destination missing'
    elif cmp -s "$work/$dest" "$campaign/expected.yml"; then
        printf 'new text'
    elif cmp -s "$work/$dest" "$fixture/dest.yml"; then
        printf 'old text'
    else
        printf 'other text'
    fi
    out=$(cat "$@" 2>/dev/null | tr -d '\r' | grep -v -e ':err:' -e 'Inconsistency detected by ld.so' | sort -u |
        sed -E 's/\.uaa-restore\.[0-9a-f]{8}-[0-9]+/.uaa-restore.N/g' | tr '\n' '|')
    printf '; printed: %s' "${out:-nothing}"
    local left
    left=$(cd "$work" && ls -A | grep -E '^\.uaa-restore\.|^rf.*\.tmp$' | sed -E 's/[0-9a-f]{8}-[0-9]+/N/' | sort -u |
        tr '\n' ' ')
    printf '; left: %s' "${left:-nothing}"
    [ -s "$work/held" ] && printf '; the holder held the new files'
    printf '\n'
}

wait_for() {
    local i=0
    until [ -e "$work/$1" ]; do
        i=$((i + 1))
        [ $i -le 1200 ] || return 1
        sleep 0.05
    done
}

report() {
    echo "== $1: $2 runs"
    sort "$campaign/$1.outcomes" | uniq -c | sort -rn
}

others=$(((runs + 9) / 10))
: >"$campaign/grabbed.outcomes"
for _ in $(seq "$others"); do
    fresh_work
    (cd "$work" && wine "$holder" --new .uaa-restore. read </dev/null >holder.log 2>&1 &)
    wait_for holding
    (cd "$work" && wine "$tool" dest.yml source.yml </dev/null >out 2>&1)
    touch "$work/release"
    wait_for released
    outcome dest.yml "$work/out" >>"$campaign/grabbed.outcomes"
done
report grabbed "$others"

: >"$campaign/two.outcomes"
for _ in $(seq "$runs"); do
    fresh_work
    (cd "$work" && wine "$tool" dest.yml source.yml </dev/null >out1 2>&1) &
    first=$!
    (cd "$work" && wine "$tool" dest.yml source.yml </dev/null >out2 2>&1)
    wait "$first"
    outcome dest.yml "$work/out1" "$work/out2" >>"$campaign/two.outcomes"
done
report two "$runs"

: >"$campaign/dot.outcomes"
for _ in $(seq "$others"); do
    fresh_work
    mv "$work/dest.yml" "$work/dest.yml."
    windows_work=$(printf 'Z:%s' "$work" | tr / '\\')
    (cd "$work" && wine "$tool" "\\\\?\\$windows_work\\dest.yml." source.yml </dev/null >out 2>&1)
    made=""
    [ -e "$work/dest.yml" ] && made="; a new dest.yml made"
    echo "$(outcome dest.yml. "$work/out")$made" >>"$campaign/dot.outcomes"
done
report dot "$others"

: >"$campaign/device.outcomes"
for _ in $(seq "$others"); do
    fresh_work
    (cd "$work" && timeout 20 setarch -R /usr/bin/wine "$tool" dest.yml com1.yml </dev/null >out 2>&1)
    status=$?
    timed=""
    [ $status -eq 124 ] && timed="; stopped after 20 s"
    echo "$(outcome dest.yml "$work/out")$timed" >>"$campaign/device.outcomes"
done
report device "$others"

# The tool run in the work folder and killed (SIGKILL) after a pause of 0 to 990 ms.
run_killed_at_random() {
    cd "$work"
    setarch -R /usr/bin/wine "$tool" dest.yml source.yml </dev/null >out 2>&1 &
    tool_process=$!
    cd - >/dev/null
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$tool_process" 2>/dev/null
    wait "$tool_process" 2>/dev/null
    # The Wine server closes a killed process's handles, and deletes what they marked, as it notices.
    sleep 0.5
}

: >"$campaign/killed.outcomes"
kills=$((4 * others))
for _ in $(seq "$kills"); do
    fresh_work
    run_killed_at_random
    outcome dest.yml "$work/out" >>"$campaign/killed.outcomes"
done
report killed "$kills"

# In place: the fixtures of the Linux campaign, a longer and a shorter new text, each new text as a
# run that nothing stops writes it.
faults=$PWD/tests/save_faults
place_work() {
    rm -rf "$work"
    mkdir -p "$work"
    cp "$faults/dest.yml" "$work/dest.yml"
    cp "$faults/source_$1.yml" "$work/source.yml"
    ln "$work/dest.yml" "$work/other.yml"
}
for length in longer shorter; do
    place_work "$length"
    (cd "$work" && wine "$tool" dest.yml source.yml </dev/null >/dev/null 2>&1)
    cp "$work/dest.yml" "$campaign/expected_$length.yml"
done

# What a file holds: the old text, the new one, the new one over the old one's start, or other.
text_of() {
    if cmp -s "$1" "$faults/dest.yml"; then
        printf 'old'
    elif cmp -s "$1" "$campaign/expected_$length.yml"; then
        printf 'new'
    elif [ "$(stat -c %s "$1")" = "$(stat -c %s "$faults/dest.yml")" ] &&
        cmp -s -n "$(stat -c %s "$campaign/expected_$length.yml")" "$1" "$campaign/expected_$length.yml"; then
        printf 'part of each'
    else
        printf 'other'
    fi
}

# After the kill, and after the next run: the destination's text, whether its two names still show
# one file, what is left beside it, and what the next run printed.
place_outcome() {
    local left after
    left=$(cd "$work" && ls -A | grep -E '^\.uaa-restore\.' | sed -E 's/journal\.[a-z0-9]{6}$/journal.X/; s/[0-9a-f]{8}-[0-9]+$/N/' |
        sort -u | tr '\n' ' ')
    printf 'killed: %s, left %s' "$(text_of "$work/dest.yml")" "${left:-nothing}"
    (cd "$work" && wine "$tool" dest.yml source.yml </dev/null >next 2>&1)
    after=$(tr -d '\r' <"$work/next" | grep -v -e ':err:' -e 'Inconsistency detected by ld.so' | tr '\n' '|')
    left=$(cd "$work" && ls -A | grep -E '^\.uaa-restore\.' | tr '\n' ' ')
    printf '; next run: %s' "$(text_of "$work/dest.yml")"
    cmp -s "$work/dest.yml" "$work/other.yml" || printf ', the names differ'
    printf ', printed %s, left %s\n' "${after:-nothing}" "${left:-nothing}"
}

for length in longer shorter; do
    : >"$campaign/in_place_$length.outcomes"
    for _ in $(seq "$others"); do
        place_work "$length"
        trace=$work/trace
        (cd "$work" && exec strace -f -qq -P dest.yml -e trace=write -e inject=write:delay_exit=20s:when=1 -o "$trace" \
            setarch -R /usr/bin/wine "$tool" dest.yml source.yml </dev/null >out 2>&1) &
        tracer=$!
        i=0
        until grep -qE '^[0-9]+ +write\(' "$trace" 2>/dev/null; do
            i=$((i + 1))
            [ $i -le 600 ] || break
            sleep 0.05
        done
        writer=$(grep -oE '^[0-9]+ +write\(' "$trace" | head -1 | grep -oE '^[0-9]+')
        [ -n "$writer" ] && kill -9 "$writer"
        { wait "$tracer"; } 2>/dev/null
        sleep 0.5
        echo "at the write: $(place_outcome)" >>"$campaign/in_place_$length.outcomes"
    done
    for _ in $(seq "$others"); do
        place_work "$length"
        run_killed_at_random
        echo "at random: $(place_outcome)" >>"$campaign/in_place_$length.outcomes"
    done
    report "in_place_$length" "$((2 * others))"
done
