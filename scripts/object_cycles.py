#!/usr/bin/env python3
"""The dependencies among the tool's objects, read from their symbols with nm: an object needs
another when it uses a symbol the other defines. Fails when any object needs itself through others
(a cycle), or one of a layer below: the YAML layer, then the documents (with files and the
console), then the edit layer, then the rules. With --print, lists every object and those it needs.

Usage: object_cycles.py BUILD_FOLDER [--print]
BUILD_FOLDER is a Linux build (Ninja), whose objects stand under CMakeFiles/<library>.dir/."""
import pathlib
import subprocess
import sys

# The libraries, one per stage, from the lowest layer up; the files and the console share the
# documents' layer, as a document is read from a file.
LIBRARIES = ("yaml_layer", "platform", "document", "edit_layer", "carry_over")
LAYERS = {"yaml_layer": 0, "platform": 1, "document": 1, "edit_layer": 2, "carry_over": 3}


def symbols(obj, *options):
    out = subprocess.run(["nm", "-C", *options, str(obj)], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1])
    objects = sorted(p for library in LIBRARIES for p in (build / "CMakeFiles" / f"{library}.dir").rglob("*.o"))
    if not objects:
        sys.exit(f"no objects of {', '.join(LIBRARIES)} under {build}")
    name = {obj: obj.name.removesuffix(".o").removesuffix(".cpp") for obj in objects}
    defined, needed = {}, {}
    for obj in objects:
        # "address type name" for what it defines, "U name" for what it uses.
        defined[obj] = {line.split(" ", 2)[2] for line in symbols(obj, "--defined-only", "-g")
                        if len(line.split(" ", 2)) == 3 and line.split(" ", 2)[1] in "TDBRVW"}
        needed[obj] = {line.strip()[2:] for line in symbols(obj, "-u")}
    edges = {a: {b for b in objects if b != a and needed[a] & defined[b]} for a in objects}
    if "--print" in sys.argv:
        for a in objects:
            print(name[a], "->", " ".join(sorted(name[b] for b in edges[a])))

    def reach(start):
        seen, pending = set(), [start]
        while pending:
            for b in edges[pending.pop()]:
                if b not in seen:
                    seen.add(b)
                    pending.append(b)
        return seen

    in_cycles = sorted(name[a] for a in objects if a in reach(a))
    if in_cycles:
        sys.exit("objects in a cycle: " + " ".join(in_cycles))
    layer = {obj: next(LAYERS[library] for library in LIBRARIES if f"/{library}.dir/" in str(obj)) for obj in objects}
    upward = sorted(f"{name[a]} -> {name[b]}" for a in objects for b in edges[a] if layer[b] > layer[a])
    if upward:
        sys.exit("objects that need a layer above their own: " + ", ".join(upward))
    print(f"{len(objects)} objects, no cycle, each needing only its own layer and those below")


if __name__ == "__main__":
    main()
