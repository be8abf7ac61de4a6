#!/usr/bin/env bash
# Makes a release and checks it as its users meet it: lintian on each
# Debian package, hardening-check on each program, every program run on
# the example (the foreign ones under qemu-user and Wine) from the unpacked
# package, tarball or zip, and a second release from a clone at another
# path that must give the same bytes. Nothing is installed into the system
# but the tools (packaging/prerequisites.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source packaging/prerequisites.sh

if ! git diff --quiet HEAD; then
  echo "the check compares this checkout's release with one of a clone of HEAD: commit first" >&2
  exit 1
fi

start=$SECONDS
bash packaging/release.sh
seconds=$((SECONDS - start))
version=$(sed -n 's/^project(lead-echo VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== reproducible: a release from a clone at another path"
clone=$scratch/another/path/lead-echo
git clone -q "$root" "$clone"
bash "$clone/packaging/release.sh" >/dev/null
if ! cmp -s dist/SHA256SUMS "$clone/dist/SHA256SUMS"; then
  diff dist/SHA256SUMS "$clone/dist/SHA256SUMS" >&2 || true
  echo "== the two releases differ" >&2
  exit 1
fi

echo "== lintian ($(lintian --version))"
lintian --fail-on error,warning --info dist/*.deb 2>&1 | { grep -v '^running with root privileges' || true; }

# Runs a program (the command given) on the example in a scratch folder
# and compares what it echoes and records with what the example must give.
# Standard output is compared after `to_text`, which Windows' text mode
# makes CR LF of each line feed.
expected_echo=$' and the rest of its line\nalpha\n\n\tbeta, with a tab\nlast line, no line feed\n'
runs_on_example() {
  local label=$1 to_text=$2
  shift 2
  local folder
  folder=$(mktemp -d "$scratch/run-XXXXXX")
  cp examples/102.txt "$folder/"
  (cd "$folder" && "$@" >stdout)
  if ! cmp -s "$folder/stdout" <(printf '%s' "$expected_echo" | $to_text) ||
    [[ $(cat "$folder/1021.txt") != "42 " ]]; then
    echo "== $label: wrong output on the example" >&2
    od -c "$folder/stdout" | head -n 20 >&2
    exit 1
  fi
  echo "$label: runs on the example"
}
as_is() { cat; }
with_crlf() { sed 's/$/\r/'; }

# The arm64 and armhf programs run under qemu-user on those architectures'
# Debian libraries (the multiarch packages of the prerequisites), as on a
# Debian machine of that kind.
emulator() {
  case $1 in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
  esac
}

echo "== packages and tarballs"
for arch in amd64 arm64 armhf; do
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

  prefix=$scratch/prefix-$arch
  mkdir "$prefix"
  tar -xzf "dist/lead-echo-$version-linux-$arch.tar.gz" -C "$prefix"
  man_warnings=$(zcat "$prefix/share/man/man1/lead-echo.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z $man_warnings ]] || { echo "$man_warnings" >&2 && exit 1; }
  hardening-check "$prefix/bin/lead-echo" || true # a static PIE hides what it checks for
  # shellcheck disable=SC2046
  runs_on_example "$arch tarball" as_is $(emulator "$arch") "$prefix/bin/lead-echo"
done

echo "== Windows zip"
unzip -q "dist/lead-echo-$version-windows-x86_64.zip" -d "$scratch/zip"
export WINEPREFIX=$root/build-release/wine WINEDEBUG=-all
wineboot --init >/dev/null 2>&1
runs_on_example "windows zip" with_crlf wine "$scratch/zip/lead-echo-$version-windows-x86_64/lead-echo.exe"
wineserver --wait

echo "== release $version: $seconds s, the same bytes from two paths"
(cd dist && ls -l --time-style=+ -- lead-echo*)
