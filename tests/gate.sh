# shellcheck shell=bash
# Sourced by the gate's scripts (tests/, packaging/ and
# bench/prerequisites.sh, and .ci/run): installs the Debian packages they
# name, asking dpkg once which of them it has, times their steps for
# .ci/run, and stops them.

# Prints, one a line, the named packages that dpkg has not installed. A
# name is Debian's, with an architecture where it is another than the
# build machine's (libc6:i386).
missing_packages() {
  local native
  native=$(dpkg --print-architecture)
  # dpkg-query fails on a name it has never heard of, after printing the
  # rest.
  { dpkg-query -W -f '${db:Status-Status} ${Package} ${Architecture}\n' "$@" 2>/dev/null || true; } |
    awk -v native="$native" -v wanted="$*" '
      $1 == "installed" {
        installed[$2 ":" $3] = 1
        if ($3 == native || $3 == "all") installed[$2] = 1
      }
      END {
        count = split(wanted, names, " ")
        for (i = 1; i <= count; i++) if (!(names[i] in installed)) print names[i]
      }'
}

# Installs the named packages that are missing when run as root on Debian,
# and otherwise names them and stops. A package named with an architecture
# (libc6:arm64) first adds that architecture to dpkg's, as a cross build
# does.
install_missing_packages() {
  local missing
  missing=$(missing_packages "$@" | paste -sd ' ')
  [[ -n $missing ]] || return 0
  if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
    echo "missing Debian packages: $missing" >&2
    echo "install them with: sudo apt-get install $missing" >&2
    exit 1
  fi
  local package
  for package in $missing; do
    if [[ $package == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${package#*:}"; then
      dpkg --add-architecture "${package#*:}"
    fi
  done
  echo "installing: $missing"
  apt-get update -qq
  # shellcheck disable=SC2086  # one word per package
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# Starts a step of a script, named, and ends the one before it, whose wall
# time it prints, and writes to the file that GATE_STEP_TIMES names, when
# that is set (.ci/run sets it), as a line of its name, a tab and its
# seconds. An empty name ends the last step.
step() {
  if [[ -n ${gate_step:-} ]]; then
    local seconds=$((SECONDS - gate_step_started))
    echo "   ($gate_step: $seconds s)"
    [[ -z ${GATE_STEP_TIMES:-} ]] || printf '%s\t%s\n' "$gate_step" "$seconds" >>"$GATE_STEP_TIMES"
  fi
  gate_step=$1
  gate_step_started=$SECONDS
  [[ -z $gate_step ]] || echo "== $gate_step"
}

# Stops the script, with a message.
fail() {
  echo "== $*" >&2
  exit 1
}

# Stops unless the checkout is HEAD: the release check makes the release
# of a clone of HEAD, and would not check this checkout's changes.
require_committed_checkout() {
  git -C "$(dirname "${BASH_SOURCE[0]}")" diff --quiet HEAD ||
    fail "the release check makes the release of a clone of HEAD, not of this checkout's changes: commit first"
}
