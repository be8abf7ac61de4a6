#!/usr/bin/env bash
# Builds every release artifact into dist/ (docs/release.md#artifacts):
# the source tarball, with the RPM spec file at its top, and as the Debian
# source package's .orig.tar.gz; the Debian source package and, for each
# architecture whose row of cmake/architectures.tsv ships them, the Debian
# packages, RPMs and tarballs; a zip for each row of cmake/windows.tsv; and
# SHA256SUMS. The spec file and debian/ are CMake's, filled in from the
# project's facts (packaging/CMakeLists.txt). Two runs on the same commit
# give the same bytes, whatever the checkout's path: times come from the
# last commit, build paths are mapped out of the binaries, and archive
# members are sorted, with fixed owners, modes (0644 and 0755) and times.
# Build trees and logs go to build-release/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source packaging/prerequisites.sh

# The source tarball is of HEAD, and the packages' files are filled in
# from the checkout: the two must be one.
require_committed_checkout

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

build=$root/build-release
dist=$root/dist
rm -rf "$build" "$dist"
mkdir -p "$build" "$dist"
jobs=$(nproc)

# The project configured without its tests: its cache gives the version,
# and it fills in the spec file and debian/.
cmake -S . -B "$build/project" -DBUILD_TESTING=OFF >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/project/CMakeCache.txt")
packaging=$build/project/packaging
grep -q "^## $version - " CHANGELOG.md ||
  fail "CHANGELOG.md has no entry for $version, the version in CMakeLists.txt"

# The compiler and linker flags of the tarballs and RPMs: Debian's, all of
# dpkg-buildflags' hardening included, and stack clash and control-flow
# protection on top, which Debian 12's dpkg does not add. dpkg-buildflags maps the checkout's path to "." in
# the debugging information (run from the checkout).
debian_build_flags() {
  local arch=$1 kind=$2
  DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$kind"
}
hardened_cxx_flags() {
  local arch=$1
  local flags
  flags="$(debian_build_flags "$arch" CPPFLAGS) $(debian_build_flags "$arch" CXXFLAGS)"
  flags+=" -fstack-clash-protection"
  local protection
  protection=$(architecture_column protection "$arch")
  [[ $protection == - ]] || flags+=" $protection"
  echo "$flags"
}

# The GNU triplet of the cross compiler for a Debian architecture (its
# toolchain file is cmake/linux-cross.cmake); nothing for the native one.
cross_triplet() {
  architecture_column triplet "$1" cross
}

# Builds the program of a Debian architecture's tarball, and installs it
# into the tarball's folder under $build/<arch>: the static build on musl where the
# row has one, and elsewhere the default Release build.
build_linux() {
  local arch=$1
  local toolchain=() triplet musl
  triplet=$(cross_triplet "$arch")
  musl=$(architecture_column musl "$arch")
  [[ -n $triplet ]] && toolchain=(--toolchain cmake/linux-cross.cmake -DLEAD_ECHO_TARGET="$arch")
  [[ $musl == - ]] || toolchain=(--toolchain cmake/linux-musl.cmake -DLEAD_ECHO_TARGET="$arch")
  local tree=$build/tree-$arch
  cmake -S . -B "$tree" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(hardened_cxx_flags "$arch")" \
    -DCMAKE_EXE_LINKER_FLAGS="$(debian_build_flags "$arch" LDFLAGS)" >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  local folder
  folder=$build/$arch/$(tarball_folder "$arch")
  DESTDIR="$folder" cmake --install "$tree" --prefix / >/dev/null
  # As Debian strips programs: the symbols, the debugging information and
  # the compiler's version notes go.
  "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$tree/CMakeCache.txt")" \
    --remove-section=.comment --remove-section=.note "$folder/bin/lead-echo"
}

# Sets every file's time to the last commit's, and its mode to 0755 or
# 0644 whatever the umask was, so that archives hold the same bytes
# everywhere.
normalize() {
  chmod -R a+rX,u+w,go-w "$1"
  find "$1" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
}

# The one folder that a Linux tarball holds, named as the tarball.
tarball_folder() {
  echo "lead-echo-$version-linux-$1"
}

# A tarball of one folder, to unpack into a prefix with
# --strip-components=1: it holds the folder's files alone, not the entries
# of the folders, which would give a prefix's folder that is already there
# (/usr/local, its bin/) the archive's mode and owner.
folder_tar_gz() {
  local parent=$1 name=$2 archive=$3
  normalize "$parent"
  (cd "$parent" && find "$name" -type f -print0 | sort -z) |
    tar --create --directory="$parent" --no-recursion --null --files-from=- --owner=0 \
      --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu | gzip -9n >"$archive"
}

# The Debian source package and the Debian packages, built by
# dpkg-buildpackage from the source tarball, as the .orig.tar.gz, with
# CMake's debian/: the source package and the build machine's own
# packages, whose suite dh_auto_test runs, then each foreign architecture's,
# cross-compiled without the tests. Each build's log is
# build-release/debian/<arch>.log. debian/ lives in packaging/, not at the
# tree's top, so that the source tarball is one pristine upstream tarball,
# the RPMs' too; dpkg-source carries debian/ in the .debian.tar.xz alone.
make_debian_packages() {
  local folder=$build/debian
  local tree=$folder/lead-echo-$version
  mkdir -p "$folder"
  cp "$dist/lead-echo-$version.tar.gz" "$folder/lead-echo_$version.orig.tar.gz"
  tar -xzf "$folder/lead-echo_$version.orig.tar.gz" -C "$folder"
  cp -r "$packaging/debian" "$tree/debian"
  normalize "$tree/debian"
  local native arch
  native=$(architecture_column debian native)
  for arch in "$native" $(architecture_column debian cross deb); do
    local options=(-us -uc -j"$jobs") build_options=""
    [[ $arch == "$native" ]] || options+=(-B -a"$arch" -Pnocheck) build_options=nocheck
    if ! (cd "$tree" && DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage "${options[@]}") \
      >"$folder/$arch.log" 2>&1; then
      tail -n 60 "$folder/$arch.log" >&2
      fail "$arch Debian packages: dpkg-buildpackage failed; its log is $folder/$arch.log"
    fi
  done
  mv "$folder"/*.{dsc,debian.tar.xz,deb,buildinfo,changes} "$folder"/*.orig.tar.gz "$dist/"
}

# The RPM of one architecture (Debian's name, then RPM's), or with `src`
# the SRPM, built by Debian's rpmbuild from the spec file and the source
# tarball, with Fedora's macros (packaging/fedora.macros), the same flags
# as the tarballs' and the program stripped as Debian strips it (-s:
# Debian's rpm strips debugging information only, and makes no debuginfo
# package). The native build's %check runs the tests; a foreign one is
# cross-compiled with its toolchain file (CMake reads CMAKE_TOOLCHAIN_FILE
# from the environment), without them. Each build's log, with each
# compiler command line, is build-release/rpm-<arch>/rpmbuild.log.
# Fedora's layout of the docs, and man pages compressed with the shell
# brp-compress needs (/bin/sh is dash here). No path of the build reaches
# the package, and its times and host name are fixed, so that two builds
# give the same bytes.
make_rpm() {
  local arch=$1 rpm_arch=$2
  local top=$build/rpm-$arch
  local what=(-bb --target "$rpm_arch") built=RPMS/$rpm_arch sources=$dist toolchain=() triplet
  triplet=$(cross_triplet "$arch")
  # The SRPM's header holds the spec file as rpm expands it: its paths are
  # given as a build root holds them (mock's /builddir), and the sources'
  # relative to the checkout, and its parallel builds as one job; its
  # files are root's, whoever builds it.
  if [[ $rpm_arch == src ]]; then
    what=(-bs --define "_builddir /builddir/build/BUILD" --define "_smp_build_ncpus 1"
      --define "_buildrootdir /builddir/build/BUILDROOT" --define "_srcdefattr (-,root,root)")
    built=SRPMS sources=dist
  fi
  if [[ -n $triplet ]]; then
    what+=(--without check --define "__strip $triplet-strip" --define "__objdump $triplet-objdump")
    toolchain=(CMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake LEAD_ECHO_TARGET="$arch")
  fi
  # rpm takes %{optflags} for a --target from its rpmrc files, after any
  # --define: the flags go in an rpmrc of the build's own. rpm records them
  # in the package's header, so they must name no path (reprotest's first
  # run found the build's folder there, under build_path): the prefix map
  # is left out, and the link strips the debugging information that would
  # hold the build's paths.
  mkdir -p "$top"
  printf 'optflags: %s %s\n' "$rpm_arch" \
    "$(hardened_cxx_flags "$arch" | sed 's/ -ffile-prefix-map=[^ ]*//g')" >"$top/rpmrc"
  local log=$top/rpmbuild.log
  if ! env "${toolchain[@]}" rpmbuild "${what[@]}" --nodeps \
    --macros "$fedora_macro_path" --rcfile "/usr/lib/rpm/rpmrc:$top/rpmrc" \
    --define "_topdir $top" --define "_sourcedir $sources" \
    --define "build_ldflags $(debian_build_flags "$arch" LDFLAGS) -s" \
    --define '_docdir_fmt %%{NAME}' \
    --define '__brp_compress bash %{_rpmconfigdir}/brp-compress %{?_prefix}' \
    --define "_buildhost lead-echo.build" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" "$packaging/lead-echo.spec" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    fail "$rpm_arch RPM: rpmbuild failed; its log is $log"
  fi
  cp "$top/$built/lead-echo-$version-1.$rpm_arch.rpm" "$dist/"
}

# The tarball's build of one architecture, laid out to unpack into a
# prefix; a program on musl carries musl's copyright and licence, as
# Debian's musl package states them, beside the project's.
make_linux_tarball() {
  local arch=$1
  local name
  name=$(tarball_folder "$arch")
  local prefix=$build/$arch/$name
  gzip -9n "$prefix/share/man/man1/lead-echo.1"
  mkdir -p "$prefix/share/doc/lead-echo"
  cp README.md LICENSE CHANGELOG.md "$prefix/share/doc/lead-echo/"
  if [[ $(architecture_column musl "$arch") != - ]]; then
    cp /usr/share/doc/musl/copyright "$prefix/share/doc/lead-echo/musl-copyright"
  fi
  folder_tar_gz "$build/$arch" "$name" "$dist/$name.tar.gz"
}

# The copyright file of the Debian package that holds FILE, with CR LF
# line ends.
notice_of_package_holding() {
  local package
  package=$(dpkg-query -S "$1" | cut -d: -f1)
  sed 's/$/\r/' "/usr/share/doc/$package/copyright"
}

# The Release build of one Windows target (a row of cmake/windows.tsv), as
# a zip of one folder, its text files with Windows' CR LF line ends.
make_windows_zip() {
  local processor=$1
  local name=lead-echo-$version-windows-$processor
  local tree=$build/tree-windows-$processor
  cmake -S . -B "$tree" --toolchain cmake/mingw-w64.cmake -DLEAD_ECHO_TARGET="$processor" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  local folder=$build/zip-$processor/$name
  mkdir -p "$folder"
  DESTDIR="$build/windows-$processor" cmake --install "$tree" --prefix / --strip >/dev/null
  cp "$build/windows-$processor/bin/lead-echo.exe" "$folder/"
  # README's links to files the zip holds point at them; the others are
  # left as text.
  sed -E -e 's|\]\(man/lead-echo\.1\.in\)|](lead-echo.txt)|g' -e 's|\]\(LICENSE\)|](LICENSE.txt)|g' \
    -e 's/\[([^]]*)\]\((docs\/|CHANGELOG\.md)[^)]*\)/\1/g' -e 's/$/\r/' README.md >"$folder/README.md"
  sed 's/$/\r/' LICENSE >"$folder/LICENSE.txt"
  # The program carries what MinGW-w64's toolchain links in statically: its
  # runtime, whose ZPL-2.1 asks binary copies for its notice, and libgcc.
  # Their notices are the copyright files of the Debian packages that hold
  # them (winpthreads is not linked).
  local triplet
  triplet=$(windows_column triplet "$processor")
  notice_of_package_holding "/usr/$triplet/lib/libmingw32.a" >"$folder/mingw-w64-copyright.txt"
  notice_of_package_holding "$("$triplet-g++-posix" -print-libgcc-file-name)" \
    >"$folder/libgcc-copyright.txt"
  groff -man -Tascii -P-cbou "$tree/lead-echo.1" | sed 's/$/\r/' >"$folder/lead-echo.txt"
  normalize "$build/zip-$processor"
  (cd "$build/zip-$processor" && find "$name" -type f | sort |
    zip -X -D -9 -q "$dist/$name.zip" -@)
}

echo "== release $version ($(git rev-parse --short HEAD))"
# The source tarball first, as the packages are built from it: git archive
# of HEAD with the spec file at its top, as `rpmbuild -ta` takes a
# tarball's one spec file (the template is lead-echo.spec.in); its members
# 0644 and 0755, not git archive's default group-writable ones.
git -c tar.umask=0022 archive --format=tar --prefix="lead-echo-$version/" \
  --add-file="$packaging/lead-echo.spec" HEAD | gzip -9n >"$dist/lead-echo-$version.tar.gz"
# The SRPM holds both as files, with their modes.
chmod 0644 "$packaging/lead-echo.spec" "$dist/lead-echo-$version.tar.gz"
make_debian_packages
make_rpm "$(architecture_column debian native)" src
for arch in $(architecture_column debian rpm); do
  make_rpm "$arch" "$(architecture_column rpm "$arch")"
done
for arch in $(architecture_column debian tarball); do
  build_linux "$arch"
  make_linux_tarball "$arch"
done
for processor in $(windows_column processor); do
  make_windows_zip "$processor"
done

# The .buildinfo and .changes files record the build itself (its time,
# its environment), and list the Debian files' sums themselves.
(cd "$dist" && find . -name 'lead-echo*' ! -name '*.buildinfo' ! -name '*.changes' -printf '%P\0' |
  sort -z | xargs -0 sha256sum -- >SHA256SUMS)
(cd "$dist" && ls -l --time-style=+ -- *)
