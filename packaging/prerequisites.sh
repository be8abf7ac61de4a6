# shellcheck shell=bash
# Sourced by the release scripts: what the builds need (see
# tests/prerequisites.sh), the packaging and checking tools (Debian's,
# RPM's, and reprotest with what its variations use), and the arm64
# and armhf C and C++ runtime packages, from which dpkg-shlibdeps reads the
# dependencies of the cross-built programs.
# shellcheck source=tests/prerequisites.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/prerequisites.sh"

needed_release_packages() {
  command -v dpkg-shlibdeps >/dev/null || echo dpkg-dev
  command -v lintian >/dev/null || echo lintian
  command -v hardening-check >/dev/null || echo devscripts
  command -v zip >/dev/null || echo zip
  command -v unzip >/dev/null || echo unzip
  command -v rpmbuild >/dev/null || echo rpm
  command -v rpmlint >/dev/null || echo rpmlint
  command -v reprotest >/dev/null || echo reprotest
  command -v diffoscope >/dev/null || echo diffoscope-minimal
  command -v disorderfs >/dev/null || echo disorderfs
  command -v faketime >/dev/null || echo faketime
  command -v sudo >/dev/null || echo sudo
  local arch package
  for arch in arm64 armhf; do
    for package in libc6 libgcc-s1 libstdc++6; do
      dpkg-query -W -f '${db:Status-Status}' "$package:$arch" 2>/dev/null | grep -qx installed ||
        echo "$package:$arch"
    done
  done
}

# shellcheck disable=SC2046  # one word per package
install_missing_packages $(needed_release_packages)
