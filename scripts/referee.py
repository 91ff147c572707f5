#!/usr/bin/env python3
"""Reads YAML files with yaml-events and with a second, independent parser (fy-tool --testsuite,
from Debian's libfyaml-utils), which prints the same event notation, and reports every file where
the two disagree, by name.

A disagreement that matches a known fault of the referee (tests/referee/known_differences.txt,
each with its reason and an example) is counted under that reason; any other fails the run, unless
--report is given: then it is only listed, for a corpus that differs from run to run (the fuzz
corpus), where a new input may show a difference nobody has looked at yet. Every example of the
list is checked first: each must still show its difference and match its own entry.

Usage: referee.py YAML_EVENTS [--report] [FOLDER...]
Without folders: every .yaml/.yml file under /usr/share and /usr/lib. A folder given is read
whole, whatever its files are named (a fuzz corpus)."""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

from known_list import read_entries

KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "referee", "known_differences.txt")
SIDES = ("ours-rejects", "referee-rejects", "both-read")
# How each field of an entry is matched; all that an entry names must match.
FIELDS = ("ours", "referee", "at", "line", "before", "text", "referee-events", "differs")


def load_known(path):
    entries = read_entries(path, FIELDS + ("side", "reason", "example"))
    for entry in entries:
        if entry.get("side") not in SIDES or "reason" not in entry or "example" not in entry:
            sys.exit(f"{entry['where']}: an entry needs a side ({', '.join(SIDES)}), a reason and an example")
    return entries


def run(command, path):
    try:
        done = subprocess.run(command + [path], capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return False, "", "timed out"
    return done.returncode == 0, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def error_of(stderr, path):
    """(line, column, message) of the first error a parser printed, or None."""
    # At line breaks only: a message may quote a character such as U+2028 that splitlines() breaks at.
    for line in stderr.split("\n"):
        # yaml-events: "LINE:COLUMN: message"; the referee: "PATH:LINE:COLUMN: error: message".
        if line.startswith(path):
            line = line[len(path) + 1:]
        match = re.match(r"(\d+):(\d+): (?:error: )?(.*)", line)
        if match and "warning:" not in line[:40]:
            return int(match.group(1)), int(match.group(2)), match.group(3)
        if line.startswith("[ERR]: "):  # the referee's errors of no position
            return 0, 0, line[len("[ERR]: "):]
    return None


def compare(yaml_events, path):
    ours_ok, ours, ours_err = run([yaml_events], path)
    theirs_ok, theirs, theirs_err = run(["fy-tool", "--testsuite"], path)
    if ours_ok and theirs_ok and ours == theirs:
        return path, "agree", None
    if not ours_ok and not theirs_ok:
        return path, "both-reject", None
    side = "both-read" if ours_ok and theirs_ok else "ours-rejects" if theirs_ok else "referee-rejects"
    return path, side, {"ours": ours, "ours_err": ours_err, "theirs": theirs, "theirs_err": theirs_err}


def text_lines(path):
    """The file's lines as the parsers count them: a leading byte-order mark is not a column."""
    with open(path, "rb") as file:
        text = file.read().decode("utf-8", "replace")
    return re.split(r"\r\n|\r|\n", text[1:] if text.startswith("\ufeff") else text)


def subjects_of(path, side, found):
    """What each field of an entry is matched against, for one differing file; None where the
    error has no place in the file."""
    lines = text_lines(path)
    ours_error = error_of(found["ours_err"], path)
    theirs_error = error_of(found["theirs_err"], path)
    ours, theirs = found["ours"].split("\n"), found["theirs"].split("\n")
    first = next((i for i in range(max(len(ours), len(theirs)))
                  if i >= len(ours) or i >= len(theirs) or ours[i] != theirs[i]), 0)
    subjects = {
        "ours": ours_error[2] if ours_error else "",
        "referee": theirs_error[2] if theirs_error else "",
        "referee-events": found["theirs"],
        # Events print a tab as \t, so a tab can part the two.
        "differs": (ours[first] if first < len(ours) else "") + "\t" + (theirs[first] if first < len(theirs) else ""),
        "text": "\n".join(lines),
        "at": None, "line": None, "before": None,
    }
    error = ours_error if side == "ours-rejects" else theirs_error
    # An error at the end of the file may stand on the line after the last.
    if error is not None and 1 <= error[0] <= len(lines) + 1:
        line_number, column, _ = error
        error_line = (lines + [""])[line_number - 1]
        before = [line for line in lines[:line_number - 1] if line.strip() and not line.lstrip().startswith("#")]
        subjects.update({"at": error_line[column - 1:], "line": error_line, "before": before[-1] if before else ""})
    return subjects


def matches(entry, side, subjects):
    if entry["side"] != side:
        return False
    for field in FIELDS:
        pattern = entry.get(field)
        if pattern is not None and (subjects[field] is None or not re.search(pattern, subjects[field], re.MULTILINE)):
            return False
    return True


def classify(entries, path, side, found):
    subjects = subjects_of(path, side, found)
    return next((entry["name"] for entry in entries if matches(entry, side, subjects)), None)


def check_examples(yaml_events, entries):
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        for entry in entries:
            path = os.path.join(folder, entry["name"] + ".yaml")
            with open(path, "wb") as file:
                file.write(entry["example"].encode("utf-8").decode("unicode_escape").encode("latin-1"))
            _, side, found = compare(yaml_events, path)
            if side != entry["side"] or classify(entries, path, side, found) != entry["name"]:
                faults.append(f"{entry['where']}: the example of [{entry['name']}] no longer shows it ({side})")
    return faults


def files_to_read(folders):
    if not folders:
        for top in ("/usr/share", "/usr/lib"):
            for root, _, names in os.walk(top):
                for name in names:
                    path = os.path.join(root, name)
                    if name.endswith((".yaml", ".yml")) and os.path.isfile(path) and not os.path.islink(path):
                        yield path
        return
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                yield os.path.join(root, name)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    yaml_events, folders = sys.argv[1], sys.argv[2:]
    report_only = "--report" in folders
    folders = [folder for folder in folders if folder != "--report"]
    entries = load_known(KNOWN)
    faults = check_examples(yaml_events, entries)
    counts = {"agree": 0, "both-reject": 0}
    known = {}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for path, side, found in pool.map(lambda p: compare(yaml_events, p), files_to_read(folders), chunksize=16):
            if found is None:
                counts[side] += 1
                continue
            name = classify(entries, path, side, found)
            if name:
                known[name] = known.get(name, 0) + 1
                continue
            ours = (error_of(found["ours_err"], path) or (0, 0, "read"))
            theirs = (error_of(found["theirs_err"], path) or (0, 0, "read"))
            faults.append(f"differs ({side}): {path}\n    ours: {ours[0]}:{ours[1]}: {ours[2]}\n"
                          f"    referee: {theirs[0]}:{theirs[1]}: {theirs[2]}")
    where = " ".join(folders) if folders else "/usr/share /usr/lib"
    total = counts["agree"] + counts["both-reject"] + sum(known.values()) + sum(1 for f in faults if f.startswith("differs"))
    print(f"referee on {where}: {total} files, {counts['agree']} agree, {counts['both-reject']} rejected by both, "
          f"{sum(known.values())} known (listed with their reasons), {len(faults)} unexplained")
    for name in sorted(known, key=lambda n: -known[n]):
        print(f"    {known[name]:6} {name}")
    for fault in faults:
        print(fault)
    unexplained = [fault for fault in faults if fault.startswith("differs")]
    if report_only and unexplained:
        print(f"{len(unexplained)} differences above are in no list yet: each is a fault of ours or of the referee to look into")
    return 1 if len(faults) > (len(unexplained) if report_only else 0) else 0


if __name__ == "__main__":
    sys.exit(main())
