#!/usr/bin/env bash
# Builds the whole test suite with clang's source-based coverage, runs it,
# and prints llvm-cov's report of the lines and branches of src/, then every
# line and branch of src/ that no test reached. Fails when a line of src/
# is reached by no test. Build tree: build-coverage/.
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
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate=$profiles/%p-%m.profraw -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
# The tests labelled for a limit on the address space, the descriptors or
# the size of files are left out: the profiling runtime allocates, opens
# and writes a file as the program exits, to write its profile
# (tests/CMakeLists.txt).
if ! ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --no-tests=error \
  --label-exclude 'address-space-limit|descriptor-limit|file-size-limit' >"$build/ctest.log" 2>&1; then
  cat "$build/ctest.log"
  exit 1
fi

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"
# The program, and every test program of the build that ctest runs (the
# program's cases run bash).
coverage=("$build/lead-echo")
while read -r program; do
  coverage+=(-object "$program")
done < <(ctest --test-dir "$build" --show-only=json-v1 |
  python3 -c 'import json, os, sys
built = os.path.abspath(sys.argv[1])
print(*sorted({test["command"][0] for test in json.load(sys.stdin)["tests"]
               if test["command"][0].startswith(built + "/")}), sep="\n")' "$build")
coverage+=(-instr-profile="$build/coverage.profdata")
sources=(src/*.cpp src/*.hpp)

echo "== coverage of src/ by every test"
llvm-cov report "${coverage[@]}" -show-branch-summary "${sources[@]}"
echo "== lines and branches of src/ that no test reached"
llvm-cov show "${coverage[@]}" -show-branches=count -show-line-counts "${sources[@]}" |
  awk -F'|' '
    /^\/.*:$/ { file = $0; sub(/:$/, "", file); sub(".*/src/", "src/", file) }
    $2 ~ /^ *0 *$/ { line = $1; gsub(/ /, "", line); print file ":" line ":" $3 }
    /Branch \(/ && /(True|False): 0[],]/ { sub(/^ *\| */, ""); print file ": " $0 }'
# Every line of src/ that this platform compiles must be reached.
missed=$(llvm-cov export "${coverage[@]}" -summary-only "${sources[@]}" |
  python3 -c 'import json, sys
lines = json.load(sys.stdin)["data"][0]["totals"]["lines"]
print(lines["count"] - lines["covered"])')
if ((missed > 0)); then
  echo "== coverage: $missed lines of src/ reached by no test (listed above)" >&2
  exit 1
fi
echo "== coverage: every line of src/ reached"
