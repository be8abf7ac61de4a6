# shellcheck shell=bash
# Sourced by the release scripts: what the builds need (see
# tests/prerequisites.sh), the packaging and checking tools (Debian's,
# RPM's, reprotest with what its variations use, mandoc for the man
# page's lint, and what makes and uses a clean chroot), and the C library
# package of each foreign architecture the release ships whose c_library
# (cmake/architectures.tsv) is `multiarch`, from which dpkg-shlibdeps reads
# the dependencies of the cross-built programs, and on which check.sh runs
# them. The programs use no other
# library at run time.
# shellcheck source=tests/prerequisites.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/prerequisites.sh"

# Prints the packages, one a line.
release_packages() {
  echo dpkg-dev debhelper lintian devscripts zip unzip rpm rpmlint
  echo reprotest diffoscope-minimal disorderfs faketime sudo mandoc
  echo mmdebstrap sbuild autopkgtest uidmap
  local arch
  for arch in $(architecture_column debian cross shipped); do
    # Multiarch installs a library's packages of every architecture at one
    # version; the Debian 12 archive this machine reached had libc6:armel
    # and libc6:s390x at another point release than libc6 (apt-cache policy
    # libc6 libc6:armel libc6:s390x), so their rows say toolchain.
    [[ $(architecture_column c_library "$arch") == multiarch ]] || continue
    echo "libc6:$arch"
  done
}

# shellcheck disable=SC2046  # one word per package
install_missing_packages $(release_packages)

# rpm's macro files, then Fedora's macros that the spec file uses
# (packaging/fedora.macros), for rpmbuild's --macros: a file given with
# --load is forgotten when --target reads rpm's configuration again.
fedora_macro_path="$(rpm --showrc | sed -n 's/^Macro path: //p'):$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fedora.macros"
