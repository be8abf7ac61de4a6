# shellcheck shell=bash
# Sourced by the release scripts: what the builds need (see
# tests/prerequisites.sh), the packaging and checking tools (Debian's,
# RPM's, reprotest with what its variations use, and mandoc for the man
# page's lint), and the C library
# package of each foreign architecture the release ships whose c_library
# (cmake/architectures.tsv) is `multiarch`, from which dpkg-shlibdeps
# reads the dependencies of the cross-built programs, and on which check.sh
# runs them. The programs use no other library at run time.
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
  command -v mandoc >/dev/null || echo mandoc
  local arch
  for arch in $(architecture_column debian cross shipped); do
    [[ $(architecture_column c_library "$arch") == multiarch ]] || continue
    unless_installed "libc6:$arch"
  done
}

# shellcheck disable=SC2046  # one word per package
install_missing_packages $(needed_release_packages)
