#!/usr/bin/env python3
"""What two builds of the tool write, side by side: for a change meant to keep behaviour.

Usage: output_differential.py OLD_BUILD NEW_BUILD [--work FOLDER] [PAIRS_FOLDER...]

Each build is a Linux build folder holding tests/carry-over-text. The pairs are every end-to-end
destination crossed with every end-to-end source, the example pair, the system's YAML files as
destinations with the example source, and every input of the PAIRS_FOLDERs (a destination's
bytes, a NUL and a source's bytes, as the carry-over fuzzer takes them). For each pair both builds
run the rules; the outcome ("written", or "stopped: " and why) and the written bytes are compared.
Prints each pair that differs and a count; exits 1 when any differs.
"""
import argparse
import filecmp
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
BATCH = 500


def pairs(extra_folders):
    cases = sorted(p for p in (ROOT / "tests" / "e2e").iterdir() if p.is_dir())
    dests = [c / "dest.yml" for c in cases if (c / "dest.yml").is_file()]
    sources = [c / "source.yml" for c in cases if (c / "source.yml").is_file()]
    examples = ROOT / "examples"
    yield "examples", (examples / "uaa-new.yml").read_bytes() + b"\0" + (examples / "uaa-old.yml").read_bytes()
    for dest in dests:
        for source in sources:
            yield f"{dest.parent.name} <- {source.parent.name}", dest.read_bytes() + b"\0" + source.read_bytes()
    system = sorted(p for root in ("/usr/share", "/usr/lib") for pattern in ("*.yaml", "*.yml")
                    for p in pathlib.Path(root).rglob(pattern) if p.is_file())
    for dest in system:
        try:
            yield f"{dest} <- examples", dest.read_bytes() + b"\0" + (examples / "uaa-old.yml").read_bytes()
        except OSError:
            continue
    for folder in extra_folders:
        for path in sorted(pathlib.Path(folder).iterdir()):
            if path.is_file():
                yield str(path), path.read_bytes()


def run(build, inputs, out):
    out.mkdir(parents=True, exist_ok=True)
    tool = pathlib.Path(build) / "tests" / "carry-over-text"
    lines = []
    for start in range(0, len(inputs), BATCH):
        batch_out = out / str(start)
        batch_out.mkdir(exist_ok=True)
        result = subprocess.run([str(tool), str(batch_out)] + [str(p) for p in inputs[start:start + BATCH]],
                                capture_output=True, text=True, errors="replace")
        # One line an input; a message may hold characters that splitlines() would break at (U+2029).
        got = result.stdout.split("\n")[:-1]
        if result.returncode != 0 or len(got) != len(inputs[start:start + BATCH]):
            sys.exit(f"{tool} failed on the batch from input {start}: status {result.returncode}\n{result.stderr[-2000:]}")
        lines += [(line, batch_out / f"{i}.yml") for i, line in enumerate(got)]
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", help="where the inputs and outputs go (default: a new temporary folder)")
    parser.add_argument("pairs", nargs="*")
    args = parser.parse_intermixed_args()
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="output-differential-"))
    inputs, names = [], []
    (work / "inputs").mkdir(parents=True, exist_ok=True)
    for i, (name, data) in enumerate(pairs(args.pairs)):
        path = work / "inputs" / str(i)
        path.write_bytes(data)
        inputs.append(path)
        names.append(name)
    old = run(args.old, inputs, work / "old")
    new = run(args.new, inputs, work / "new")
    differ = 0
    for name, (old_line, old_file), (new_line, new_file) in zip(names, old, new):
        same_text = old_line != "written" or new_line != "written" or filecmp.cmp(old_file, new_file, shallow=False)
        if old_line != new_line or not same_text:
            differ += 1
            print(f"{name}\n  old: {old_line}\n  new: {new_line}" + ("" if same_text else f"\n  texts differ: {old_file} {new_file}"))
    print(f"{len(inputs)} pairs, {differ} differ; inputs and outputs in {work}")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
