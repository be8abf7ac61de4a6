#!/usr/bin/env bash
# Builds lead-echo with g++, with clang++, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and for Windows with MinGW-w64, runs every test
# in each build (the Windows ones under Wine), and checks the formatting, the
# installation and the man page. Warnings are errors. Build trees go to
# build-check/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages this needs, each with a command or file that shows it is there.
needed_packages() {
  command -v cmake >/dev/null || echo cmake
  command -v make >/dev/null || echo make
  command -v g++ >/dev/null || echo g++
  command -v clang++ >/dev/null || echo clang
  command -v clang-format-14 >/dev/null || command -v clang-format >/dev/null || echo clang-format
  [[ -f /usr/include/gtest/gtest.h ]] || echo libgtest-dev
  command -v pkg-config >/dev/null || echo pkg-config
  [[ -f /usr/include/fuse3/fuse.h ]] || echo libfuse3-dev
  command -v fusermount3 >/dev/null || echo fuse3
  command -v groff >/dev/null || echo groff-base
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || echo g++-mingw-w64-x86-64-posix
  command -v wine >/dev/null || echo wine
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || echo googletest
}

missing=$(needed_packages | tr '\n' ' ')
if [[ -n "${missing// /}" ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "installing: $missing"
    apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  else
    echo "missing Debian packages: $missing" >&2
    echo "install them with: sudo apt-get install $missing" >&2
    exit 1
  fi
fi

clang_format=$(command -v clang-format-14 || command -v clang-format)
echo "== formatting ($("$clang_format" --version))"
git ls-files -- '*.cpp' '*.hpp' '*.c' | xargs "$clang_format" --dry-run --Werror

jobs=$(nproc)
summary=()
# name, then the arguments that configure it
build_and_test() {
  local name=$1
  shift
  echo "== $name"
  cmake -S . -B "build-check/$name" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "build-check/$name" -j "$jobs" >/dev/null
  local log="build-check/$name/ctest.log"
  if ! ctest --test-dir "build-check/$name" -j "$jobs" --output-on-failure --no-tests=error >"$log" 2>&1; then
    cat "$log"
    echo "== $name: tests failed" >&2
    exit 1
  fi
  summary+=("$name: $(grep -E 'tests passed' "$log")")
}

build_and_test gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
echo "== install and man page"
prefix=$(mktemp -d)
cmake --install build-check/gcc --prefix "$prefix" >/dev/null
test -x "$prefix/bin/lead-echo"
test -f "$prefix/share/man/man1/lead-echo.1"
rm -rf "$prefix"
man_warnings=$(groff -man -Tutf8 -ww -z man/lead-echo.1 2>&1)
if [[ -n "$man_warnings" ]]; then
  echo "$man_warnings" >&2
  exit 1
fi

build_and_test clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release
build_and_test sanitizers -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEAD_ECHO_SANITIZE=ON

# Wine keeps its Windows installation, and the tests' scratch folders, in
# the build tree.
export WINEPREFIX="$PWD/build-check/windows/wine" WINEDEBUG=-all
mkdir -p build-check/windows
wineboot --init >/dev/null 2>&1
build_and_test windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
wineserver --wait  # Wine's server outlives the tests by a few seconds

echo "== summary"
printf '%s\n' "${summary[@]}"
