#!/usr/bin/env bash
# Makes a release and checks it as its users meet it: the same bytes in
# each of reprotest's builds, under its variations; lintian on each Debian
# package, rpmlint on the spec file and each RPM, `rpmbuild -ta` on the
# source tarball, hardening-check on each program; each tarball unpacked
# into a prefix whose folders must keep their modes and owners; and every
# program run on the example (the foreign ones under qemu-user, natively
# or under Wine) from the unpacked package, tarball or zip, or from an RPM
# installed into a scratch root. Nothing is installed
# into the system but the tools (packaging/prerequisites.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source packaging/prerequisites.sh
source packaging/project.sh

require_committed_checkout

version=$(project_version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step "reprotest: the release made three times"
echo "release $version, reprotest $(dpkg-query -W -f '${Version}' reprotest)"
# The release is made by reprotest's null back end, from a clone of HEAD:
# first as its control build, then again under every variation one machine
# can make, and every artifact in dist/ is compared with the control's. The
# checks below are of the control's artifacts, which become dist/ here.
# Two variations cannot go in one build here: with user_group, disorderfs
# runs as the build's user, and this machine's /dev/fuse is root's alone.
# So the first varied build takes every variation but user_group, and the
# second every variation but fileordering, with the build run as nobody.
# docs/release.md has the list and why.
variations=-all,+environment,+build_path,+home,+kernel,+aslr,+locales,+exec_path,+time
variations+=,+timezone,+umask,+num_cpus,+fileordering,+domain_host,domain_host.use_sudo=1
as_nobody=-fileordering,+user_group,user_group.available+=nobody:nogroup
# reprotest gives sudo "-h localhost", which Debian 12's sudo refuses but
# with -l; this sudo, first on reprotest's PATH, leaves it out.
mkdir "$scratch/bin"
cat >"$scratch/bin/sudo" <<'EOF_SUDO'
#!/bin/sh
if [ "$1" = "-h" ] && [ "$2" = "localhost" ]; then shift 2; fi
exec /usr/bin/sudo "$@"
EOF_SUDO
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
  -c 'bash packaging/release.sh >/dev/null' "$source_tree" 'dist/*' >"$reports.log" 2>&1; then
  grep -vE '^\s' "$reports.log" | tail -n 40 >&2
  echo "== reprotest: the releases differ, or a build failed; diffoscope's report is in $reports" >&2
  exit 1
fi
grep -E '^(Reproduction|No differences)' "$reports.log"
rm -rf dist
cp -r "$reports/control/source-root/dist" dist
(cd dist && ls -l --time-style=+ -- *)

step lintian
lintian --version
lintian --fail-on error,warning --info dist/*.deb 2>&1 | { grep -v '^running with root privileges' || true; }

# Runs a program (the command given) on the example in a scratch folder
# and compares what it echoes and records with what the example must give
# (examples/expected-stdout and examples/expected-1021.txt). Standard output
# is compared after `to_text`, which Windows' text mode makes CR LF of each
# line feed.
runs_on_example() {
  local label=$1 to_text=$2
  shift 2
  local folder
  folder=$(mktemp -d "$scratch/run-XXXXXX")
  cp examples/102.txt "$folder/"
  (cd "$folder" && "$@" >stdout)
  if ! cmp -s "$folder/stdout" <($to_text <examples/expected-stdout) ||
    ! cmp -s "$folder/1021.txt" examples/expected-1021.txt; then
    echo "== $label: wrong output on the example" >&2
    od -c "$folder/stdout" | head -n 20 >&2
    exit 1
  fi
  echo "$label: runs on the example"
}
as_is() { cat; }
with_crlf() { sed 's/$/\r/'; }

# The foreign programs run under qemu-user on the C library that their
# row's c_library names: Debian's multiarch package of the prerequisites,
# as on a Debian machine of that kind, or the cross compiler's, with the
# command line the tests' emulator has for it (cmake/linux-cross.cmake
# prints it). The emulator's command for a Debian architecture, nothing
# where the build machine runs its programs itself:
emulator() {
  local qemu
  qemu=$(architecture_column qemu "$1")
  [[ $qemu == - ]] && return
  if [[ $(architecture_column c_library "$1") == toolchain ]]; then
    cmake -P "cmake/$(architecture_column triplet "$1").cmake"
  else
    echo "$qemu"
  fi
}

step packages
for arch in $(architecture_column debian deb); do
  package=$scratch/deb-$arch
  deb=dist/lead-echo_${version}_$arch.deb
  # The program uses no C++ library at run time: the C library is all the
  # package may depend on.
  depends=$(dpkg-deb --field "$deb" Depends)
  if [[ $depends != "libc6 (>= "*")" || $depends == *,* ]]; then
    echo "== $arch package depends on more than the C library: $depends" >&2
    exit 1
  fi
  echo "$arch package: Depends: $depends"
  dpkg-deb -x "$deb" "$package"
  # Fortify and control-flow protection depend on which calls the program
  # makes and on how the C library was built: reported, not required.
  hardening-check --nofortify --nocfprotection "$package/usr/bin/lead-echo"
  # shellcheck disable=SC2046  # the emulator's command line, or nothing
  runs_on_example "$arch package" as_is $(emulator "$arch") "$package/usr/bin/lead-echo"
done

step tarballs
# Each tarball is unpacked as README's Install says, `tar -xzf <tarball> -C
# <prefix>`, into a prefix whose folders are there already with a mode and
# an owner of their own, as Debian's /usr/local is 2775 root:staff (run as
# root, an owner and group that no account has; otherwise the user's own).
# Unpacking must leave each of them as it was.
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
  tar -xzf "dist/lead-echo-$version-linux-$arch.tar.gz" -C "$prefix"
  folders_after=$(folder_modes "$prefix")
  if [[ $folders_after != "$folders_before" ]]; then
    diff <(echo "$folders_before") <(echo "$folders_after") >&2 || true
    echo "== $arch tarball: unpacking changed the prefix's folders (above: before, after)" >&2
    exit 1
  fi
  echo "$arch tarball: the prefix's folders keep their modes and owners: $(paste -sd, <<<"$folders_after")"
  # The man page formats without a warning from groff or mandoc, and its
  # header gives project()'s version.
  man_page=$(zcat "$prefix/share/man/man1/lead-echo.1.gz")
  man_warnings=$(groff -man -Tutf8 -ww -z <<<"$man_page" 2>&1; mandoc -Tlint -W all <<<"$man_page" 2>&1)
  [[ -z $man_warnings ]] || { echo "$man_warnings" >&2 && exit 1; }
  if ! grep -q "^\.TH LEAD-ECHO 1 [0-9-]* \"lead-echo $version\" " <<<"$man_page"; then
    grep '^\.TH' <<<"$man_page" >&2
    echo "== $arch tarball: the man page's header does not give version $version" >&2
    exit 1
  fi
  hardening-check "$prefix/bin/lead-echo" || true # a static PIE hides what it checks for
  # shellcheck disable=SC2046
  runs_on_example "$arch tarball" as_is $(emulator "$arch") "$prefix/bin/lead-echo"
done

step "source tarball and rpmbuild -ta"
# Its members are 0644 and 0755 (0777 for a link), none group-writable.
source_tarball=dist/lead-echo-$version.tar.gz
loose=$(tar -tvzf "$source_tarball" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/')
if [[ -n $loose ]]; then
  echo "$loose" >&2
  echo "== $source_tarball: members above are not 0644 or 0755" >&2
  exit 1
fi
echo "$source_tarball: every member 0644 or 0755"
# README says that `rpmbuild -ta` on it builds the RPM, as on Fedora. So it
# is run that way: on the tarball in dist/, with rpm's own settings, in a
# scratch _topdir, and --nodeps, as Debian's rpm database holds none of the
# build requirements. Its log must show that %check ran the tests and that
# they passed, and each compile with the distribution's flags alone, no -O3
# after them.
ta_log=$root/build-release/rpmbuild-ta.log
if ! rpmbuild -ta --nodeps --define "_topdir $scratch/rpmbuild-ta" "$source_tarball" \
  >"$ta_log" 2>&1; then
  tail -n 60 "$ta_log" >&2
  echo "== rpmbuild -ta $source_tarball failed; its log is $ta_log" >&2
  exit 1
fi
compile_lines=$(grep -E '(c\+\+|g\+\+) .* -c \S*/(src|tests)/\S*\.cpp$' "$ta_log" || true)
tests_passed=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9]' "$ta_log" || true)
if [[ -z $compile_lines || $compile_lines == *-O3* || -z $tests_passed ]]; then
  echo "== rpmbuild -ta: the log shows no compile of src/ or tests/ without -O3, or no passing tests" >&2
  exit 1
fi
echo "rpmbuild -ta $source_tarball: $(grep -c . <<<"$compile_lines") compiles of src/ and tests/ with the distribution's flags; %check: $tests_passed"
echo "  src/main.cpp: $(grep -m 1 '/src/main\.cpp$' <<<"$compile_lines")"
find "$scratch/rpmbuild-ta/RPMS" "$scratch/rpmbuild-ta/SRPMS" -name '*.rpm' -printf '  %P\n'

step "rpmlint and RPMs"
rpmlint --version | head -n 1
# rpmlint under Fedora's settings (packaging/rpmlint.toml) on the spec file the
# source tarball carries and on each RPM: no error and no warning.
tar -xzf "$source_tarball" -C "$scratch" "lead-echo-$version/lead-echo.spec"
lint_log=$scratch/rpmlint.log
rpmlint --config packaging/rpmlint.toml "$scratch/lead-echo-$version/lead-echo.spec" \
  dist/*.rpm >"$lint_log" 2>&1 || true
cat "$lint_log"
if ! grep -Eq ' 0 errors, 0 warnings' "$lint_log"; then
  echo "== rpmlint: findings above" >&2
  exit 1
fi

expected_files="/usr/bin/lead-echo
/usr/lib/.build-id
/usr/lib/.build-id/[0-9a-f][0-9a-f]
/usr/lib/.build-id/[0-9a-f][0-9a-f]/[0-9a-f]*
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
  # shellcheck disable=SC2053  # the expected list holds patterns for the build ID
  if [[ $(rpm -qpl "$rpm_file") != $expected_files ]]; then
    rpm -qpl "$rpm_file" >&2
    echo "== $rpm_arch RPM: files other than the program, its man page and its docs" >&2
    exit 1
  fi
  # rpm's dependency generator: the C library (libc.so.6, and on some
  # architectures its loader, ld-linux-<arch>.so or ld64.so), at the symbol versions
  # the program needs, and nothing else but rpm's own features.
  requires=$(rpm -qpR "$rpm_file")
  awk '{ print "  Requires: " $0 }' <<<"$requires"
  glibc='(libc\.so\.6|ld-linux-[a-z0-9_-]+\.so\.[0-9]+|ld64\.so\.[0-9]+)\((GLIBC_[0-9.]+)?\)(\(64bit\))?'
  if echo "$requires" | grep -Evq "^($glibc|rtld\\(GNU_HASH\\)|rpmlib\\(.*)\$" ||
    ! echo "$requires" | grep -Eq '^libc\.so\.6\(GLIBC_2\.[0-9]+\)'; then
    echo "== $rpm_arch RPM: requires more than the C library" >&2
    exit 1
  fi

  # Installed into a scratch root with rpm's own database there, run, and
  # removed again, leaving nothing behind.
  rpm_root=$scratch/rpm-root-$rpm_arch
  mkdir -p "$rpm_root"
  rpm --root "$rpm_root" --dbpath /rpmdb --initdb
  rpm --root "$rpm_root" --dbpath /rpmdb -i --nodeps --ignorearch "$rpm_file"
  hardening-check --nofortify --nocfprotection "$rpm_root/usr/bin/lead-echo"
  # shellcheck disable=SC2046
  runs_on_example "$rpm_arch RPM" as_is $(emulator "$arch") "$rpm_root/usr/bin/lead-echo"
  rpm --root "$rpm_root" --dbpath /rpmdb -e lead-echo
  left=$(find "$rpm_root" -path "$rpm_root/rpmdb" -prune -o ! -type d -print)
  if [[ -n $left ]]; then
    echo "$left" >&2
    echo "== $rpm_arch RPM: files left after rpm -e" >&2
    exit 1
  fi
  echo "$rpm_arch RPM: installed, run and removed in a scratch root"
done

step "Windows zips"
# Each in the Wine prefix of its processor, of the WINEARCH its row names
# (win32: 32-bit Wine alone), which the tests share (cmake/architectures.sh).
for processor in $(windows_column processor); do
  name=lead-echo-$version-windows-$processor
  unzip -q "dist/$name.zip" -d "$scratch/zip-$processor"
  use_wine_prefix "$processor"
  runs_on_example "windows-$processor zip" with_crlf wine "$scratch/zip-$processor/$name/lead-echo.exe"
  wineserver --wait
done

step ""
echo "== release $version: the same bytes in reprotest's three builds, under every variation"
(cd dist && ls -l --time-style=+ -- lead-echo*)
