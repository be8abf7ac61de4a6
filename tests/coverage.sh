#!/usr/bin/env bash
# Builds the whole test suite with clang's source-based coverage, runs it,
# and prints llvm-cov's report of the lines and branches of src/, then every
# line and branch of src/ that no test reached. Build tree: build-coverage/.
set -euo pipefail
cd "$(dirname "$0")/.."

source tests/prerequisites.sh

build="build-coverage"
# The runs as nobody write their profiles too, so the folder lies outside the
# checkout, which may be closed to them.
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
chmod 1777 "$profiles"
# Each process, the program started by the end-to-end tests among them,
# writes a profile of its own. Those tests give the program a bare
# environment, so the path is built in rather than read from
# LLVM_PROFILE_FILE.
# The tests that limit the program's address space or the size of its files
# are left out: the profiling runtime allocates and writes a file as the
# program exits, to write its profile, and says so on standard error when
# the limit refuses it.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate=$profiles/%p-%m.profraw -fcoverage-mapping -DLEAD_ECHO_NO_ADDRESS_SPACE_LIMIT" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
if ! ctest --test-dir "$build" -j "$(nproc)" --output-on-failure -E '^Limits/FileSizeLimit\.' \
  >"$build/ctest.log" 2>&1; then
  cat "$build/ctest.log"
  exit 1
fi

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"
coverage=("$build/lead-echo" -object "$build/tests/pass_test"
  -object "$build/tests/echo_writes_test" -object "$build/tests/leading_number_test"
  -object "$build/tests/input_buffer_test" -object "$build/tests/descriptor_io_test"
  -instr-profile="$build/coverage.profdata")
sources=(src/*.cpp src/*.hpp)

echo "== coverage of src/ by every test"
llvm-cov report "${coverage[@]}" -show-branch-summary "${sources[@]}"
echo "== lines and branches of src/ that no test reached"
llvm-cov show "${coverage[@]}" -show-branches=count -show-line-counts "${sources[@]}" |
  awk -F'|' '
    /^\/.*:$/ { file = $0; sub(/:$/, "", file); sub(".*/src/", "src/", file) }
    $2 ~ /^ *0 *$/ { line = $1; gsub(/ /, "", line); print file ":" line ":" $3 }
    /Branch \(/ && /(True|False): 0[],]/ { sub(/^ *\| */, ""); print file ": " $0 }'
