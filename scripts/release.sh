#!/usr/bin/env bash
# Makes the release archive of the commit checked out, uaa-restore-VERSION-windows-x86_64.zip:
# uaa-restore.exe, README.md and SHA256SUMS, the sums of both. VERSION is the project's version,
# set in CMakeLists.txt, which the executable's version resource and usage line show; both are read
# back from the built file. The executable is built (preset windows) from the commit's files alone,
# exported to a temporary folder; the archive's entries are dated with the commit's time. So one
# commit gives the same archive, byte for byte, on any machine with the same Debian packages.
# Refuses to run on a tree with changes or files git does not know: they would not be in the
# archive, yet would seem to be.
# Usage: release.sh [FOLDER]   (the archive goes to FOLDER, build/dist by default; run as root
# where the packages are missing)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/dist}

if [ -n "$(git status --porcelain)" ]; then
    echo "release.sh: the tree has changes or files git does not know; commit or remove them first:" >&2
    git status --short >&2
    exit 1
fi

bash scripts/install_packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix python3 icoutils

version=$(sed -nE 's/^project\(uaa_restore VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }
commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct)
name=uaa-restore-$version-windows-x86_64

work=$(mktemp -d "${TMPDIR:-/tmp}/uaa-restore-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
git archive --format=tar "$commit" | tar -xf - -C "$work/tree"
echo "== building uaa-restore.exe $version from $commit"
(cd "$work/tree" && cmake --preset windows >/dev/null && cmake --build --preset windows --target uaa-restore >/dev/null)
exe=$work/tree/build/windows/uaa-restore.exe

# The usage line is one string in the file; the version resource, manifest and imports are read
# as the test reads them.
grep -qaF "usage: uaa-restore DESTINATION SOURCE (version $version)" "$exe" ||
    { echo "release.sh: the usage line does not show version $version" >&2; exit 1; }
python3 tests/windows_resources_check.py "$exe" "$version"

mkdir -p "$out"
python3 scripts/release_archive.py "$out/$name.zip" "$epoch" "$exe" "$work/tree/README.md"
echo "== $out/$name.zip"
unzip -p "$out/$name.zip" SHA256SUMS
sha256sum "$out/$name.zip"
