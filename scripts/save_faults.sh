#!/usr/bin/env bash
# The save on Linux under faults. Every system call of a run of the tool from the load on is failed
# in turn (EIO; EINTR too where the tool tries again; a read also cut short) and the tool killed at
# each (strace's fault injection); on the
# rename path, in place (the destination has a second name) and in a folder that takes no new file
# (immutable), each with a longer and a shorter new text, on a destination with an owner, a mode,
# an ACL and extended attributes; and once with a file size limit. Then a user swapping the
# destination for a symbolic link to a root-only file while root runs the tool, and two runs at
# once. A run is judged by the destination's bytes (the old text or the new, whole), what the file
# keeps (owner, mode, ACL, attributes, inode and names where it is written in place), the status and
# the one error line, and what is left beside the destination; after a kill, the next run must
# save as if nothing had happened. Prints the runs and outcomes of each part, and every run that
# broke the save's promise; fails if one did. A kill while the file is written in place (at the
# write, the cut or the flush) may leave its journal beside it with the new text over the old one's
# start: the next run must finish that write. One outcome is known and counted apart: in a folder
# that takes no new file there is no journal, and a kill between the write in place of a shorter
# text and the cut of the file leaves the new text followed by the end of the old one.
#
# Run as root: bash scripts/save_faults.sh [TOOL]   (default build/release/uaa-restore)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh strace acl attr e2fsprogs util-linux
fixtures=$(realpath tests/save_faults)
work=$(mktemp -d)
trap 'chattr -R -i "$work" 2>/dev/null; rm -rf "$work"' EXIT
# A copy of its own: a build meanwhile does not change the program under test.
cp "${1:-build/release/uaa-restore}" "$work/uaa-restore"
tool=$work/uaa-restore

# The destination's owner, mode, names, and extended attributes (its ACL among them).
metadata() {
    stat -c '%u:%g %a %h' dest.yml
    getfattr -h -d -m - -e hex dest.yml 2>/dev/null | grep -v '^#' | sort
}

# The folder of the scenario $place/$length as each run starts: a destination with an owner, a
# mode, an ACL and an extended attribute, and the source.
make_template() {
    mkdir "$scenario.template"
    cd "$scenario.template"
    cp "$fixtures/dest.yml" dest.yml
    cp "$fixtures/source_$length.yml" source.yml
    chown 4321:4322 dest.yml
    chmod 0640 dest.yml
    setfacl -m u:4323:r dest.yml
    setfattr -n user.note -v kept dest.yml
    if [ "$place" = hard_link ]; then ln dest.yml other.yml; fi
    cd "$work"
}

# A fresh folder for one run, in $folder: a copy of the template with all it has.
prepare() {
    chattr -i "$folder" 2>/dev/null || true
    rm -rf "$folder"
    cp -a "$scenario.template" "$folder"
    cd "$folder"
    if [ "$place" = immutable_folder ]; then chattr +i .; fi
    inode=$(stat -c %i dest.yml)
}

# What the run left: the destination's text (old, new or neither), whether the file keeps what it
# had (in place: the same file, under both names), and any file beside it.
text_of_destination() {
    if cmp -s dest.yml "$fixtures/dest.yml"; then
        echo old
    elif cmp -s dest.yml "$scenario.new"; then
        echo new
    else
        echo neither
    fi
}
# The new text followed by the end of the old one: a kill between the write in place of a shorter
# text and the cut of the file, in a folder that takes no journal.
torn_in_place() {
    local length
    length=$(stat -c %s "$scenario.new")
    [ "$place" = immutable_folder ] && [ "$(stat -c %s dest.yml)" = "$(stat -c %s "$fixtures/dest.yml")" ] &&
        cmp -s -n "$length" dest.yml "$scenario.new" && cmp -s -i "$length" dest.yml "$fixtures/dest.yml"
}
left_beside() {
    ls -A | grep -v -x -e dest.yml -e source.yml -e other.yml || true
}
journals() {
    ls -A | grep -c '^\.uaa-restore\.journal\.' || true
}
kept() {
    [ "$(metadata)" = "$(cat "$scenario.metadata")" ] &&
        { [ "$place" = rename ] || [ "$(stat -c %i dest.yml)" = "$inode" ]; } &&
        { [ "$place" != hard_link ] || cmp -s dest.yml other.yml; }
}

# Judges the run just made ($status, $scenario.out) with the fault `$1`; writes its outcome to
# $scenario.outcomes.
judge() {
    local fault=$1 text outcome line_count
    text=$(text_of_destination)
    line_count=$(wc -l <"$scenario.out")
    if [[ $fault == *KILL* ]] && [ "$text" = neither ] && torn_in_place && kept; then
        outcome="killed in place between the write and the cut, no journal, the new text over the old one's end (KNOWN)"
    elif [[ $fault == *KILL* ]]; then
        outcome="killed, $text"
        if [ "$(journals)" != 0 ]; then outcome+=" with its journal"; fi
        # A text half written is mended by the next run only from its journal.
        if { [ "$text" = neither ] && [ "$(journals)" = 0 ]; } || ! kept; then
            outcome+=" (BROKEN)"
        else
            # The next run does not trip on what the kill left, and leaves nothing beside.
            "$tool" dest.yml source.yml >"$scenario.out" 2>&1 || true
            if [ -s "$scenario.out" ] || [ "$(text_of_destination)" != new ] || ! kept || [ -n "$(left_beside)" ]; then
                outcome+=", the next run BROKEN: $(cat "$scenario.out") $(left_beside)"
            fi
        fi
    elif [ "$status" != 0 ]; then
        outcome="status $status, $text (BROKEN)"
    elif [ "$line_count" = 0 ] && [ "$text" = new ] && [ "$(journals)" != 0 ] && [ "$(left_beside | wc -l)" = 1 ]; then
        # The journal's removal failed after the write: the next run removes it, and writes nothing
        # over the text.
        outcome="saved, its journal left, gone after the next run"
        "$tool" dest.yml source.yml >"$scenario.out" 2>&1 || true
        if [ -s "$scenario.out" ] || [ "$(text_of_destination)" != new ] || ! kept || [ -n "$(left_beside)" ]; then
            outcome+=", the next run BROKEN: $(cat "$scenario.out") $(left_beside)"
        fi
    elif [ "$line_count" = 0 ] && [ "$text" = new ]; then
        outcome="saved"
        kept && [ -z "$(left_beside)" ] || outcome+=" (BROKEN: $(left_beside))"
    elif [ "$line_count" = 1 ] && [ "$text" = old ] &&
        grep -q -E '^Error (loading|saving) (source|dest)\.yml ?: .' "$scenario.out"; then
        outcome="$(sed -E 's/^(Error [a-z]+).*/\1/' "$scenario.out") line, old"
        kept && [ -z "$(left_beside)" ] || outcome+=" (BROKEN: $(left_beside))"
    else
        outcome="$text, printed: $(head -c 300 "$scenario.out" | tr '\n' ' ') (BROKEN)"
    fi
    if [[ $outcome == *BROKEN* ]]; then echo "  BROKEN: $place/$length, $fault: $outcome" >>"$work/broken"; fi
    if [[ $outcome == *KNOWN* ]]; then echo "  known: $place/$length, $fault: $outcome" >>"$work/known"; fi
    echo "$place/$length: ${outcome%%:*}" >>"$scenario.outcomes"
}

# One scenario: a run without faults, then one for each fault at each system call.
run_scenario() {
    place=$1
    length=$2
    scenario=$work/$place-$length
    folder=$scenario.folder
    make_template
    prepare
    metadata >"$scenario.metadata"
    strace -qq -o "$scenario.trace" "$tool" dest.yml source.yml >"$scenario.out"
    if [ -s "$scenario.out" ] || ! kept; then
        echo "  BROKEN: $place/$length: the run without faults: $(cat "$scenario.out")" >>"$work/broken"
        return
    fi
    cp dest.yml "$scenario.new"
    # Each call by name and number, as strace counts them, from the first look at a file (the
    # source's) on: the program's start before it (memory, the administrator test) is no part of the
    # save, and exit_group cannot fail the way a program sees.
    mapfile -t calls < <(awk 'NR > 1 && /source\.yml/ { loading = 1 }
        match($0, /^[a-z0-9_]+\(/) { name = substr($0, 1, RLENGTH - 1); n[name]++
                                     if (loading && name != "exit_group") print name ":" n[name] }' "$scenario.trace")
    for call in "${calls[@]}"; do
        IFS=: read -r name number <<<"$call"
        faults=(error=EIO signal=KILL)
        case $name in
        read | write | pwrite64 | flock) faults+=(error=EINTR) ;;
        # brk answers the break, never an error: an injected one is taken for a break at its number.
        brk) faults=(signal=KILL) ;;
        esac
        if [ "$name" = read ]; then faults+=(retval=0); fi
        for fault in "${faults[@]}"; do
            prepare
            # In a subshell of its own, which keeps the shell's word on a killed program to itself.
            (
                status=0
                strace -qq -o /dev/null -e trace="$name" -e inject="$name:$fault:when=$number" \
                    "$tool" dest.yml source.yml >"$scenario.out" 2>&1 || status=$?
                echo $status >"$scenario.status"
            ) 2>/dev/null
            status=$(cat "$scenario.status")
            judge "$name #$number $fault"
        done
    done
    # A file size limit below both texts: the write fails, rather than SIGXFSZ ending the run.
    prepare
    status=0
    (ulimit -f 2 && exec "$tool" dest.yml source.yml) >"$scenario.out" 2>&1 || status=$?
    judge "ulimit -f 2"
    cd "$work"
}

echo "== every system call failed in turn, and killed at each"
: >"$work/broken"
: >"$work/known"
for place in rename hard_link immutable_folder; do
    for length in longer shorter; do
        run_scenario "$place" "$length" &
    done
done
wait
cat "$work"/*.outcomes | sort | uniq -c
cat "$work/known" "$work/broken"
broken=$(wc -l <"$work/broken")
declare -A outcomes

echo "== a user swaps the destination for a symbolic link to a root-only file while root runs the tool"
# The user owns the destination's folder; the root-only file lies where only root may write.
mkdir -p "$work/user" "$work/root-only"
chmod 0700 "$work/root-only"
python3 -c "print('secret: ' + 'x' * 380000)" >"$work/root-only/secret.yml"
secret_sum=$(sha256sum <"$work/root-only/secret.yml")
chown nobody: "$work/user"
chmod 0755 "$work" "$work/user"
big_dest() {
    { cat "$fixtures/dest.yml"; python3 -c "print('padding: ' + 'y' * 380000)"; } >"$work/user/dest.yml"
    chown nobody: "$work/user/dest.yml"
}
big_dest
cp "$fixtures/source_longer.yml" "$work/source.yml"
setpriv --reuid=nobody --regid=nogroup --clear-groups -- sh -c "
    cd '$work/user'
    while [ ! -e stop ]; do
        mv -f dest.yml real.yml 2>/dev/null
        ln -sfn '$work/root-only/secret.yml' dest.yml
        mv -f real.yml dest.yml 2>/dev/null
    done" &
swapper=$!
for run in $(seq 200); do
    status=0
    "$tool" "$work/user/dest.yml" "$work/source.yml" >"$work/out" 2>&1 || status=$?
    line=$(sed -e "s|$work/user/dest.yml|PATH|" "$work/out")
    outcome="status $status: ${line:-saved}"
    if [ "$(sha256sum <"$work/root-only/secret.yml")" != "$secret_sum" ]; then
        outcome+=" (BROKEN: the root-only file changed)"
        broken=$((broken + 1))
        python3 -c "print('secret: ' + 'x' * 380000)" >"$work/root-only/secret.yml"
    fi
    outcomes["$outcome"]=$((${outcomes["$outcome"]:-0} + 1))
    [ -f "$work/user/dest.yml" ] && [ ! -L "$work/user/dest.yml" ] || [ -f "$work/user/real.yml" ] || big_dest
done
touch "$work/user/stop"
wait "$swapper"
for key in "${!outcomes[@]}"; do echo "${outcomes[$key]} runs: $key"; done | sort -rn
unset outcomes
declare -A outcomes

echo "== two runs at once, with different sources"
cd "$work"
for place in rename hard_link; do
    mkdir -p "$work/pair" && cd "$work/pair"
    # The texts either run may leave: its own, or its own over the other's.
    for order in longer shorter longer-shorter shorter-longer; do
        cp "$fixtures/dest.yml" dest.yml
        for length in ${order//-/ }; do "$tool" dest.yml "$fixtures/source_$length.yml"; done
        cp dest.yml "$work/pair-$order"
    done
    for pair in $(seq 200); do
        rm -f dest.yml other.yml
        cp "$fixtures/dest.yml" dest.yml
        if [ "$place" = hard_link ]; then ln dest.yml other.yml; fi
        "$tool" dest.yml "$fixtures/source_longer.yml" >"$work/out1" 2>&1 &
        "$tool" dest.yml "$fixtures/source_shorter.yml" >"$work/out2" 2>&1 &
        wait
        # The first text it is: where each source sets all the sections the other does, a run's
        # text over the other's is its own.
        text=neither
        for order in longer shorter longer-shorter shorter-longer; do
            if [ "$text" = neither ] && cmp -s dest.yml "$work/pair-$order"; then text=$order; fi
        done
        lines=$(cat "$work/out1" "$work/out2" | sort | tr '\n' ';')
        outcome="$place: ${lines:-both saved}, text $text"
        if [ "$text" = neither ] || [ -n "$(left_beside)" ] ||
            { [ "$place" = hard_link ] && ! cmp -s dest.yml other.yml; }; then
            outcome+=" (BROKEN)"
            broken=$((broken + 1))
        fi
        outcomes["$outcome"]=$((${outcomes["$outcome"]:-0} + 1))
    done
    cd "$work"
    rm -rf "$work/pair"
done
for key in "${!outcomes[@]}"; do echo "${outcomes[$key]} pairs: $key"; done | sort -rn

echo "== $broken runs broke the promise"
[ "$broken" = 0 ]
