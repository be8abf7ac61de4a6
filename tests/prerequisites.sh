# shellcheck shell=bash
# Sourced by the test scripts: the Debian packages the builds and tests
# need, each with a command or file that shows it is there.
# shellcheck source=cmake/architectures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cmake/architectures.sh"

# Prints the package's name unless dpkg has it installed: for a package
# that no command or file shows, or one of another architecture.
unless_installed() {
  dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed || echo "$1"
}

needed_packages() {
  command -v cmake >/dev/null || echo cmake
  command -v make >/dev/null || echo make
  command -v g++ >/dev/null || echo g++
  command -v clang++ >/dev/null || echo clang
  command -v clang-format-14 >/dev/null || command -v clang-format >/dev/null || echo clang-format
  command -v clang-tidy >/dev/null || echo clang-tidy
  command -v llvm-cov >/dev/null || echo llvm
  compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    echo libclang-rt-14-dev
  [[ -f /usr/include/gtest/gtest.h ]] || echo libgtest-dev
  command -v pkg-config >/dev/null || echo pkg-config
  [[ -f /usr/include/fuse3/fuse.h ]] || echo libfuse3-dev
  command -v fusermount3 >/dev/null || echo fuse3
  command -v groff >/dev/null || echo groff-base
  command -v wine >/dev/null || echo wine
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || echo googletest
  # A locale that groups digits, for the test that the environment's locale
  # changes nothing.
  [[ -f /usr/lib/locale/de_DE.utf8/LC_NUMERIC ]] || echo locales-all
  [[ -f /usr/lib/llvm-14/include/c++/v1/fstream ]] || echo libc++-dev
  [[ -f /usr/lib/llvm-14/lib/libc++abi.a ]] || echo libc++abi-dev
  local arch triplet qemu
  for arch in $(architecture_column debian cross); do
    triplet=$(architecture_column triplet "$arch")
    command -v "$triplet-g++" >/dev/null || echo "g++-$triplet"
    # The C library that the build machine runs the target's programs on,
    # where no emulator brings its own, and the target's libfuse3 for the
    # read error test's file system, which runs there too.
    if [[ $(architecture_column qemu "$arch") == - ]]; then
      unless_installed "libc6:$arch"
      unless_installed "libfuse3-dev:$arch"
    fi
  done
  for qemu in $(architecture_column qemu emulated); do
    command -v "$qemu" >/dev/null || { echo qemu-user && break; }
  done
  local processor
  for processor in $(windows_column processor); do
    command -v "$(windows_column triplet "$processor")-g++-posix" >/dev/null ||
      windows_column compiler "$processor"
    unless_installed "$(windows_column runner "$processor")"
  done
}

# Installs the named packages when run as root on Debian, and otherwise
# names them and stops. A package named with an architecture (libc6:arm64)
# first adds that architecture to dpkg's, as a cross build does.
install_missing_packages() {
  local missing=$*
  [[ -n "${missing// /}" ]] || return 0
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
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# shellcheck disable=SC2046  # one word per package
install_missing_packages $(needed_packages)
