#!/usr/bin/env bash
# Checks the C++ code's style and faults: clang-format (.clang-format) on the sources of src/,
# tests/, tools/, bench/ and fuzz/, then clang-tidy (.clang-tidy) on every file of the Linux build,
# using the release preset's compile_commands.json, and on every file of the Windows build, using
# the windows preset's, read as clang reads code for mingw-w64. Fails on the first file
# clang-format would change and on any clang-tidy warning. Usage: check_style.sh [format|tidy] (both by default).
# To format the code as the check wants it:
#     git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
#         'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}

bash scripts/install_packages.sh clang-format clang-tidy cmake ninja-build g++ libgtest-dev libbenchmark-dev \
    g++-mingw-w64-x86-64-posix

if [ "$what" = all ] || [ "$what" = format ]; then
    echo "== format: clang-format $(clang-format --version | grep -oE '[0-9]+\.[0-9.]+' | head -1)"
    git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
        'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format --dry-run --Werror
fi

# clang-tidy on every file of the build in folder $1 under src/, tests/, tools/ and bench/, with the
# further arguments for clang that follow. The build's flags are g++'s; clang-tidy reads them as
# clang would, so a warning option that only g++ knows is let pass.
tidy_build() {
    local build=$1
    shift
    run-clang-tidy -quiet -j "$(nproc)" -p "$build" -extra-arg=-Wno-unknown-warning-option "$@" \
        "$PWD/(src|tests|tools|bench)/" 2>&1 | sed -E 's/\x1b\[[0-9;]*m//g; /^(clang-tidy|[0-9]+ warnings? generated|Suppressed|Use -header-filter)/d'
}

if [ "$what" = all ] || [ "$what" = tidy ]; then
    echo "== tidy: clang-tidy $(clang-tidy --version | grep -oE '[0-9]+\.[0-9.]+' | head -1) on the release build's files"
    cmake --preset release >/dev/null
    tidy_build build/release
    echo "== tidy: the same on the Windows build's files"
    cmake --preset windows >/dev/null
    # clang, told the target, reads mingw-w64's C++ and C headers; its own builtin headers stand in
    # for GCC's, whose intrinsics clang does not know.
    gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
    cxx_include=/usr/lib/gcc/x86_64-w64-mingw32/$gcc_version/include/c++
    tidy_build build/windows -extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++ \
        -extra-arg=-nostdlibinc -extra-arg=-isystem"$cxx_include" \
        -extra-arg=-isystem"$cxx_include/x86_64-w64-mingw32" -extra-arg=-isystem/usr/x86_64-w64-mingw32/include
fi
