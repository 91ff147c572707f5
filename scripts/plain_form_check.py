#!/usr/bin/env python3
"""Judges the plain form with the server's own kind of reader: for each pair (a destination, a NUL,
a source) that the tool writes, the text with every section carried whole into a block mapping
written from its data (tests/carry-over-text --plain, as the run writes it where the check before
writing refuses the edits' text) must be read by the server as the very data of the text the
edits make: the same kinds, keys in order, values and types.

Then the same pairs with each operation of the plan in turn made faulty (tests/carry-over-text
--faults), as an edit fault of the lossless path would have it: each text the run saves (a section
in plain form, or a changed mapping written again from its data) must be read by the server as the
data of the edits' own text. The outcomes are counted by the kind of operation made faulty.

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


def judged(readings, pairs_to_read, name_of):
    """The faults of texts read by the server against the edits' texts, pair by pair."""
    faults = []
    for i, n in enumerate(pairs_to_read):
        (edit_kind, edit_data), (plain_kind, plain_data) = readings[2 * i], readings[2 * i + 1]
        if edit_kind != "data":
            continue  # the edits' own text is server_check.py's to judge
        if plain_kind != "data":
            faults.append(f"{name_of(n)}: the server refuses the plain text: {plain_data}")
            continue
        found = difference(edit_data, plain_data)
        if found:
            where, expected, got = found
            faults.append(f"{name_of(n)}: at {' › '.join(where) or 'the root'}, the edits' text reads {expected}, "
                          f"the plain text {got}")
    return faults


def faults_forced(build, folder, inputs, edits, edit_texts):
    """Each operation made faulty in turn: the outcomes by kind, and the faults the server finds."""
    batch, outcomes = 2000, []
    for start in range(0, len(inputs), batch):
        out = os.path.join(folder, f"faults-{start // batch}")
        os.mkdir(out)
        command = [os.path.join(build, "tests", "carry-over-text"), "--faults", out]
        done = subprocess.run(command + inputs[start:start + batch], capture_output=True, check=True)
        for line in done.stdout.decode("utf-8", "replace").split("\n")[:-1]:
            n, k, kind, rest = line.split(" ", 3)
            outcomes.append((start + int(n), kind, rest, os.path.join(out, f"{n}-{k}.yml")))
    counts = collections.Counter()
    stopped = collections.Counter()
    to_read = []
    natural = [(n, rest) for n, kind, rest, _ in outcomes if kind == "none"]
    natural_plain = [n for n, rest in natural if rest.startswith("written") and rest != "written 0 0"]
    natural_stopped = [rest for _, rest in natural if rest.startswith("stopped: ")]
    # Their texts are the edits' run's own, which server_check.py judges against the rules.
    print(f"with no fault forced: {len(natural)} pairs the rules give data for, {len(natural_plain)} saved only in "
          f"plain form, {len(natural_stopped)} refused by the check")
    for reason in natural_stopped:
        print(f"  {reason[:160]}")
    outcomes = [outcome for outcome in outcomes if outcome[1] != "none"]
    for n, kind, rest, path in outcomes:
        if rest.startswith("stopped: "):
            counts[kind, "stopped"] += 1
            stopped[kind, rest[len("stopped: "):][:120]] += 1
            continue
        _, sections, mappings = rest.split(" ")
        level = "the edits" if sections == "0" and mappings == "0" else "sections" if mappings == "0" else "mappings"
        counts[kind, level] += 1
        if level != "the edits" and edits[n] == "written":
            to_read.append((n, path))
    readings = server_read([p for n, path in to_read for p in (edit_texts[n], path)])
    faults = judged(readings, range(len(to_read)),
                    lambda i: f"{os.path.basename(inputs[to_read[i][0]])} ({os.path.basename(to_read[i][1])})")
    print(f"faults forced: {len(outcomes)} operations made faulty, {len(to_read)} texts saved in plain form and "
          f"read by the server ({len(faults)} read otherwise):")
    for kind in sorted({kind for kind, _ in counts}):
        row = ", ".join(f"{counts[kind, level]} {level}" for level in ("the edits", "sections", "mappings", "stopped")
                        if counts[kind, level])
        print(f"  {kind}: {row}")
    for (kind, reason), count in stopped.most_common():
        print(f"  stopped, {kind}: {count} {reason}")
    return faults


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
        faults = judged(readings, both, lambda n: os.path.basename(inputs[n]))
        forced = faults_forced(build, folder, inputs, edits, edit_texts)
    for fault in faults:
        print(fault)
    written = sum(1 for status in edits if status == "written")
    print(f"plain form: {len(inputs)} pairs, {written} written by the edits, {len(both)} also in plain form "
          f"({len(faults)} read otherwise by the server), {sum(stopped.values())} not in plain form:")
    for reason, count in stopped.most_common():
        print(f"  {count} {reason}")
    for fault in forced:
        print(fault)
    return 1 if faults or forced else 0


if __name__ == "__main__":
    sys.exit(main())
