# shellcheck shell=bash
# Sourced by the release scripts and .ci/run: what CMakeLists.txt says of
# the project, read from there, where it is written once, and whether the
# checkout is HEAD.

# Found from wherever the script that sources this file goes later.
cmake_lists=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/CMakeLists.txt

# The first match of a sed expression in CMakeLists.txt, which must have one.
cmake_lists_value() {
  local expression=$1 what=$2
  local value
  value=$(sed -n "$expression" "$cmake_lists" | head -n 1)
  if [[ -z $value ]]; then
    echo "CMakeLists.txt names no $what" >&2
    return 1
  fi
  echo "$value"
}

project_version() {
  cmake_lists_value 's/^project(lead-echo .*VERSION \([^ )]*\).*/\1/p' "version in project()"
}

# The package's one-line summary.
project_description() {
  cmake_lists_value 's/^project(lead-echo .*DESCRIPTION "\([^"]*\)".*/\1/p' \
    "description in project()"
}

minimum_cmake_version() {
  cmake_lists_value 's/^cmake_minimum_required(VERSION \([^ )]*\).*/\1/p' \
    "version in cmake_minimum_required()"
}

# Stops unless the checkout is HEAD: the release check makes the release
# of a clone of HEAD, and would not check this checkout's changes.
require_committed_checkout() {
  if ! git -C "${cmake_lists%/*}" diff --quiet HEAD; then
    echo "the release check makes the release of a clone of HEAD, not of this checkout's changes: commit first" >&2
    exit 1
  fi
}
