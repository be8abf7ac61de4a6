#!/usr/bin/env bash
# Builds every release artifact into dist/, each with its SHA-256 sum in
# dist/SHA256SUMS:
#   lead-echo_<version>_<arch>.deb            Debian packages
#   lead-echo-<version>-1.<arch>.rpm          RPMs
#   lead-echo-<version>-linux-<arch>.tar.gz   programs to unpack into a prefix
#   lead-echo-<version>-windows-<processor>.zip  for each row of cmake/windows.tsv
#   lead-echo-<version>.tar.gz                the source, from git archive, with the
#                                             spec file of the RPMs at its top, its
#                                             only one
# The Linux ones for each architecture whose row in cmake/architectures.tsv
# ships them, named as its debian or rpm column says. The version and the
# package's summary are CMakeLists.txt's project(); its description is
# packaging/description.txt. Two runs on the same commit give the same
# bytes, whatever the checkout's path: times come from the last commit,
# build paths are mapped out of the binaries, and archive members are
# sorted, with fixed owners, modes (0644 and 0755) and times.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source packaging/prerequisites.sh
source packaging/project.sh

version=$(project_version)
if ! grep -q "^## $version - " CHANGELOG.md; then
  echo "CHANGELOG.md has no entry for $version, the version in CMakeLists.txt" >&2
  exit 1
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# The packages' maintainer, in Debian's changelog and control files.
maintainer="lead-echo authors <lead-echo@example.org>"

build=$root/build-release
dist=$root/dist
rm -rf "$build" "$dist"
mkdir -p "$build" "$dist"
jobs=$(nproc)

# The compiler and linker flags Debian builds its packages with, all of
# dpkg-buildflags' hardening included, and stack clash and control-flow
# protection on top. dpkg-buildflags maps the checkout's path to "." in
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

# The GNU triplet of the cross compiler for a Debian architecture, whose
# toolchain file is cmake/<triplet>.cmake; nothing for the native one.
cross_triplet() {
  architecture_column triplet "$1" cross
}

# Builds the program for a Debian architecture, linked as `runtime` says
# (shared: the distribution build, for the package, under /usr; static: the
# default Release build, for the tarball, at the top), and installs it
# into the staging folder $build/<arch>-<runtime>.
build_linux() {
  local arch=$1 runtime=$2
  local toolchain=() triplet
  triplet=$(cross_triplet "$arch")
  [[ -n $triplet ]] && toolchain=(--toolchain "cmake/$triplet.cmake")
  local shared=OFF prefix=/
  [[ $runtime == shared ]] && shared=ON prefix=/usr
  local tree=$build/tree-$arch-$runtime
  cmake -S . -B "$tree" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DLEAD_ECHO_SHARED_RUNTIME=$shared -DCMAKE_CXX_FLAGS="$(hardened_cxx_flags "$arch")" \
    -DCMAKE_EXE_LINKER_FLAGS="$(debian_build_flags "$arch" LDFLAGS)" >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  local staging=$build/$arch-$runtime
  DESTDIR="$staging" cmake --install "$tree" --prefix "$prefix" >/dev/null
  # As Debian strips programs: the symbols, the debugging information and
  # the compiler's version notes go.
  "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$tree/CMakeCache.txt")" \
    --remove-section=.comment --remove-section=.note "$staging${prefix%/}/bin/lead-echo"
}

# Sets every file's time to the last commit's, and its mode to 0755 or
# 0644 whatever the umask was, so that archives hold the same bytes
# everywhere.
normalize() {
  chmod -R a+rX,u+w,go-w "$1"
  find "$1" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
}

# A tarball to unpack into a prefix holds the files alone, not the
# folders': an entry for a folder would give a prefix's folder that is
# already there (/usr/local, its bin/) the archive's mode and owner.
prefix_tar_gz() {
  local folder=$1 archive=$2
  normalize "$folder"
  (cd "$folder" && find . -type f -printf '%P\0' | sort -z) |
    tar --create --directory="$folder" --no-recursion --null --files-from=- --owner=0 \
      --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu | gzip -9n >"$archive"
}

# CHANGELOG.md's entries ("## <version> - <date>" and a list of items), one
# record a line: "version<TAB><version> <date>", then "item<TAB><text>"
# for each of its items, each item on one line.
changelog_entries() {
  awk '
    /^## / { if (item != "") print "item\t" item; item = ""; print "version\t" $2 " " $4; next }
    /^- / { if (item != "") print "item\t" item; item = substr($0, 3); next }
    /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
    END { if (item != "") print "item\t" item }' CHANGELOG.md | tr -d '`'
}

# CHANGELOG.md in Debian's changelog format. Each entry is timed at the
# start of its day, but the newest, when it is of the last commit's day,
# takes that commit's time, so that a release made on the day of an
# earlier one comes after it.
debian_changelog() {
  local kind text date="" stamp=""
  local commit_day
  commit_day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  while IFS=$'\t' read -r kind text; do
    if [[ $kind == version ]]; then
      [[ -n $date ]] && printf '\n -- %s  %s\n\n' "$maintainer" "$stamp"
      if [[ -z $date && ${text#* } == "$commit_day" ]]; then
        stamp=$(date -R -d "@$SOURCE_DATE_EPOCH")
      else
        stamp=$(date -R -d "${text#* }")
      fi
      date=${text#* }
      printf 'lead-echo (%s) unstable; urgency=medium\n\n' "${text%% *}"
    else
      fold -s -w 74 <<<"$text" | sed 's/ *$//; 1s/^/  * /; 1!s/^/    /'
    fi
  done < <(changelog_entries)
  printf '\n -- %s  %s\n' "$maintainer" "$stamp"
}

# CHANGELOG.md in the format of an RPM spec file's %changelog, each release
# as the package's release 1 of it. A % in the text is doubled, so that rpm
# reads it as itself and not as the start of a macro.
rpm_changelog() {
  local kind text first=yes
  while IFS=$'\t' read -r kind text; do
    if [[ $kind == version ]]; then
      [[ $first == yes ]] || echo  # a blank line between entries
      first=no
      printf '* %s %s - %s-1\n' "$(date -d "${text#* }" '+%a %b %d %Y')" "$maintainer" "${text%% *}"
    else
      fold -s -w 76 <<<"$text" | sed 's/ *$//; s/%/%%/g; 1s/^/- /; 1!s/^/  /'
    fi
  done < <(changelog_entries)
}

# The spec file: packaging/lead-echo.spec.in with its @NAME@ placeholders
# filled in.
rpm_spec() {
  local changelog
  changelog=$(rpm_changelog)
  awk -v version="$version" -v summary="$(project_description)" \
    -v cmake="$(minimum_cmake_version)" -v description="$(cat packaging/description.txt)" \
    -v changelog="$changelog" '
    $0 == "@DESCRIPTION@" { print description; next }
    $0 == "@CHANGELOG@" { print changelog; next }
    { gsub(/@VERSION@/, version); gsub(/@SUMMARY@/, summary); gsub(/@CMAKE_VERSION@/, cmake); print }
  ' packaging/lead-echo.spec.in
}

# The copyright file in Debian's machine-readable format, with the holder
# and the text of LICENSE.
debian_copyright() {
  cat <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: lead-echo

Files: *
Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)
License: Expat
EOF
  sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /'
}

# The distribution build of one architecture as a Debian package.
make_deb() {
  local arch=$1
  # The source tree that dpkg-shlibdeps expects: debian/control, and the
  # package's files in debian/<package>, beside its DEBIAN folder.
  local source=$build/deb-$arch
  local package=$source/debian/lead-echo
  # Debian writes a package's summary in lower case (its Developer's
  # Reference asks for it).
  local summary
  summary=$(project_description)
  summary=${summary,}
  mkdir -p "$source/debian"
  printf 'Source: lead-echo\n\nPackage: lead-echo\nArchitecture: any\n' >"$source/debian/control"
  cp -a "$build/$arch-shared" "$package"
  gzip -9n "$package/usr/share/man/man1/lead-echo.1"
  local doc=$package/usr/share/doc/lead-echo
  mkdir -p "$doc" "$package/DEBIAN"
  debian_copyright >"$doc/copyright"
  debian_changelog | gzip -9n >"$doc/changelog.gz"

  # The C library's dependency comes from its installed package of the
  # target architecture that the row's c_library names. The cross
  # compiler's names it with its architecture (libc6:riscv64), which a
  # package of that architecture leaves out.
  local libraries=()
  if [[ $(architecture_column c_library "$arch") == toolchain ]]; then
    libraries=("-l/usr/$(cross_triplet "$arch")/lib")
  fi
  local depends
  depends=$(cd "$source" && DEB_HOST_ARCH=$arch dpkg-shlibdeps "${libraries[@]}" -O \
    -edebian/lead-echo/usr/bin/lead-echo | sed -n "s/:$arch\b//g; s/^shlibs:Depends=//p")

  (cd "$package" && find usr -type f | sort | xargs md5sum) >"$package/DEBIAN/md5sums"
  cat >"$package/DEBIAN/control" <<EOF
Package: lead-echo
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$package/usr" | cut -f1)
Depends: $depends
Section: utils
Priority: optional
Description: $summary
$(sed 's/^$/./; s/^/ /' packaging/description.txt)
EOF
  normalize "$package"
  dpkg-deb --root-owner-group -Zxz --build "$package" "$dist/lead-echo_${version}_$arch.deb" >/dev/null
}

# The RPM of one architecture (Debian's name, then RPM's), built by Debian's
# rpmbuild from the spec file in the source tarball, with the same flags as the
# Debian package and its program stripped as that one's is (-s: Debian's
# rpm strips debugging information only, and makes no debuginfo package).
# The native build's %check runs the tests; rpmbuild's log, with each
# compiler command line, is build-release/rpm-<arch>/rpmbuild.log.
# Fedora's layout of the docs, and man pages compressed with the shell
# brp-compress needs (/bin/sh is dash here). No path of the build reaches
# the package, and its times and host name are fixed, so that two builds
# give the same bytes.
make_rpm() {
  local arch=$1 rpm_arch=$2
  local top=$build/rpm-$arch
  local cross=() triplet
  triplet=$(cross_triplet "$arch")
  if [[ -n $triplet ]]; then
    cross=(--nocheck --define "lead_echo_toolchain cmake/$triplet.cmake"
      --define "__strip $triplet-strip" --define "__objdump $triplet-objdump")
  fi
  # rpm takes %{optflags} for a --target from its rpmrc files, after any
  # --define: the flags go in an rpmrc of the build's own. rpm records them
  # in the package's header, so they must name no path: the prefix map is
  # left out, and the link strips the debugging information that would
  # hold the build's paths.
  mkdir -p "$top"
  printf 'optflags: %s %s\n' "$rpm_arch" \
    "$(hardened_cxx_flags "$arch" | sed 's/ -ffile-prefix-map=[^ ]*//g')" >"$top/rpmrc"
  local log=$top/rpmbuild.log
  if ! rpmbuild -bb --nodeps --target "$rpm_arch" "${cross[@]}" \
    --rcfile "/usr/lib/rpm/rpmrc:$top/rpmrc" --define "_topdir $top" --define "_sourcedir $dist" \
    --define "build_ldflags $(debian_build_flags "$arch" LDFLAGS) -s" \
    --define '_docdir_fmt %%{NAME}' \
    --define '__brp_compress bash %{_rpmconfigdir}/brp-compress %{?_prefix}' \
    --define "_buildhost lead-echo.build" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" "$build/lead-echo.spec" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "== $rpm_arch RPM: rpmbuild failed; its log is $log" >&2
    exit 1
  fi
  cp "$top/RPMS/$rpm_arch/lead-echo-$version-1.$rpm_arch.rpm" "$dist/"
}

# The default build of one architecture, laid out to unpack into a prefix.
make_linux_tarball() {
  local arch=$1
  local prefix=$build/tarball-$arch
  cp -a "$build/$arch-static" "$prefix"
  gzip -9n "$prefix/share/man/man1/lead-echo.1"
  mkdir -p "$prefix/share/doc/lead-echo"
  cp README.md LICENSE CHANGELOG.md "$prefix/share/doc/lead-echo/"
  prefix_tar_gz "$prefix" "$dist/lead-echo-$version-linux-$arch.tar.gz"
}

# The Release build of one Windows target (a row of cmake/windows.tsv), as
# a zip of one folder.
make_windows_zip() {
  local processor=$1
  local name=lead-echo-$version-windows-$processor
  local tree=$build/tree-windows-$processor
  cmake -S . -B "$tree" --toolchain "cmake/mingw-w64-$processor.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  local folder=$build/zip-$processor/$name
  mkdir -p "$folder"
  DESTDIR="$build/windows-$processor" cmake --install "$tree" --prefix / --strip >/dev/null
  cp "$build/windows-$processor/bin/lead-echo.exe" "$folder/"
  cp README.md "$folder/README.md"
  cp LICENSE "$folder/LICENSE.txt"
  groff -man -Tascii -P-cbou "$tree/lead-echo.1" >"$folder/lead-echo.txt"
  normalize "$build/zip-$processor"
  (cd "$build/zip-$processor" && find "$name" -type f | sort |
    zip -X -D -9 -q "$dist/$name.zip" -@)
}

echo "== release $version ($(git rev-parse --short HEAD))"
for arch in $(architecture_column debian deb); do
  build_linux "$arch" shared
  make_deb "$arch"
done
for arch in $(architecture_column debian tarball); do
  build_linux "$arch" static
  make_linux_tarball "$arch"
done
for processor in $(windows_column processor); do
  make_windows_zip "$processor"
done
# In this order: the spec file first, as git archive puts it at the top of
# the source tarball; then the tarball; then the RPMs, which rpmbuild builds
# from that tarball in dist/ (_sourcedir), so that they are built from the
# very source that ships. The tarball's only spec file is that one (the
# template is lead-echo.spec.in), as `rpmbuild -ta` takes the tarball's
# one spec file; its members are 0644 and 0755, not git archive's default
# group-writable ones.
rpm_spec >"$build/lead-echo.spec"
git -c tar.umask=0022 archive --format=tar --prefix="lead-echo-$version/" \
  --add-file="$build/lead-echo.spec" HEAD | gzip -9n >"$dist/lead-echo-$version.tar.gz"
for arch in $(architecture_column debian rpm); do
  make_rpm "$arch" "$(architecture_column rpm "$arch")"
done

(cd "$dist" && sha256sum -- lead-echo* >SHA256SUMS)
(cd "$dist" && ls -l --time-style=+ -- *)
