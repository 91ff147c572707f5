if(NOT WINDOWS)
    set(SKIP "a Windows case: two copies of the executable at once under Wine")
endif()
# A second copy restores the same pair into the same destination while the case's copy runs: each
# finds the destination whole, waits while the other has it open, and replaces it in one step, so
# both succeed, the destination holds the new text, and neither leaves a file. The verdict does not
# depend on which copy comes first.
string(CONCAT SETUP "(${EMULATOR_COMMAND} '${TOOL}' dest.yml source.yml </dev/null >second.out 2>&1; "
                    "touch second.done) &")
string(CONCAT CHECK "i=0; until [ -e second.done ]; do i=$((i+1)); [ $i -le 1200 ] || exit 1; sleep 0.05; done; "
                    "printed=$(grep -v -e ':err:' -e 'Inconsistency detected by ld.so' second.out); "
                    "[ -z \"$printed\" ] || { echo the second copy printed: \"$printed\"; exit 1; }")
