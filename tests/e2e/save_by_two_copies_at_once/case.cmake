if(NOT WINDOWS)
    set(SKIP "a Windows case: two copies of the executable at once under Wine")
endif()
# Two more copies restore the same pair into one destination, shared.yml, at the same time as each
# other and as the case's own copy, whose destination is its own, so that its verdict is one. Each
# finds the shared destination whole, waits while the other has it open, and replaces it in one
# step; a copy that finds the other has replaced it since its load leaves it as it is, with the save
# line. Either way the shared destination holds the new text, and neither copy leaves a file. The
# verdict does not depend on which copy comes first.
set(DEST_PATH own/dest.yml)
string(CONCAT SETUP "cp own/dest.yml shared.yml; for n in 1 2; do "
                    "(${EMULATOR_COMMAND} '${TOOL}' shared.yml source.yml </dev/null >copy$n.out 2>&1; "
                    "touch copy$n.done) & done")
string(CONCAT CHECK "for n in 1 2; do "
                    "i=0; until [ -e copy$n.done ]; do i=$((i+1)); [ $i -le 1200 ] || exit 1; sleep 0.05; done; "
                    "printed=$(grep -v -e ':err:' -e 'Inconsistency detected by ld.so' "
                    "-e '^Error saving shared.yml: the file has changed since it was loaded' copy$n.out); "
                    "[ -z \"$printed\" ] || { echo copy $n printed: \"$printed\"; exit 1; }; done; "
                    "cmp -s shared.yml own/dest.yml || { echo shared.yml does not hold the new text; exit 1; }; "
                    "left=$(ls -A | grep -v -x -e own -e shared.yml -e source.yml -e 'copy[12][.]out' "
                    "-e 'copy[12][.]done'); [ -z \"$left\" ] || { echo left: $left; exit 1; }")
