#!/usr/bin/env bash
# Checks that the Windows executable is the same file from any folder, at any time, for any user:
# builds it (preset windows, as build/windows has it) a second time from a copy of this tree's
# files in a temporary folder, with another time zone, locale, user name, home and umask, and
# compares the two, printing both SHA-256 sums. Then makes the release archive from each and
# compares those. The temporary folder goes afterwards. Fails on any difference.
# Usage: check_reproducible.sh   (with the windows preset's packages, as scripts/test.sh installs)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target uaa-restore >/dev/null

copy=$(mktemp -d "${TMPDIR:-/tmp}/uaa-restore-second-build.XXXXXX")
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/tree"
# The files as they stand, changed or new, but for those git ignores (the build folders among them);
# a tracked file deleted from the working tree stays out, as it is out of the first build.
git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy/tree"
(
    cd "$copy/tree"
    umask 077
    # Fourteen hours ahead of UTC (a POSIX zone, which needs no tzdata): the local date differs
    # from most other zones' for most of the day, so a date the compiler writes (__DATE__) shows;
    # and without SOURCE_DATE_EPOCH, which would give both builds one.
    unset SOURCE_DATE_EPOCH
    export TZ=LINT-14 LC_ALL=C HOME="$copy" USER=second-builder LOGNAME=second-builder
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target uaa-restore >/dev/null
)

first=build/windows/uaa-restore.exe
second=$copy/tree/build/windows/uaa-restore.exe
echo "$(sha256sum "$first" | cut -d' ' -f1)  $PWD/$first"
echo "$(sha256sum "$second" | cut -d' ' -f1)  $second"
if ! cmp -s "$first" "$second"; then
    echo "the two builds differ in $(cmp -l "$first" "$second" | wc -l) bytes; the first ones (offset, octal bytes):"
    cmp -l "$first" "$second" | head -5
    exit 1
fi

# Two archives from the two files, whose times and folders differ.
epoch=$(git log -1 --format=%ct)
mkdir "$copy/first" "$copy/second"
python3 scripts/release_archive.py "$copy/first/release.zip" "$epoch" "$first" README.md
cp -p README.md "$copy/second/README.md"
touch -d @0 "$copy/second/README.md"
python3 scripts/release_archive.py "$copy/second/release.zip" "$epoch" "$second" "$copy/second/README.md"
sha256sum "$copy/first/release.zip" "$copy/second/release.zip" | sed 's/^/archive: /'
cmp "$copy/first/release.zip" "$copy/second/release.zip"
echo "the two builds and the two archives are the same"
