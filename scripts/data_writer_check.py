#!/usr/bin/env python3
"""Judges the writer of a node's data (src/yaml/data_writer.*) with the server's own kind of
reader, SnakeYAML, as scripts/server_check.py judges the tool.

Each input file is read by tests/data-writer-text, which writes its first document's data anew
in three forms (as a document at a step of 2; as the value of `outer` › `inner` at a step of 4;
each entry of a root mapping carried out as a section of its own and written at a step of 3).
Wherever the server reads the input to data, it must read each form as that data: the same kinds,
keys in order, values and types. The document form must read as the very same line of
Reader.java, which also says which nodes aliases share. An input the server reads that the writer
refuses is a fault too.

The inputs: the shapes of tests/data_writer/shapes.yml (each of its documents is one), every
file of the end-to-end cases, and the files or folders named.

Usage: data_writer_check.py BUILD_FOLDER [FILE_OR_FOLDER...]
BUILD_FOLDER holds tests/data-writer-text (a Linux build)."""

import os
import subprocess
import sys
import tempfile

from server_check import ROOT, Node, data_of, difference, reader_lines

SHAPES = os.path.join(ROOT, "tests", "data_writer", "shapes.yml")


def shape_files(folder):
    """The documents of the table of shapes, each in a file of its own, named by its first comment."""
    with open(SHAPES, encoding="utf-8") as table:
        documents = table.read().split("\n---\n")
    files = []
    for number, document in enumerate(documents):
        path = os.path.join(folder, f"shape-{number}.yml")
        with open(path, "w", encoding="utf-8") as out:
            starts = any(line.startswith("---") for line in document.splitlines())
            out.write(("" if starts else "---\n") + document.rstrip("\n") + "\n")
        files.append(path)
    return files


def inputs(arguments):
    files = []
    for case in sorted(os.listdir(os.path.join(ROOT, "tests", "e2e"))):
        folder = os.path.join(ROOT, "tests", "e2e", case)
        if os.path.isdir(folder):
            files += [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if name.endswith(".yml")]
    for argument in arguments:
        if os.path.isdir(argument):
            files += [os.path.join(argument, name) for name in sorted(os.listdir(argument))]
        else:
            files.append(argument)
    return files


def expected_of(original, form):
    """What a form is to read as: the input's root, or for section-K a mapping of its entry K."""
    if not form.startswith("section-"):
        return original
    section = Node("map")
    section.items = [original.items[int(form[len("section-"):])]]
    return section


def unwrapped(data, form):
    """The value that stands for the input's root in a form's reading."""
    if form != "nested":
        return data
    for key in ("outer", "inner"):
        if not isinstance(data, Node) or data.kind != "map" or not data.items or data.items[0][0] != ("str", key):
            return None
        data = data.items[0][1]
    return data


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tests", "data-writer-text")
    with tempfile.TemporaryDirectory() as folder:
        files = shape_files(folder) + inputs(sys.argv[2:])
        outcomes = subprocess.run([tool, folder] + files, capture_output=True, check=True, text=True).stdout.splitlines()
        forms = []  # (input number, form, path) of each form written
        for name in sorted(os.listdir(folder)):
            number, _, form = name[:-len(".yml")].partition(".")
            if number.isdigit():
                forms.append((int(number), form, os.path.join(folder, name)))
        # The server's reading of each file, ("data", value) or ("error", message), with the line
        # Reader.java printed for it.
        paths = files + [path for _, _, path in forms]
        lines = {path: data_of(line) + (line,) for path, line in zip(paths, reader_lines(paths))}
        faults, judged = [], 0
        by_input = {}
        for n, form, path in forms:
            by_input.setdefault(n, []).append((form, path))
        for n, (path, outcome) in enumerate(zip(files, outcomes)):
            kind, original, original_line = lines[path]
            if kind != "data" or original == ("null",) or outcome.startswith("unread: "):
                continue
            name = first_comment(path) if path.startswith(folder) else os.path.relpath(path, ROOT)
            if outcome != "written":
                faults.append(f"{name}: the server reads it, the writer {outcome}")
                continue
            judged += 1
            for form, form_path in by_input.get(n, []):
                got_kind, got, got_line = lines[form_path]
                if got_kind != "data":
                    faults.append(f"{name}, {form}: the server refuses what was written: {got}\n{text_of(form_path)}")
                    continue
                found = difference(expected_of(original, form), unwrapped(got, form))
                if found is None and form == "document" and original_line != got_line:
                    found = ([], "the nodes shared as in the input", "other nodes shared")
                if found:
                    where, expected, got_value = found
                    faults.append(f"{name}, {form}: at {' › '.join(where) or 'the root'}, "
                                  f"expected {expected}, got {got_value}\n{text_of(form_path)}")
    for fault in faults:
        print(fault)
    print(f"data writer: {len(files)} inputs, {judged} read by the server and written, "
          f"{sum(len(f) for f in by_input.values())} forms judged; {len(faults)} faults")
    return 1 if faults else 0


def first_comment(path):
    with open(path, encoding="utf-8") as shape:
        for line in shape:
            if line.startswith("#"):
                return "shape '" + line[1:].strip() + "'"
    return os.path.basename(path)


def text_of(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return "    " + text.read().replace("\n", "\n    ")


if __name__ == "__main__":
    sys.exit(main())
