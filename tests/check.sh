#!/usr/bin/env bash
# Builds lead-echo with g++, with clang++ on libc++, with clang++ on
# libstdc++ under AddressSanitizer and UndefinedBehaviorSanitizer (the
# fuzzer's build too), for every other Linux architecture of
# cmake/architectures.tsv with Debian's cross compilers, and for each
# Windows target of cmake/windows.tsv with MinGW-w64, and runs each build's
# tests but those of the labels it cannot give (the cross builds' under
# qemu-user, or natively where the table names no qemu, the Windows ones
# under Wine); checks that each Linux architecture's Release build is a
# static PIE where the table says so; checks that a build without
# GoogleTest still registers the program's cases; runs the fuzzer for a
# bounded number of runs and clang-tidy; checks the formatting, the
# installation and the man page. Warnings are errors. Build trees go to
# build-check/, Wine prefixes to build-wine/. Each step's wall time goes to
# .ci/run (step, in tests/gate.sh).
#
# Usage: check.sh [BUILD...]: with builds named (gcc, libc++, sanitizers,
# a cross row's Debian name such as arm64, musl-<arch>, windows-<processor>),
# those builds and their tests alone; the checks of the whole tree need
# every build.
set -euo pipefail
cd "$(dirname "$0")/.."

source tests/prerequisites.sh

# shellcheck disable=SC2207  # one word a build
builds=(gcc libc++ sanitizers $(architecture_column debian cross)
  $(architecture_column debian musl | sed 's/^/musl-/') $(windows_column processor | sed 's/^/windows-/'))
wanted=("$@")
for name in "${wanted[@]}"; do
  [[ " ${builds[*]} " == *" $name "* ]] || fail "no build $name; the builds are ${builds[*]}"
done
every_build() { ((${#wanted[@]} == 0)); }
wants() { every_build || [[ " ${wanted[*]} " == *" $1 "* ]]; }

clang_format=$(command -v clang-format-14 || command -v clang-format)
if every_build; then
  step formatting
  "$clang_format" --version
  git ls-files -- '*.cpp' '*.hpp' '*.c' | xargs "$clang_format" --dry-run --Werror
fi

jobs=$(nproc)
summary=()
# name, then the arguments that configure it; LEAVE_OUT, when set, is a
# regular expression of the CTest labels whose tests the build leaves out
# (tests/CMakeLists.txt says which and why)
build_and_test() {
  local name=$1
  shift
  step "$name: build"
  cmake -S . -B "build-check/$name" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
  cmake --build "build-check/$name" -j "$jobs" >/dev/null
  step "$name: tests"
  local log="build-check/$name/ctest.log"
  if ! ctest --test-dir "build-check/$name" -j "$jobs" --output-on-failure --no-tests=error \
    ${LEAVE_OUT:+--label-exclude "$LEAVE_OUT"} >"$log" 2>&1; then
    cat "$log"
    echo "== $name: tests failed" >&2
    exit 1
  fi
  summary+=("$name: $(grep -E 'tests passed' "$log")")
}

if wants gcc; then
  build_and_test gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
  step "install and man page"
  prefix=$(mktemp -d)
  cmake --install build-check/gcc --prefix "$prefix" >/dev/null
  test -x "$prefix/bin/lead-echo"
  test -f "$prefix/share/man/man1/lead-echo.1"
  # The installed page, which the build makes from man/lead-echo.1.in.
  man_warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/lead-echo.1" 2>&1)
  rm -rf "$prefix"
  if [[ -n "$man_warnings" ]]; then
    echo "$man_warnings" >&2
    exit 1
  fi
fi

# clang++ builds twice: in Release on libc++, and on libstdc++ with the
# sanitizers, which the fuzzer needs too (LEAD_ECHO_FUZZ turns them on, and
# has clang instrument the code for it). The program uses no C++ library
# at run time, so a third, clang++ in Release on libstdc++, would build
# the same program as the first and the same tests as the second.
# Debian's installed GoogleTest is built for libstdc++: the libc++ build
# builds its own from the sources. CMake links with the compile flags too.
! wants libc++ || build_and_test libc++ -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
! wants sanitizers || LEAVE_OUT='address-space-limit|descriptor-limit' build_and_test sanitizers \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEAD_ECHO_FUZZ=ON
# The labels that the programs run under qemu-user leave out
# (tests/CMakeLists.txt says why).
emulated_leave_out='address-space-limit|descriptor-limit|large-input'
for arch in $(architecture_column debian cross); do
  wants "$arch" || continue
  leave_out=$([[ -z $(architecture_column debian "$arch" emulated) ]] || echo "$emulated_leave_out")
  LEAVE_OUT=$leave_out build_and_test "$arch" \
    --toolchain cmake/linux-cross.cmake -DLEAD_ECHO_TARGET="$arch" -DCMAKE_BUILD_TYPE=Release
done

# The static program on musl of each row that has one, which the program's
# cases (tests/program_cases.sh) run with the helpers of the row's glibc
# build (above). The in-process tests are of the same sources, and stay on
# glibc.
for arch in $(architecture_column debian musl); do
  wants "musl-$arch" || continue
  step "$arch: musl build"
  tree=build-check/musl-$arch
  cmake -S . -B "$tree" --toolchain cmake/linux-musl.cmake -DLEAD_ECHO_TARGET="$arch" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  if readelf --program-headers --dynamic --wide "$tree/lead-echo" | grep -Eq 'INTERP|NEEDED'; then
    fail "$arch: the musl build has an interpreter or needs a library"
  fi
  step "$arch: musl program cases"
  glibc_tree=build-check/$arch emulator=() leave_out=()
  [[ -z $(architecture_column debian "$arch" native) ]] || glibc_tree=build-check/gcc
  if [[ -n $(architecture_column debian "$arch" emulated) ]]; then
    read -ra emulator < <(cmake -DLEAD_ECHO_TARGET="$arch" -P cmake/linux-cross.cmake)
    leave_out=(--leave-out "$emulated_leave_out")
  fi
  helpers=()  # without the glibc build, the cases that need its helpers are skipped
  [[ ! -d $glibc_tree/tests ]] || helpers=(--helpers "$glibc_tree/tests")
  log=$tree/program_cases.log
  bash tests/program_cases.sh "${helpers[@]}" "${leave_out[@]}" "$tree/lead-echo" \
    "${emulator[@]}" >"$log" 2>&1 || { cat "$log" && fail "$arch: program cases failed on the musl program"; }
  summary+=("$arch musl: program cases: $(tail -n 1 "$log")")
done

if every_build; then
  step "without GoogleTest: the program's cases alone"
  # README's test command on a machine without GoogleTest still has tests.
  cmake -S . -B build-check/no-googletest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DLEAD_ECHO_GOOGLETEST_SOURCE=/nonexistent >/dev/null 2>&1
  listed=$(ctest --test-dir build-check/no-googletest --show-only | grep -E '^ +Test +#')
  grep -q ' program/' <<<"$listed" || fail "without GoogleTest, no program case is registered"
  ! grep -v ' program/' <<<"$listed" || fail "without GoogleTest, tests other than the program's cases are registered"
  summary+=("without GoogleTest: $(grep -c ' program/' <<<"$listed") program cases registered")

  step "static PIE where cmake/architectures.tsv says the C library has one"
  # A static PIE is a position-independent program with no interpreter;
  # elsewhere the Release build is a PIE that the C library's loader loads.
  for arch in $(architecture_column debian); do
    tree=build-check/$arch
    if [[ -n $(architecture_column debian "$arch" native) ]]; then
      tree=build-check/gcc  # the native Release build
    fi
    headers=$(readelf --file-header --program-headers --wide "$tree/lead-echo")
    if ! grep -Eq 'Type: +DYN' <<<"$headers"; then
      echo "== $arch: the Release build is not a PIE" >&2
      exit 1
    fi
    static_pie=no
    grep -q 'Requesting program interpreter' <<<"$headers" || static_pie=yes
    if [[ $static_pie != "$(architecture_column static_pie "$arch")" ]]; then
      echo "== $arch: the Release build's static_pie is $static_pie, not what the table says" >&2
      exit 1
    fi
    summary+=("$arch: static PIE: $static_pie")
  done

  step "fuzzer (a bounded run from the seed corpus)"
  fuzz=build-check/sanitizers
  rm -rf "$fuzz/corpus" && mkdir "$fuzz/corpus"  # new inputs go here, not into the seeds
  if ! "$fuzz/tests/pass_fuzzer" -runs=200000 -artifact_prefix="$fuzz/" "$fuzz/corpus" \
    tests/pass_fuzzer_corpus >"$fuzz/fuzz.log" 2>&1; then
    tail -n 30 "$fuzz/fuzz.log"
    echo "== fuzzer: the pass differs from the reference" >&2
    exit 1
  fi
  summary+=("fuzzer: $(grep -E '^Done' "$fuzz/fuzz.log")")
fi

# Each Windows build's tests run in the Wine prefix of its processor
# (cmake/architectures.sh), which the release check shares.
for processor in $(windows_column processor); do
  wants "windows-$processor" || continue
  step "windows-$processor: Wine prefix"
  use_wine_prefix "$processor"
  build_and_test "windows-$processor" --toolchain cmake/mingw-w64.cmake -DLEAD_ECHO_TARGET="$processor" \
    -DCMAKE_BUILD_TYPE=Release
  stop_wine_server
done
unset WINEPREFIX WINEARCH

if every_build; then
  step clang-tidy
  clang-tidy --version | grep -o 'version [0-9.]*'
  # Over the compile commands of two builds: the sanitizers' for Linux, the
  # fuzzer among them, and the x86-64 Windows one for the _WIN32 code. For
  # the last, clang is told the target and MinGW-w64's C++ and Windows
  # headers.
  checkout=$(pwd -P | sed 's/[][\\.*^$+?(){}|]/\\&/g')  # as a regular expression
  ours="^$checkout/(src|tests)/"
  mingw=$(windows_column triplet x86_64)
  mingw_headers=()
  while read -r dir; do
    mingw_headers+=("-extra-arg-before=-isystem$dir")
  done < <("$mingw-g++-posix" -xc++ -E -v - </dev/null 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search/s/^ //p' |
    grep -E 'c\+\+|mingw32/include$')
  tidy_log=build-check/clang-tidy.log
  if ! { run-clang-tidy -quiet -p build-check/sanitizers "$ours" &&
    run-clang-tidy -quiet -p build-check/windows-x86_64 -extra-arg=--target="$mingw" \
      "${mingw_headers[@]}" "$ours"; } >"$tidy_log" 2>&1; then
    grep -E -A3 'error:|warning:' "$tidy_log" >&2
    echo "== clang-tidy: findings above" >&2
    exit 1
  fi
  for file in src/main.cpp tests/pass_fuzzer.cpp tests/no_stdout_handle.cpp; do
    grep -q "/$file\$" "$tidy_log" || { echo "== clang-tidy did not check $file" >&2 && exit 1; }
  done
fi

step ""
echo "== summary"
printf '%s\n' "${summary[@]}"
