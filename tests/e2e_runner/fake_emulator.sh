#!/bin/sh
# Stands in for an emulator whose own exit fails: runs the program, then for the first $FAULTS runs
# (counted in the file $ATTEMPTS) prints $FAULT_TEXT on standard error, and $EXTRA_OUTPUT on
# standard output when it is set, and ends with status 127.
"$@"
status=$?
echo run >>"$ATTEMPTS"
if [ "$(wc -l <"$ATTEMPTS")" -le "$FAULTS" ]; then
    printf '%s\n' "$FAULT_TEXT" >&2
    if [ -n "$EXTRA_OUTPUT" ]; then printf '%s\n' "$EXTRA_OUTPUT"; fi
    exit 127
fi
exit $status
