#!/usr/bin/env python3
"""Judges the plain form with the server's own kind of reader: for each pair (a destination, a NUL,
a source) that the tool writes, the text with every section carried whole into a block mapping
written from its data (tests/carry-over-text --plain, as the run writes it where the check before
writing refuses the edits' text) must be read by the server as the very data of the text the
edits make: the same kinds, keys in order, values and types.

The pairs: every end-to-end case that writes, and the inputs of the folders named (pairs from
scripts/generate_pairs.py, a carry-over fuzz corpus). A pair the edits write and the plain form
does not is counted with its reason: there a fault of the edits would still stop the run. A
difference, or a plain text the server refuses, fails the run.

Usage: plain_form_check.py BUILD_FOLDER [FOLDER...]"""

import collections
import os
import subprocess
import sys
import tempfile

from server_check import ROOT, difference, e2e_cases, server_read


def pairs(folder, arguments):
    inputs = []
    for name, dest, source, _ in e2e_cases():
        path = os.path.join(folder, f"case-{name}")
        with open(path, "wb") as out, open(dest, "rb") as d, open(source, "rb") as s:
            out.write(d.read() + b"\0" + s.read())
        inputs.append(path)
    for argument in arguments:
        inputs += [os.path.join(argument, name) for name in sorted(os.listdir(argument))]
    return inputs


def run(build, folder, inputs, plain):
    """The status line of each input, and where its text was written."""
    batch, statuses, texts = 2000, [], []
    for start in range(0, len(inputs), batch):
        out = os.path.join(folder, f"{'plain' if plain else 'edits'}-{start // batch}")
        os.mkdir(out)
        command = [os.path.join(build, "tests", "carry-over-text")] + (["--plain"] if plain else [])
        done = subprocess.run(command + [out] + inputs[start:start + batch], capture_output=True, check=True)
        statuses += done.stdout.decode("utf-8", "replace").split("\n")[:-1]
        texts += [os.path.join(out, f"{n}.yml") for n in range(len(inputs[start:start + batch]))]
    return statuses, texts


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        inputs = pairs(folder, sys.argv[2:])
        edits, edit_texts = run(build, folder, inputs, False)
        plain, plain_texts = run(build, folder, inputs, True)
        both = [n for n in range(len(inputs)) if edits[n] == "written" and plain[n] == "written"]
        stopped = collections.Counter(plain[n][:120] for n in range(len(inputs))
                                      if edits[n] == "written" and plain[n] != "written")
        readings = server_read([path for n in both for path in (edit_texts[n], plain_texts[n])])
        faults = []
        for i, n in enumerate(both):
            (edit_kind, edit_data), (plain_kind, plain_data) = readings[2 * i], readings[2 * i + 1]
            name = os.path.basename(inputs[n])
            if edit_kind != "data":
                continue  # the edits' own text is server_check.py's to judge
            if plain_kind != "data":
                faults.append(f"{name}: the server refuses the plain text: {plain_data}")
                continue
            found = difference(edit_data, plain_data)
            if found:
                where, expected, got = found
                faults.append(f"{name}: at {' › '.join(where) or 'the root'}, the edits' text reads {expected}, "
                              f"the plain text {got}")
    for fault in faults:
        print(fault)
    written = sum(1 for status in edits if status == "written")
    print(f"plain form: {len(inputs)} pairs, {written} written by the edits, {len(both)} also in plain form "
          f"({len(faults)} read otherwise by the server), {sum(stopped.values())} not in plain form:")
    for reason, count in stopped.most_common():
        print(f"  {count} {reason}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
