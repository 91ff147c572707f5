#!/usr/bin/env bash
# Builds uaa-restore and runs it on a copy of the bundled example pair: the new version's default
# configuration (destination) and an older, customised one (source). Shows what changed.
# Run as root: the tool does nothing without administrator rights.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake ninja-build g++
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DUAA_RESTORE_TESTS=OFF >/dev/null
cmake --build build/demo --target uaa-restore >/dev/null
work=$(mktemp -d)
cp examples/uaa-new.yml "$work/uaa.yml"
status=0
./build/demo/uaa-restore "$work/uaa.yml" examples/uaa-old.yml || status=$?
echo "uaa-restore ended with status $status; what it changed in the destination:"
diff -u examples/uaa-new.yml "$work/uaa.yml" || true
rm -rf "$work"
