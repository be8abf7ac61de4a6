#!/usr/bin/env bash
# Installs the Debian packages bench/run.py needs, as root, or names the
# missing ones and stops (tests/gate.sh); run.py runs it first. The
# peers grep and mawk are not among them: a peer that is not installed is
# left out of the table.
set -euo pipefail
# shellcheck source=tests/gate.sh
source "$(dirname "$0")/../tests/gate.sh"

# The builds, musl for the static one; hyperfine, callgrind, perf, strace
# and /usr/bin/time for the measures, taskset (util-linux) to pin them;
# matplotlib for the chart.
install_missing_packages cmake make g++ musl-dev hyperfine valgrind linux-perf strace time util-linux \
  python3-matplotlib
