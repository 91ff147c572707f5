#!/usr/bin/env python3
"""Generates pairs of configurations that the server's reader reads, to restore and judge.

Usage: generate_pairs.py FOLDER [--count N] [--seed S] [--tally BUILD]

Writes N files to FOLDER (made if missing), each a destination's bytes, a NUL and a source's bytes,
as the carry-over fuzzer and carry-over-text take them. Each side is a random configuration
holding some of the six carried sections beside others, written in the ways people write them:
indentation steps of 2, 3 or 4 (often different in the two files), sequences at their key's
column or deeper, explicit keys, block scalars of every header (empty ones too) holding text or
certificates and keys, their empty lines often left with spaces (fewer than, as many as or more
than their indentation), comments above, after and under entries, blank lines, anchors and
aliases, merge keys, flow mappings and JSON. A pair is kept only where Reader.java (the server's
kind of reader) reads both files to a mapping.

With --tally, BUILD's carry-over-text restores every pair and the outcomes are counted: written,
and each reason for stopping, with its numbers masked so that alike reasons count together. Judge
the written texts with `server_check.py BUILD --report FOLDER`.
"""
import argparse
import collections
import os
import pathlib
import random
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
READER = ROOT / "tests" / "server_reader" / "Reader.java"
SNAKEYAML = "/usr/share/java/snakeyaml.jar"
BATCH = 400


class Writer:
    """One configuration's text, written with one style of indentation."""

    def __init__(self, rng, step):
        self.rng = rng
        self.step = step
        self.anchors = []

    def chance(self, p):
        return self.rng.random() < p

    def scalar(self):
        return self.rng.choice(["true", "false", "off", "12", "0.5", "otp", "'quoted value'", '"double \\t"',
                                "plain words here", "~", "''", "2026-01-02", "0o17", "x: y'", "http://h/p"])

    def comment(self, column):
        return " " * column + "# " + self.rng.choice(["note", "kept on purpose", "see the audit", "x"])

    def block_scalar(self, column):
        header = self.rng.choice(["|", ">", "|-", ">-", "|+", ">+", "|2", ">-2", "|1", "|4-"])
        if self.chance(0.4):
            lines = self.pem()
        else:
            lines = [] if self.chance(0.2) else ["line one", "  deeper line", "", "last"][: self.rng.randint(1, 4)]
        indent = column + self.step
        digit = re.search(r"\d", header)
        if digit:
            indent = column + int(digit.group())
        body = [(" " * indent + line) if line else self.spaces(indent) for line in lines]
        if self.chance(0.3):
            body.append(self.spaces(indent))
        if self.chance(0.2):
            body.append(" " * (column + 1) + "# under the scalar")
        return header, body

    def pem(self):
        """A certificate or a key as people paste them: base64 lines, sometimes trailing blanks."""
        kind = self.rng.choice(["CERTIFICATE", "RSA PRIVATE KEY", "PUBLIC KEY"])
        alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        lines = ["-----BEGIN %s-----" % kind]
        for _ in range(self.rng.randint(1, 4)):
            lines.append("".join(self.rng.choice(alphabet) for _ in range(64)))
        lines.append("".join(self.rng.choice(alphabet) for _ in range(self.rng.randint(4, 40))) + "==")
        lines.append("-----END %s-----" % kind + ("  " if self.chance(0.1) else ""))
        return lines

    def spaces(self, indent):
        """A line of a block scalar that holds no text: empty, or spaces left by an editor, fewer
        than, as many as, or more than the scalar's indentation (those more are its content)."""
        if self.chance(0.5):
            return ""
        return " " * self.rng.choice([max(indent - 1, 0), indent, indent + 1, indent + 2])

    def value(self, column, depth, out, key_line):
        """Writes a value after `key_line` (which ends with ':'), appending lines to `out`."""
        kind = self.rng.choice(["scalar", "scalar", "mapping", "mapping", "sequence", "block", "block", "flow",
                                "alias"])
        if depth > 3 and kind in ("mapping", "sequence"):
            kind = "scalar"
        anchor = ""
        name = None
        if self.chance(0.1):
            name = "a%d" % self.rng.randint(0, 4)
            anchor = "&" + name + " "
        if kind == "alias" and self.anchors:
            out.append(key_line + " *" + self.rng.choice(self.anchors))
        elif kind in ("scalar", "alias"):
            trail = "  # trailing" if self.chance(0.15) else ""
            out.append(key_line + " " + anchor + self.scalar() + trail)
        elif kind == "block":
            header, body = self.block_scalar(column)
            out.append(key_line + " " + anchor + header)
            out.extend(body)
        elif kind == "flow":
            items = ", ".join("k%d: %s" % (i, self.rng.choice(["1", "x", "'q'", "[a, b]"]))
                              for i in range(self.rng.randint(0, 3)))
            out.append(key_line + " " + anchor + "{" + items + "}")
        elif kind == "mapping":
            out.append(key_line + (" " + anchor.strip() if anchor else ""))
            self.mapping(column + self.step, depth + 1, out,
                         self.names(["enabled", "provider", "name", "url", "certificate", "signingKey"]))
        else:
            out.append(key_line + (" " + anchor.strip() if anchor else ""))
            item_column = column if self.chance(0.5) else column + self.step
            for _ in range(self.rng.randint(1, 3)):
                if self.chance(0.3):
                    out.append(" " * item_column + "- name: x")
                    out.append(" " * (item_column + 2) + "value: y")
                else:
                    out.append(" " * item_column + "- " + self.scalar())
        if name is not None:
            self.anchors.append(name)  # once complete: an alias inside its own node is a cycle

    def names(self, pool):
        return self.rng.sample(pool, self.rng.randint(1, len(pool)))

    def entry(self, column, depth, out, key, children=None):
        if self.chance(0.15):
            out.append(self.comment(column))
        explicit = self.chance(0.12)
        if explicit:
            out.append(" " * column + "? " + key)
            key_line = " " * column + ":"
        else:
            key_line = " " * column + key + ":"
        if children is not None:
            out.append(key_line)
            self.mapping(column + self.step, depth + 1, out, children)
        else:
            self.value(column, depth, out, key_line)
        if self.chance(0.1):
            out.append(self.comment(column + self.rng.choice([0, 1, self.step])))
        if self.chance(0.15):
            out.append("")

    def mapping(self, column, depth, out, keys):
        for key in keys:
            children = None
            if isinstance(key, tuple):
                key, children = key
            self.entry(column, depth, out, key, children)


SECTIONS = [("login", ["mfa", "branding", "prompt"]), ("kerberos", None), ("password", None),
            ("oauth", [("client", ["secret", "id"])]), ("cors", None), ("server", None), ("logging", None)]


def configuration(rng, step):
    w = Writer(rng, step)
    out = []
    if rng.random() < 0.2:
        out.append("# a configuration")
    if rng.random() < 0.1:
        out.append("defaults: &defaults")
        out.append(" " * step + "cors: {allowed: '*'}")
        out.append(" " * step + "kerberos: off")
    for name, children in SECTIONS:
        # The rules need login › mfa and login › branding in the source, login and oauth › client
        # in the destination: most pairs have them, a few do not.
        if rng.random() < (0.03 if name in ("login", "oauth") else 0.35):
            continue
        if children is not None and rng.random() < 0.97:
            keys = []
            for child in children:
                if rng.random() < (0.95 if child in ("mfa", "branding") or isinstance(child, tuple) else 0.6):
                    keys.append(child)
            if not keys:
                keys = [children[0]]
            if name == "login" and rng.random() < 0.2:
                out.append("login: {" + ", ".join("%s: %s" % (k if isinstance(k, str) else k[0], w.scalar())
                                                  for k in keys) + "}")
                continue
            w.entry(0, 0, out, name, keys)
        else:
            w.entry(0, 0, out, name)
    if "defaults: &defaults" in out and rng.random() < 0.7:
        out.append("merged:")
        out.append(" " * step + "<<: *defaults")
        out.append(" " * step + "own: 1")
    text = "\n".join(out) + ("\n" if rng.random() < 0.95 else "")
    return text


def server_reads(paths):
    """Whether Reader.java reads each file to a mapping."""
    readable = []
    for i in range(0, len(paths), BATCH):
        batch = [str(p) for p in paths[i:i + BATCH]]
        done = subprocess.run(["java", "-cp", SNAKEYAML, str(READER)] + batch, capture_output=True, check=True)
        for line in done.stdout.decode().splitlines():
            readable.append(not line.startswith('{"error"') and '["map"' in line[:40])
    return readable


def tally(build, files):
    counts = collections.Counter()
    with tempfile.TemporaryDirectory() as out:
        for i in range(0, len(files), BATCH):
            done = subprocess.run([str(pathlib.Path(build) / "tests" / "carry-over-text"), out] +
                                  [str(f) for f in files[i:i + BATCH]], capture_output=True, check=True)
            for line in done.stdout.decode().splitlines():
                counts[re.sub(r"\d+", "N", line)] += 1
    for line, count in counts.most_common():
        print(f"{count:6d}  {line}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tally", metavar="BUILD")
    args = parser.parse_args()
    folder = pathlib.Path(args.folder)
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    kept = 0
    with tempfile.TemporaryDirectory() as scratch:
        while kept < args.count:
            want = min(BATCH, args.count - kept) * 2
            candidates = []
            for i in range(want):
                steps = rng.choice([(2, 2), (4, 4), (2, 4), (4, 2), (3, 2), (2, 3), (3, 4), (4, 3)])
                dest, source = configuration(rng, steps[0]), configuration(rng, steps[1])
                d, s = pathlib.Path(scratch, f"{i}.d.yml"), pathlib.Path(scratch, f"{i}.s.yml")
                d.write_text(dest)
                s.write_text(source)
                candidates.append((d, s))
            readable = server_reads([p for pair in candidates for p in pair])
            for n, (d, s) in enumerate(candidates):
                if kept < args.count and readable[2 * n] and readable[2 * n + 1]:
                    (folder / f"pair-{kept:05d}").write_bytes(d.read_bytes() + b"\0" + s.read_bytes())
                    kept += 1
    print(f"{kept} pairs in {folder}", file=sys.stderr)
    if args.tally:
        tally(args.tally, sorted(folder.iterdir()))


if __name__ == "__main__":
    main()
