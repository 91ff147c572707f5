#!/usr/bin/env python3
"""Judges the tool with the server's own kind of reader: SnakeYAML, a YAML 1.1 reader, run by
tests/server_reader/Reader.java (Debian's libyaml-snake-java), which prints each file's data with
its types.

Without folders:
  - every end-to-end case that writes (tests/e2e/*/ with dest.yml, source.yml, expected.yml): the
    server's data of expected.yml must be its data of dest.yml with the six rules applied to its
    data of source.yml, types, values and key order;
  - every input of those cases, and every .yml/.yaml file under /usr/share and /usr/lib that the
    server reads to data (not null), the tool must load too.
With folders (a carry-over fuzz corpus: each input is destination bytes, a NUL, source bytes):
each input the tool writes a text for (its rules and text_to_write, by carry-over-text) is judged
as the end-to-end outputs are.

A difference that matches a known one (tests/server_reader/known_differences.txt, each with its
reason and an example) is counted under it; any other fails the run, unless --report is given:
then it is only listed, for a corpus that differs from run to run. Every example of the list is
checked first: each must still show its difference and match its own entry.

Usage: server_check.py BUILD_FOLDER [--report] [FOLDER...]
BUILD_FOLDER holds tests/load-check and tests/carry-over-text (a Linux build)."""

import json
import os
import re
import subprocess
import sys
import tempfile

from known_list import read_entries

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
KNOWN = os.path.relpath(os.path.join(ROOT, "tests", "server_reader", "known_differences.txt"))
READER = os.path.join(ROOT, "tests", "server_reader", "Reader.java")
SNAKEYAML = "/usr/share/java/snakeyaml.jar"
KINDS = ("data-differs", "written-unreadable", "written-despite-rules", "tool-refuses")
# Matched against a difference's own fields; all that an entry names must match.
FIELDS = ("at", "expected", "got", "server", "rules", "tool", "dest", "source", "inputs", "written", "text")
CAUSES = ("tool-fault", "on-purpose")


def load_known(path):
    entries = read_entries(path, FIELDS + ("kind", "cause", "reason", "example"))
    for entry in entries:
        entry.setdefault("cause", "tool-fault")
        if entry.get("kind") not in KINDS or entry["cause"] not in CAUSES or "reason" not in entry or "example" not in entry:
            sys.exit(f"{entry['where']}: an entry needs a kind ({', '.join(KINDS)}), a reason and an example, "
                     f"and a cause, if any, of {', '.join(CAUSES)}")
    return entries


# --- The server's data, as Reader.java prints it.

class Node:
    """A collection: kind is map, seq, set or tuple; items are (key, value) pairs for a map."""

    def __init__(self, kind):
        self.kind, self.items = kind, []


def data_of(line):
    """The data of one line of Reader.java, or ("error", message)."""
    printed = json.loads(line)
    if "error" in printed:
        return "error", printed["error"]
    nodes = [Node(kind) for kind, _ in printed["nodes"]]

    def value(v):
        return nodes[v[1]] if v[0] == "ref" else tuple(v)

    for node, (kind, items) in zip(nodes, printed["nodes"]):
        node.items = [(value(k), value(v)) for k, v in items] if kind == "map" else [value(v) for v in items]
    return "data", value(printed["root"])


def reader_lines(paths):
    """The line Reader.java prints for each file, in the files' order."""
    lines = []
    batch, size = [], 0
    for path in list(paths) + [None]:
        if path is not None:
            batch.append(path)
            size += len(path) + 1
        if batch and (path is None or size > 1_000_000):  # a command line well within the system's bound
            done = subprocess.run(["java", "-cp", SNAKEYAML, READER] + batch, capture_output=True, check=True)
            printed = done.stdout.decode("ascii").splitlines()
            if len(printed) != len(batch):
                sys.exit(f"Reader.java printed {len(printed)} lines for {len(batch)} files: {done.stderr.decode()}")
            lines += printed
            batch, size = [], 0
    return lines


def server_read(paths):
    """The server's reading of each file: ("data", value) or ("error", message)."""
    return [data_of(line) for line in reader_lines(paths)]


def short(value):
    if isinstance(value, Node):
        return f"{value.kind} of {len(value.items)}"
    text = value[0] if len(value) == 1 else f"{value[0]} {value[1]!r}"
    return text if len(text) <= 80 else text[:77] + "..."


def difference(expected, got):
    """Where the two first differ, as (path, expected, got), or None. A pair of collections met
    again while it is being compared is taken as equal, so cycles compare as they unfold."""
    assumed = set()

    def walk(a, b, path):
        if not isinstance(a, Node) or not isinstance(b, Node):
            return None if a == b else (path, short(a), short(b))
        if (id(a), id(b)) in assumed:
            return None
        assumed.add((id(a), id(b)))
        if a.kind != b.kind:
            return path, short(a), short(b)
        if a.kind != "map":
            for index, (x, y) in enumerate(zip(a.items, b.items)):
                found = walk(x, y, path + [str(index)])
                if found:
                    return found
            return None if len(a.items) == len(b.items) else (path, short(a), short(b))
        for index in range(max(len(a.items), len(b.items))):
            if index >= len(a.items) or index >= len(b.items) or walk(a.items[index][0], b.items[index][0], []):
                key = lambda node: short(node.items[index][0]) if index < len(node.items) else "no key"
                return path + [f"key {index + 1}"], key(a), key(b)
            found = walk(a.items[index][1], b.items[index][1], path + [key_text(a.items[index][0])])
            if found:
                return found
        return None

    return walk(expected, got, [])


def key_text(key):
    return key[1] if not isinstance(key, Node) and key[0] == "str" else short(key)


# --- The six rules, on the server's data.

class RulesStop(Exception):
    pass


def entry(mapping, key):
    return next((i for i, (k, _) in enumerate(mapping.items) if k == ("str", key)), None)


def mapping_at(root, path, role):
    node = root
    for depth in range(len(path) + 1):
        if not isinstance(node, Node) or node.kind != "map":
            raise RulesStop(f"in the {role}, {' › '.join(path[:depth]) or 'the top level'} is not a mapping")
        if depth == len(path):
            return node
        index = entry(node, path[depth])
        if index is None:
            raise RulesStop(f"the {role} has no {' › '.join(path[:depth + 1])}")
        node = node.items[index][1]


def replaced(root, path, value):
    """root with the value at path set (a key it has keeps its place, a new one goes last) or,
    where value is None, removed; the mappings on the way are copied, so a collection that other
    places share stays as it was there."""
    copy = Node("map")
    copy.items = list(root.items)
    index = entry(copy, path[0])
    if len(path) > 1:
        copy.items[index] = (copy.items[index][0], replaced(copy.items[index][1], path[1:], value))
    elif value is None:
        if index is not None:
            del copy.items[index]
    elif index is None:
        copy.items.append((("str", path[0]), value))
    else:
        copy.items[index] = (copy.items[index][0], value)
    return copy


def carried(dest, source, path):
    source_mapping = mapping_at(source, path[:-1], "source")
    index = entry(source_mapping, path[-1])
    if index is None:
        raise RulesStop(f"the source has no {' › '.join(path)}")
    mapping_at(dest, path[:-1], "destination")
    return replaced(dest, path, source_mapping.items[index][1])


def has(root, path):
    try:
        return entry(mapping_at(root, path[:-1], "source"), path[-1]) is not None
    except RulesStop:
        return False


def intended(dest, source):
    dest = carried(dest, source, ["login", "mfa"])
    dest = carried(dest, source, ["login", "branding"])
    for key in ("kerberos", "password", "secret", "cors"):
        if key == "secret":
            if has(source, ["oauth", "client", "secret"]):
                dest = carried(dest, source, ["oauth", "client", "secret"])
        elif has(source, [key]):
            dest = carried(dest, source, [key])
        else:
            mapping_at(dest, [], "destination")
            dest = replaced(dest, [key], None)
    return dest


# --- Judging.

def judge_written(dest, source, written, texts):
    """The difference between what the server reads in a written file and what it should, as a
    dict of its fields, or None; "not judged" where the server reads no data in an input."""
    if dest[0] == "error" or source[0] == "error":
        return "not judged"
    found = dict(texts, inputs=texts["dest"] + "\0" + texts["source"])
    try:
        should = intended(dest[1], source[1])
    except RulesStop as stop:
        return dict(found, kind="written-despite-rules", rules=str(stop))
    if written[0] == "error":
        return dict(found, kind="written-unreadable", server=written[1])
    where = difference(should, written[1])
    if where is None:
        return None
    return dict(found, kind="data-differs", at=" › ".join(where[0]), expected=where[1], got=where[2])


def judge_load(server, tool, text):
    if server[0] == "error" or server[1] == ("null",) or tool == "OK":
        return None
    return {"kind": "tool-refuses", "tool": tool, "text": text}


def classify(entries, found):
    for known in entries:
        if known["kind"] == found["kind"] and all(
                known.get(field) is None or (found.get(field) is not None and re.search(known[field], found[field], re.MULTILINE))
                for field in FIELDS):
            return known
    return None


def described(found):
    fields = [f"    {field}: {found[field]}" for field in ("at", "expected", "got", "server", "rules", "tool") if field in found]
    return f"{found['kind']}\n" + "\n".join(fields)


def text_of(path):
    with open(path, "rb") as file:
        return file.read().decode("utf-8", "replace")


def load_check(build, paths):
    done = subprocess.run([os.path.join(build, "tests", "load-check")] + paths, capture_output=True, check=True)
    lines = done.stdout.decode("utf-8", "replace").split("\n")[:-1]
    assert len(lines) == len(paths)
    return lines


def carry_over(build, folder, inputs):
    """For each input (destination, NUL, source): the server's readings of the destination, the
    source and the written text, and the three texts; None where the tool wrote no text."""
    batch = 2000  # inputs to one carry-over-text, which numbers its texts from 0 in a folder of its own
    sides = []
    for number, path in enumerate(inputs):
        with open(path, "rb") as file:
            dest, _, source = file.read().partition(b"\0")
        written = os.path.join(folder, str(number // batch), f"{number % batch}.yml")
        sides.append((os.path.join(folder, f"{number}.dest"), os.path.join(folder, f"{number}.source"), written))
        for side, part in zip(sides[-1], (dest, source)):
            with open(side, "wb") as file:
                file.write(part)
    statuses = []
    for start in range(0, len(inputs), batch):
        out = os.path.join(folder, str(start // batch))
        os.mkdir(out)
        done = subprocess.run([os.path.join(build, "tests", "carry-over-text"), out] + inputs[start:start + batch],
                              capture_output=True, check=True)
        # One line an input; a message may hold characters that splitlines() would break at.
        statuses += done.stdout.decode("utf-8", "replace").split("\n")[:-1]
    assert len(statuses) == len(inputs)
    written = [n for n, status in enumerate(statuses) if status == "written"]
    readings = server_read([path for n in written for path in sides[n]])
    results = [None] * len(inputs)
    for i, n in enumerate(written):
        texts = dict(zip(("dest", "source", "written"), (text_of(path) for path in sides[n])))
        results[n] = tuple(readings[3 * i:3 * i + 3]) + (texts,)
    return results


def example_bytes(entry):
    return entry["example"].encode("utf-8").decode("unicode_escape").encode("latin-1")


def check_examples(build, entries):
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        loads = [e for e in entries if e["kind"] == "tool-refuses"]
        paths = []
        for number, known in enumerate(loads):
            paths.append(os.path.join(folder, f"load-{number}.yml"))
            with open(paths[-1], "wb") as file:
                file.write(example_bytes(known))
        shown = {}
        for known, server, tool, path in zip(loads, server_read(paths), load_check(build, paths), paths):
            shown[known["name"]] = judge_load(server, tool, text_of(path))
        pairs = [e for e in entries if e["kind"] != "tool-refuses"]
        inputs = []
        for number, known in enumerate(pairs):
            inputs.append(os.path.join(folder, f"pair-{number}"))
            with open(inputs[-1], "wb") as file:
                file.write(example_bytes(known))
        os.mkdir(os.path.join(folder, "pairs"))
        for known, result in zip(pairs, carry_over(build, os.path.join(folder, "pairs"), inputs)):
            shown[known["name"]] = judge_written(*result) if result else "not written"
        for known in entries:
            found = shown[known["name"]]
            match = classify(entries, found) if isinstance(found, dict) else None
            if match is not known:
                what = described(found).replace("\n", "\n    ") if isinstance(found, dict) else found or "no difference"
                faults.append(f"{known['where']}: the example of [{known['name']}] no longer shows it: {what}")
    return faults


def e2e_cases():
    """(name, destination, source, written) of every end-to-end case that writes."""
    top = os.path.join(ROOT, "tests", "e2e")
    for name in sorted(os.listdir(top)):
        case = os.path.join(top, name)
        files = [os.path.join(case, f) for f in ("dest.yml", "source.yml", "expected.yml")]
        if not all(os.path.isfile(f) for f in files):
            continue
        # A case may name its arguments: the source may be the destination itself. Arguments made
        # of CMake variables (long paths, say) name the case's own files.
        settings = os.path.join(case, "case.cmake")
        args = re.search(r"^set\(ARGS ([\w.]+) ([\w.]+)\)", open(settings).read(), re.MULTILINE) if os.path.isfile(settings) else None
        if args and all(os.path.isfile(os.path.join(case, a)) for a in args.groups()):
            files[0], files[1] = os.path.join(case, args.group(1)), os.path.join(case, args.group(2))
        yield name, files[0], files[1], files[2]


def system_files():
    for top in ("/usr/share", "/usr/lib"):
        for root, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(root, name)
                if name.endswith((".yaml", ".yml")) and os.path.isfile(path) and not os.path.islink(path):
                    yield path


class Tally:
    def __init__(self, entries):
        self.entries, self.known, self.unexplained = entries, {}, []

    def add(self, what, found):
        match = classify(self.entries, found)
        if match:
            self.known[match["name"]] = self.known.get(match["name"], 0) + 1
            return match
        self.unexplained.append(f"differs: {what}: {described(found)}")
        return None

    def print_known(self):
        for name in sorted(self.known, key=lambda n: -self.known[n]):
            print(f"    {self.known[name]:6} {name}")


def check_e2e_and_system(build, entries):
    tally = Tally(entries)
    cases = list(e2e_cases())
    readings = server_read([path for case in cases for path in case[1:]])
    as_intended, not_judged = 0, []
    for number, (name, dest, source, written) in enumerate(cases):
        texts = {"dest": text_of(dest), "source": text_of(source), "written": text_of(written)}
        found = judge_written(*readings[3 * number:3 * number + 3], texts)
        if found is None:
            as_intended += 1
        elif found == "not judged":
            not_judged.append(name)
        else:
            tally.add(f"tests/e2e/{name}", found)
    print(f"server reader on the end-to-end outputs: {as_intended} of {len(cases)} read as intended, "
          f"{sum(tally.known.values())} known differences (listed with their reasons), "
          f"{len(tally.unexplained)} unexplained")
    tally.print_known()
    if not_judged:
        print(f"    not judged, as the server reads no data in an input (nor would it before the tool ran): {', '.join(not_judged)}")

    top = os.path.join(ROOT, "tests", "e2e")
    inputs = sorted(os.path.join(top, name, f) for name in os.listdir(top) for f in ("dest.yml", "source.yml")
                    if os.path.isfile(os.path.join(top, name, f)))
    system = list(system_files())
    paths = inputs + system
    loads = []
    for start in range(0, len(paths), 2000):
        loads += load_check(build, paths[start:start + 2000])
    tally.known = {}
    figures = {"inputs": [0, 0, 0, 0], "system": [0, 0, 0, 0]}  # read by both, on purpose, known fault, unexplained
    for number, (path, server, tool) in enumerate(zip(paths, server_read(paths), loads)):
        group = figures["inputs" if number < len(inputs) else "system"]
        if server[0] == "error" or server[1] == ("null",):
            continue
        found = judge_load(server, tool, text_of(path))
        if found is None:
            group[0] += 1
            continue
        before = len(tally.unexplained)
        match = tally.add(os.path.relpath(path, ROOT) if number < len(inputs) else path, found)
        group[3 if len(tally.unexplained) > before else 1 if match["cause"] == "on-purpose" else 2] += 1
    for label, group, total in (("end-to-end inputs", figures["inputs"], len(inputs)),
                                ("files under /usr/share and /usr/lib", figures["system"], len(system))):
        print(f"server reader and the tool's load on {total} {label}: {group[0]} read by both, "
              f"{group[1]} read by the server only on purpose, {group[2]} by the server only through a known fault, "
              f"{group[3]} unexplained")
    tally.print_known()
    return tally


def check_corpus(build, entries, folders):
    tally = Tally(entries)
    inputs = [os.path.join(root, name) for folder in folders for root, _, names in os.walk(folder) for name in sorted(names)]
    with tempfile.TemporaryDirectory() as folder:
        results = carry_over(build, folder, inputs)
    as_intended = not_judged = 0
    for path, result in zip(inputs, results):
        if result is None:
            continue
        found = judge_written(*result)
        if found is None:
            as_intended += 1
        elif found == "not judged":
            not_judged += 1
        else:
            tally.add(path, found)
    written = sum(1 for result in results if result)
    print(f"server reader on {' '.join(folders)}: {len(inputs)} inputs, {written} written by the tool: "
          f"{as_intended} read as intended, {not_judged} not judged (the server reads no data in an input), "
          f"{sum(tally.known.values())} known differences (listed with their reasons), {len(tally.unexplained)} unexplained")
    tally.print_known()
    return tally


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build, folders = sys.argv[1], sys.argv[2:]
    report_only = "--report" in folders
    folders = [folder for folder in folders if folder != "--report"]
    entries = load_known(KNOWN)
    faults = check_examples(build, entries)
    tally = check_corpus(build, entries, folders) if folders else check_e2e_and_system(build, entries)
    for fault in faults + tally.unexplained:
        print(fault)
    if report_only and tally.unexplained:
        print(f"{len(tally.unexplained)} differences above are in no list yet: each is a fault of the tool to look into")
    return 1 if faults or (tally.unexplained and not report_only) else 0


if __name__ == "__main__":
    sys.exit(main())
