"""Reads a list of known differences, as tests/referee/known_differences.txt and
tests/server_reader/known_differences.txt hold them: entries that start with a `[name]` line, then
`key = value` lines; blank lines and lines starting with `#` are left out. Each script checks the
keys an entry of its own list must have."""

import sys


def read_entries(path, keys):
    """The entries of the list at `path`: dicts of their lines, with their name and where they stand.
    A line of a key not in `keys` ends the run."""
    entries, entry = [], None
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            entry = {"name": line[1:-1], "where": f"{path}:{number}"}
            entries.append(entry)
            continue
        key, _, value = line.partition(" = ")
        if entry is None or key not in keys:
            sys.exit(f"{path}:{number}: not an entry line: {line}")
        entry[key] = value
    return entries
