#!/usr/bin/env python3
# The same run done with a round-trip YAML library in Python (ruamel.yaml, from Debian's
# python3-ruamel.yaml): both files loaded with their comments and styles, the six sections carried,
# the destination dumped back. A yardstick for the tool's speed, nothing more.
# Usage: round_trip.py DESTINATION SOURCE
import sys

from ruamel.yaml import YAML

SECTIONS = [("login", "mfa"), ("login", "branding"), ("kerberos",), ("password",), ("oauth", "client", "secret"), ("cors",)]


def parent(document, path, make):
    node = document
    for key in path[:-1]:
        if key not in node:
            if not make:
                return None
            node[key] = {}
        node = node[key]
    return node


def main():
    yaml = YAML()
    with open(sys.argv[2], encoding="utf-8") as f:
        source = yaml.load(f)
    with open(sys.argv[1], encoding="utf-8") as f:
        dest = yaml.load(f)
    for path in SECTIONS:
        source_parent = parent(source, path, False)
        if source_parent is not None and path[-1] in source_parent:
            parent(dest, path, True)[path[-1]] = source_parent[path[-1]]
        elif path[-1] != "secret":
            dest_parent = parent(dest, path, False)
            if dest_parent is not None:
                dest_parent.pop(path[-1], None)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        yaml.dump(dest, f)


main()
