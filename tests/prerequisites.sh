# shellcheck shell=bash
# Sourced by the test scripts: installs the Debian packages the builds and
# tests need (tests/gate.sh).
# shellcheck source=cmake/architectures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cmake/architectures.sh"
# shellcheck source=tests/gate.sh
source "$(dirname "${BASH_SOURCE[0]}")/gate.sh"

# Prints the packages, one a line.
test_packages() {
  # The compilers, GoogleTest (installed for g++ and clang++, and as sources
  # for the other builds), clang's tools and fuzzer, and libc++.
  echo cmake make g++ clang clang-format clang-tidy llvm libclang-rt-14-dev pkg-config
  echo libgtest-dev googletest libc++-dev libc++abi-dev
  # For the program's cases: the read error's file system, the other mount
  # of the echo onto its input, strace for the failing calls, socat for a
  # terminal that hangs up, and a locale that groups digits, for the case
  # that the environment's locale changes nothing; and the man page's check.
  echo libfuse3-dev fuse3 bindfs strace socat locales-all groff-base
  local arch
  for arch in $(architecture_column debian cross); do
    echo "g++-$(architecture_column triplet "$arch")"
    # The C library that the build machine runs the target's programs on,
    # where no emulator brings its own, and the target's libfuse3 for the
    # read error's file system, which runs there too.
    if [[ $(architecture_column qemu "$arch") == - ]]; then
      echo "libc6:$arch" "libfuse3-dev:$arch"
    fi
  done
  # Debian's musl of each architecture that has one, for its static build.
  for arch in $(architecture_column debian musl); do
    echo "musl-dev:$arch"
  done
  [[ -z $(architecture_column qemu emulated) ]] || echo qemu-user
  echo wine
  windows_column compiler
  windows_column runner
}

# shellcheck disable=SC2046  # one word per package
install_missing_packages $(test_packages)
