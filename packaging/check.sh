#!/usr/bin/env bash
# Makes a release and checks it as its users meet it (docs/release.md):
# the same bytes in each of reprotest's builds; lintian and rpmlint; the
# source package and tarball rebuilt as distributions build them;
# hardening-check; and every program run on the example, from its
# package, tarball, zip or RPM. It builds in scratch folders, leaves the
# release in dist/, its logs and reprotest's reports in build-release/, and
# runs the zips' programs in the Wine prefixes of build-wine/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source packaging/prerequisites.sh

require_committed_checkout

scratch=$(mktemp -d)
# The package that apt installs below is purged again, whatever stops the check.
trap 'rm -rf "$scratch"; [[ -z ${apt_installed:-} ]] || apt-get purge -y -qq lead-echo >/dev/null' EXIT

step "reprotest: the release made three times"
echo "reprotest $(dpkg-query -W -f '${Version}' reprotest)"
# The release is made by reprotest's null back end, from a clone of HEAD:
# first as its control build, then again under every variation one machine
# can make, and every artifact in dist/ is compared with the control's but
# the .buildinfo and .changes files, which record each build's own time
# and environment. The control's artifacts become dist/.
# What each variation changes, against the control build: environment (an
# extra variable), build_path (the tree's folder), home (HOME), kernel
# (setarch --uname-2.6), aslr (turned off), locales (LANG, LC_ALL,
# LANGUAGE), exec_path (a folder added to PATH), time (faketime, months
# ahead), timezone (TZ), umask (0002, not 0022), num_cpus (taskset; the
# control build has half the machine's), domain_host (in a UTS namespace),
# fileordering (disorderfs: the order of directory entries), user_group
# (the build run as nobody:nogroup). None is left out.
# Two cannot go in one build here: with user_group, disorderfs runs as the
# build's user, and this machine's /dev/fuse (mode 0600) is root's alone.
# So the first varied build takes every variation but user_group, and the
# second every one but fileordering.
variations=-all,+environment,+build_path,+home,+kernel,+aslr,+locales,+exec_path,+time
variations+=,+timezone,+umask,+num_cpus,+fileordering,+domain_host,domain_host.use_sudo=1
as_nobody=-fileordering,+user_group,user_group.available+=nobody:nogroup
# reprotest gives sudo "-h localhost", which Debian 12's sudo refuses but
# with -l; this sudo, first on reprotest's PATH, leaves it out.
mkdir "$scratch/bin"
# shellcheck disable=SC2016  # the script's own words
printf '#!/bin/sh\n[ "$1 $2" = "-h localhost" ] && shift 2\nexec /usr/bin/sudo "$@"\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/sudo"
source_tree=$scratch/source
git clone -q "$root" "$source_tree"
chmod a+rx "$scratch"  # the build as nobody reads the tree reprotest copies from it
# The artifacts of each build, diffoscope's report of any difference, and
# reprotest's log beside them.
reports=$root/build-release/reprotest
rm -rf "$reports" "$reports.log"
mkdir -p "$root/build-release"
if ! PATH=$scratch/bin:$PATH reprotest --min-cpus="$(($(nproc) / 2))" --vary="$variations" \
  --extra-build="$as_nobody" --store-dir="$reports" \
  --diffoscope-arg=--exclude='*.buildinfo' --diffoscope-arg=--exclude='*.changes' \
  -c 'bash packaging/release.sh >/dev/null' "$source_tree" 'dist/*' >"$reports.log" 2>&1; then
  grep -vE '^\s' "$reports.log" | tail -n 40 >&2
  fail "reprotest: the releases differ, or a build failed; diffoscope's report is in $reports"
fi
grep -E '^(Reproduction|No differences)' "$reports.log"
rm -rf dist
cp -r "$reports/control/source-root/dist" dist
(cd dist && ls -l --time-style=+ -- *)
# The Debian version, <version>-<revision>, as the source package has it.
debian_version=$(sed -n 's/^Version: //p' dist/lead-echo_*.dsc)
version=${debian_version%-*}

step lintian
lintian --version
# No override. What -I and --pedantic leave is information and pedantry:
# hardening-no-fortify-functions (as hardening-check says, below),
# debian-watch-file-is-missing (no public home to watch yet), and the
# experimental upstream-metadata-file-is-missing. The one warning allowed,
# by name, is initial-upload-closes-no-bugs: the ITP bug that the
# changelog's entry would close waits for the project's public home.
lintian_log=$scratch/lintian.log
lintian --fail-on error -I -E --pedantic dist/*.changes >"$lintian_log" 2>&1 ||
  { cat "$lintian_log" >&2 && fail "lintian: errors above"; }
grep -v '^running with root privileges' "$lintian_log" || true
! grep '^W: ' "$lintian_log" | grep -Evq ' initial-upload-closes-no-bugs( |$)' || fail "lintian: warnings above"

# Runs a program (the command given) on the example in a scratch folder:
# its echo must be examples/expected-stdout after `to_text` (Windows' text
# mode writes CR LF), and its record examples/expected-1021.txt.
runs_on_example() {
  local label=$1 to_text=$2
  shift 2
  local folder
  folder=$(mktemp -d "$scratch/run-XXXXXX")
  cp examples/102.txt "$folder/"
  (cd "$folder" && "$@" >stdout)
  if ! cmp -s "$folder/stdout" <($to_text <examples/expected-stdout) ||
    ! cmp -s "$folder/1021.txt" examples/expected-1021.txt; then
    od -c "$folder/stdout" | head -n 20 >&2
    fail "$label: wrong output on the example"
  fi
  echo "$label: runs on the example"
}
as_is() { cat; }
# Runs the program given as the one file, beside the example, of a root of
# its own: the folder it runs in.
in_empty_root() {
  cp "$1" ./lead-echo
  local user=()
  [[ $(id -u) -eq 0 ]] || user=(--map-root-user)
  unshare "${user[@]}" --root=. --wd=/ /lead-echo
}
with_crlf() { sed 's/$/\r/'; }

# The command that runs a Debian architecture's programs, nothing where
# the build machine runs them itself: qemu-user, on the C library of the
# row's c_library, Debian's multiarch package or the cross compiler's,
# with the tests' command line for it (cmake/linux-cross.cmake prints it).
emulator() {
  local qemu
  qemu=$(architecture_column qemu "$1")
  [[ $qemu == - ]] && return
  if [[ $(architecture_column c_library "$1") == toolchain ]]; then
    cmake -DLEAD_ECHO_TARGET="$1" -P cmake/linux-cross.cmake
  else
    echo "$qemu"
  fi
}

# Prints a Debian package's Depends, which must be the C library alone, at
# the highest GLIBC_ version that its program's symbols name.
depends_as_symbols_need() {
  local deb=$1 arch=$2 program=$3
  local depends glibc
  depends=$(dpkg-deb --field "$deb" Depends)
  glibc=$("$(architecture_column triplet "$arch")-objdump" -T "$program" |
    sed -n 's/.*(GLIBC_\([0-9.]*\)).*/\1/p' | sort -uV | tail -n 1)
  [[ $depends == "libc6 (>= $glibc)" ]] ||
    fail "$deb: Depends: $depends, not libc6 (>= $glibc) as its program's symbols need"
  echo "$depends"
}

step packages
for arch in $(architecture_column debian deb); do
  package=$scratch/deb-$arch
  deb=dist/lead-echo_${debian_version}_$arch.deb
  dpkg-deb -x "$deb" "$package"
  # The program uses no C++ library at run time: the C library is all the
  # package may depend on, at the highest GLIBC_ version that the program's
  # symbols name. Its one program serves any architecture that calls it.
  depends=$(depends_as_symbols_need "$deb" "$arch" "$package/usr/bin/lead-echo")
  multi_arch=$(dpkg-deb --field "$deb" Multi-Arch)
  [[ $multi_arch == foreign ]] || fail "$arch package: Multi-Arch: $multi_arch, not foreign"
  [[ -f dist/lead-echo-dbgsym_${debian_version}_$arch.deb ]] || fail "$arch package: no -dbgsym"
  echo "$arch package: Depends: $depends, as its symbols need; Multi-Arch: $multi_arch; and its -dbgsym package"
  # Fortify and control-flow protection depend on which calls the program
  # makes and on how the C library was built: reported, not required. The
  # calls glibc could check (read, memmove) write into buffers whose size
  # is known only at run time, so none is fortified; the program's own
  # objects carry the x86 IBT and SHSTK marks, which the link drops, as
  # Debian 12's crti.o has none. Stack clash probes go only into frames
  # larger than a page, which no function has; off x86, the machine's
  # objdump cannot disassemble the program, and hardening-check cannot tell.
  hardening-check --nofortify --nocfprotection "$package/usr/bin/lead-echo"
  # shellcheck disable=SC2046  # the emulator's command line, or nothing
  runs_on_example "$arch package" as_is $(emulator "$arch") "$package/usr/bin/lead-echo"
done
# As a user installs it: the build machine's package installed by apt,
# run from /usr/bin, and purged, leaving nothing behind; as root, and only
# where no lead-echo is installed already.
native_deb=dist/lead-echo_${debian_version}_$(architecture_column debian native).deb
# docs/release.md names the least glibc once: the version that the packages
# depend on.
documented=$(grep -Eo 'glibc [0-9.]+ or later' docs/release.md | sort -u)
needed=$(dpkg-deb --field "$native_deb" Depends | sed 's/^libc6 (>= \(.*\))$/\1/')
[[ $documented == "glibc $needed or later" ]] ||
  fail "docs/release.md says ${documented:-nothing} of glibc; the packages depend on glibc $needed"
if [[ $(id -u) -ne 0 ]]; then
  echo "apt install $native_deb: left out, as the check does not run as root"
else
  # Two checks on one machine take turns at its package manager.
  exec {apt_lock}>/run/lock/lead-echo-check-apt.lock
  flock "$apt_lock"
  if dpkg-query -W lead-echo >/dev/null 2>&1; then
    echo "apt install $native_deb: left out, as lead-echo is installed"
  else
    apt_installed=yes
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$native_deb" >/dev/null
    runs_on_example "apt install $native_deb" as_is lead-echo
    apt-get purge -y -qq lead-echo >/dev/null
    apt_installed=
    if dpkg-query -W lead-echo >/dev/null 2>&1 || [[ -e /usr/bin/lead-echo ]]; then
      fail "apt purge lead-echo: the package or its program is left"
    fi
  fi
  exec {apt_lock}>&-
fi

step tarballs
# Each tarball is unpacked as README's Install says, into a prefix whose
# folders are there already with a mode and an owner of their own, as
# Debian's /usr/local is 2775 root:staff where
# /etc/staff-group-for-usr-local asks for it (as root, an owner and group of
# no account), which unpacking must leave as they were.
prefix_folders=(. bin share share/doc share/man share/man/man1)
folder_modes() {
  (cd "$1" && stat -c '%a %u:%g %n' "${prefix_folders[@]}")
}
for arch in $(architecture_column debian tarball); do
  prefix=$scratch/prefix-$arch
  mkdir "$prefix"
  (cd "$prefix" && mkdir -p "${prefix_folders[@]}" && chmod 2775 "${prefix_folders[@]}")
  if [[ $(id -u) -eq 0 ]]; then
    (cd "$prefix" && chown 4242:4243 "${prefix_folders[@]}")
  fi
  folders_before=$(folder_modes "$prefix")
  # One folder, named as the tarball, holds every member, none of them a
  # folder; README's Install unpacks it into the prefix.
  name=lead-echo-$version-linux-$arch
  outside=$(tar -tzf "dist/$name.tar.gz" | grep -Ev "^$name/[^/].*[^/]\$" || true)
  [[ -z $outside ]] || fail "$arch tarball: members outside $name/, or folders: $outside"
  tar -xzf "dist/$name.tar.gz" --strip-components=1 -C "$prefix"
  folders_after=$(folder_modes "$prefix")
  diff <(echo "$folders_before") <(echo "$folders_after") >&2 ||
    fail "$arch tarball: unpacking changed the prefix's folders (above: before, after)"
  echo "$arch tarball: the prefix's folders keep their modes and owners: $(paste -sd, <<<"$folders_after")"
  # The man page formats without a warning from groff or mandoc, and its
  # header gives project()'s version.
  man_page=$(zcat "$prefix/share/man/man1/lead-echo.1.gz")
  man_warnings=$(groff -man -Tutf8 -ww -z <<<"$man_page" 2>&1; mandoc -Tlint -W all <<<"$man_page" 2>&1)
  [[ -z $man_warnings ]] || fail "$man_warnings"
  grep -q "^\.TH LEAD-ECHO 1 [0-9-]* \"lead-echo $version\" " <<<"$man_page" ||
    fail "$arch tarball: the man page's header does not give version $version"
  # Reported, not required: hardening-check takes a program for a PIE
  # only when it has an interpreter, which the static PIEs on musl have
  # not, and looks for the stack protector among the dynamic symbols, of
  # which they have none.
  hardening-check "$prefix/bin/lead-echo" || true
  if [[ $(architecture_column musl "$arch") == - ]]; then
    # shellcheck disable=SC2046
    runs_on_example "$arch tarball" as_is $(emulator "$arch") "$prefix/bin/lead-echo"
    continue
  fi
  # A program on musl: static, with musl's notice beside it, and run with
  # no C library at all: under qemu-user with no sysroot, or natively, and
  # the build machine's own in a root that holds nothing but it.
  ! readelf --program-headers --dynamic --wide "$prefix/bin/lead-echo" | grep -Eq 'INTERP|NEEDED' ||
    fail "$arch tarball: the program on musl has an interpreter or needs a library"
  grep -q '^Upstream-Name: musl$' "$prefix/share/doc/lead-echo/musl-copyright" ||
    fail "$arch tarball: no musl copyright notice"
  qemu=$(architecture_column qemu "$arch")
  # shellcheck disable=SC2046
  runs_on_example "$arch tarball, static on musl" as_is $([[ $qemu == - ]] || echo "$qemu") \
    "$prefix/bin/lead-echo"
  if [[ -n $(architecture_column debian "$arch" native) ]]; then
    runs_on_example "$arch tarball, in an empty root" as_is in_empty_root "$prefix/bin/lead-echo"
  fi
done

step "the source package in a clean chroot: sbuild, sbuild --host, autopkgtest"
# The source package built as Debian's build daemons build it, by sbuild in
# a chroot that holds build-essential alone, made by mmdebstrap from the
# archive and suite of the build machine's apt, and into which sbuild
# installs the Build-Depends: natively, with the tests, and cross-built for
# arm64, with its tests where the build machine runs arm64 programs and
# without them where it does not (the build says which). Then autopkgtest
# tests the release's own package, installed in the same chroot. Each log
# is build-release/<tool>-<arch>.log.
# sbuild's and autopkgtest's unshare back ends map the user's IDs to a
# range of its own, which root is given where /etc/subuid and /etc/subgid
# name none.
for ids in /etc/subuid /etc/subgid; do
  grep -q "^$(id -un):" "$ids" 2>/dev/null && continue
  [[ $(id -u) -eq 0 ]] || fail "$ids names no range of IDs for $(id -un), which sbuild's unshare needs"
  echo "root:1000000:65536" >>"$ids"
done
suite=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release)
native=$(architecture_column debian native)
cross=arm64
mapfile -t apt_sources < <(grep -lE '^(deb |Types:)' /etc/apt/sources.list \
  /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null)
chroot_tarball=$scratch/$suite.tar
mmdebstrap --variant=buildd --architectures="$native,$cross" "$suite" "$chroot_tarball" \
  "${apt_sources[@]}" >"$root/build-release/mmdebstrap.log" 2>&1 ||
  { tail -n 30 "$root/build-release/mmdebstrap.log" >&2 && fail "mmdebstrap failed"; }
echo "mmdebstrap: $suite chroot from ${apt_sources[*]}, $(du -h "$chroot_tarball" | cut -f1)"
# Without DEB_BUILD_OPTIONS, sbuild gives the build a job for each CPU of
# the machine, not for each that the check may use: on 2 of many, the tests
# then starve one another past their deadlines. Set, it also keeps a cross
# build's tests, which sbuild otherwise turns off.
sbuild_in_chroot() {
  local folder=$1
  shift
  mkdir "$folder"
  DEB_BUILD_OPTIONS="parallel=$(nproc)" sbuild --chroot-mode=unshare --chroot="$chroot_tarball" \
    --dist="$suite" --build-dir="$folder" --nolog --no-run-lintian --no-run-piuparts --no-run-autopkgtest "$@" \
    "dist/lead-echo_$debian_version.dsc"
}
# Each log must show the tests run and passed, and each compile with the
# distribution's flags alone, no -O3 after them.
rebuilt() {
  local label=$1 log=$2
  shift 2
  "$@" >"$log" 2>&1 || { tail -n 60 "$log" >&2 && fail "$label failed; its log is $log"; }
  local compile_lines tests_passed
  compile_lines=$(grep -E '(c\+\+|g\+\+) .* -c \S*/(src|tests)/\S*\.cpp$' "$log" || true)
  tests_passed=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9]' "$log" || true)
  [[ -n $compile_lines && $compile_lines != *-O3* && -n $tests_passed ]] ||
    fail "$label: the log shows no compile of src/ or tests/ without -O3, or no passing tests"
  echo "$label: $(grep -c . <<<"$compile_lines") compiles of src/ and tests/ with the distribution's flags; $tests_passed"
  echo "  src/main.cpp: $(grep -m 1 '/src/main\.cpp$' <<<"$compile_lines")"
}
sbuild_log=$root/build-release/sbuild-$native.log
rebuilt "sbuild, $native" "$sbuild_log" sbuild_in_chroot "$scratch/sbuild-$native"
echo "  $(grep -E '^(Status|Build-Time|Install-Time|Build-Space):' "$sbuild_log" | paste -sd ' ')"
# Built clean from the .dsc alone, the package is the release's, byte for
# byte.
cmp "$scratch/sbuild-$native/lead-echo_${debian_version}_$native.deb" "$native_deb" ||
  fail "sbuild, $native: its package differs from the release's"
echo "sbuild, $native: the release's package, byte for byte"
cross_log=$root/build-release/sbuild-$cross.log
if ! sbuild_in_chroot "$scratch/sbuild-$cross" --host="$cross" --profiles=cross >"$cross_log" 2>&1; then
  tail -n 60 "$cross_log" >&2
  fail "sbuild --host=$cross failed; its log is $cross_log"
fi
cross_tests=$(grep -E -m 1 '^[0-9]+% tests passed, 0 tests failed|does not run [a-z0-9_]+ programs: no tests' "$cross_log") ||
  fail "sbuild --host=$cross: the log shows neither passing tests nor why there are none"
cross_deb=$scratch/sbuild-$cross/lead-echo_${debian_version}_$cross.deb
dpkg-deb -x "$cross_deb" "$scratch/sbuild-$cross/root"
echo "sbuild --host=$cross: $cross_tests; Depends:" \
  "$(depends_as_symbols_need "$cross_deb" "$cross" "$scratch/sbuild-$cross/root/usr/bin/lead-echo")"
echo "  $(grep -E '^(Status|Build-Time|Install-Time):' "$cross_log" | paste -sd ' ')"
# debian/tests/control's tests of the release's package, in a testbed of
# the chroot, whose apt first reads the archive's lists.
autopkgtest_log=$root/build-release/autopkgtest-$native.log
if ! autopkgtest --setup-commands='apt-get update -qq' "$native_deb" \
  "dist/lead-echo_$debian_version.dsc" -- unshare --release "$suite" --arch "$native" \
  --tarball "$chroot_tarball" >"$autopkgtest_log" 2>&1; then
  tail -n 40 "$autopkgtest_log" >&2
  fail "autopkgtest failed; its log is $autopkgtest_log"
fi
sed -n '/@@@@ summary/,$p' "$autopkgtest_log"

step "rebuilt from source: rpmbuild -ta"
# The source tarball's members are 0644 and 0755 (0777 for a link), none
# group-writable.
source_tarball=dist/lead-echo-$version.tar.gz
loose=$(tar -tvzf "$source_tarball" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/')
[[ -z $loose ]] || fail "$source_tarball: members not 0644 or 0755: $loose"
echo "$source_tarball: every member 0644 or 0755"
# The source tarball is rebuilt as Fedora builds it, by `rpmbuild -ta` with
# rpm's own settings but Fedora's macros, in a scratch _topdir, and
# --nodeps, as Debian's rpm database holds none of the build requirements.
rebuilt "rpmbuild -ta" "$root/build-release/rpmbuild-ta.log" rpmbuild -ta --nodeps \
  --macros "$fedora_macro_path" --define "_topdir $scratch/rpmbuild-ta" "$source_tarball"
find "$scratch/rpmbuild-ta/RPMS" "$scratch/rpmbuild-ta/SRPMS" -name '*.rpm' -printf '  %P\n'

step "rpmlint and RPMs"
rpmlint --version | head -n 1
# rpmlint under Fedora's settings (packaging/rpmlint.toml) on the spec file the
# source tarball carries, the SRPM and each RPM: no error and no warning.
tar -xzf "$source_tarball" -C "$scratch" "lead-echo-$version/lead-echo.spec"
# Built without its tests, the package asks for none of their packages.
without_check=$(rpmspec -q --buildrequires --without check "$scratch/lead-echo-$version/lead-echo.spec")
! grep -Eq '^(gtest-devel|glibc-langpack-de)' <<<"$without_check" ||
  fail "rpmbuild --without check: still requires the tests' packages: $without_check"
echo "rpmbuild --without check requires: $(paste -sd, <<<"$without_check")"
lint_log=$scratch/rpmlint.log
rpmlint --config packaging/rpmlint.toml "$scratch/lead-echo-$version/lead-echo.spec" \
  dist/*.rpm >"$lint_log" 2>&1 || true
cat "$lint_log"
grep -Eq ' 0 errors, 0 warnings' "$lint_log" || fail "rpmlint: findings above"

# The build ID in rpm's link to the program is written <xx>/<rest>.
expected_files="/usr/bin/lead-echo
/usr/lib/.build-id
/usr/lib/.build-id/<xx>
/usr/lib/.build-id/<xx>/<rest>
/usr/share/doc/lead-echo
/usr/share/doc/lead-echo/CHANGELOG.md
/usr/share/doc/lead-echo/README.md
/usr/share/licenses/lead-echo
/usr/share/licenses/lead-echo/LICENSE
/usr/share/man/man1/lead-echo.1.gz"
for arch in $(architecture_column debian rpm); do
  rpm_arch=$(architecture_column rpm "$arch")
  rpm_file=dist/lead-echo-$version-1.$rpm_arch.rpm
  rpm -qpi "$rpm_file" | grep -E '^(Name|Version|Release|Architecture|License|Summary) *:'
  files=$(rpm -qpl "$rpm_file" | sed -E 's|^(/usr/lib/\.build-id)/[0-9a-f]{2}(/[0-9a-f]+)?$|\1/<xx>\2|
    s|^(/usr/lib/\.build-id/<xx>)/[0-9a-f]+$|\1/<rest>|')
  [[ $files == "$expected_files" ]] ||
    fail "$rpm_arch RPM: files other than the program, its man page and its docs: $files"
  # rpm's dependency generator: the C library (libc.so.6, and on some
  # architectures its loader, ld-linux-<arch>.so or ld64.so), at the symbol versions
  # the program needs, and nothing else but rpm's own features.
  requires=$(rpm -qpR "$rpm_file")
  awk '{ print "  Requires: " $0 }' <<<"$requires"
  glibc='(libc\.so\.6|ld-linux-[a-z0-9_-]+\.so\.[0-9]+|ld64\.so\.[0-9]+)\((GLIBC_[0-9.]+)?\)(\(64bit\))?'
  if echo "$requires" | grep -Evq "^($glibc|rtld\\(GNU_HASH\\)|rpmlib\\(.*)\$" ||
    ! echo "$requires" | grep -Eq '^libc\.so\.6\(GLIBC_2\.[0-9]+\)'; then
    fail "$rpm_arch RPM: requires more than the C library"
  fi

  # Installed into a scratch root with rpm's own database there, run, and
  # removed again, leaving nothing behind.
  rpm_root=$scratch/rpm-root-$rpm_arch
  mkdir -p "$rpm_root"
  rpm --root "$rpm_root" --dbpath /rpmdb --initdb
  rpm --root "$rpm_root" --dbpath /rpmdb -i --nodeps --ignorearch "$rpm_file"
  # The distribution build, as the package's: fortify and control-flow
  # protection reported, not required, for the reasons given there.
  hardening-check --nofortify --nocfprotection "$rpm_root/usr/bin/lead-echo"
  # shellcheck disable=SC2046
  runs_on_example "$rpm_arch RPM" as_is $(emulator "$arch") "$rpm_root/usr/bin/lead-echo"
  rpm --root "$rpm_root" --dbpath /rpmdb -e lead-echo
  left=$(find "$rpm_root" -path "$rpm_root/rpmdb" -prune -o ! -type d -print)
  [[ -z $left ]] || fail "$rpm_arch RPM: files left after rpm -e: $left"
  echo "$rpm_arch RPM: installed, run and removed in a scratch root"
done

step "Windows zips"
# Each in the Wine prefix of its processor, of the WINEARCH its row names
# (win32: 32-bit Wine alone), which the tests share (cmake/architectures.sh).
for processor in $(windows_column processor); do
  name=lead-echo-$version-windows-$processor
  unzip -q "dist/$name.zip" -d "$scratch/zip-$processor"
  # Each of README's links within the zip leads to a file it holds.
  for link in $(grep -Eo '\]\([^)#:]+' "$scratch/zip-$processor/$name/README.md" | cut -c3-); do
    [[ -f $scratch/zip-$processor/$name/$link ]] ||
      fail "windows-$processor zip: README links to $link, which the zip does not hold"
  done
  for text in README.md LICENSE.txt lead-echo.txt mingw-w64-copyright.txt libgcc-copyright.txt; do
    ! grep -qv $'\r$' "$scratch/zip-$processor/$name/$text" ||
      fail "windows-$processor zip: $text has a line that does not end in CR LF"
  done
  # The notices of the runtime and libgcc, which the program carries.
  grep -q $'^Upstream-Name: mingw-w64\r$' "$scratch/zip-$processor/$name/mingw-w64-copyright.txt" ||
    fail "windows-$processor zip: no MinGW-w64 runtime notice"
  grep -q '^GCC RUNTIME LIBRARY EXCEPTION' "$scratch/zip-$processor/$name/libgcc-copyright.txt" ||
    fail "windows-$processor zip: no libgcc notice"
  use_wine_prefix "$processor"
  # shellcheck disable=SC2046  # the emulator's command line
  runs_on_example "windows-$processor zip" with_crlf \
    $(cmake -DLEAD_ECHO_TARGET="$processor" -P cmake/mingw-w64.cmake) "$scratch/zip-$processor/$name/lead-echo.exe"
  stop_wine_server
done

step ""
echo "== release $version: the same bytes in reprotest's three builds, under every variation"
(cd dist && ls -l --time-style=+ -- lead-echo*)
