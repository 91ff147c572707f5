#!/usr/bin/env bash
# Builds uaa-restore and runs it on a copy of the bundled example pair: the new version's default
# configuration (destination) and an older, customised one (source). Shows what changed.
# Run as root: the tool does nothing without administrator rights.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake ninja-build g++ libgtest-dev
cmake --preset release -DUAA_RESTORE_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target uaa-restore >/dev/null
work=$(mktemp -d)
cp examples/uaa-new.yml "$work/uaa.yml"
./build/release/uaa-restore "$work/uaa.yml" examples/uaa-old.yml
echo "uaa-restore ended with status $?; what it changed in the destination:"
diff -u examples/uaa-new.yml "$work/uaa.yml" || true
rm -rf "$work"
