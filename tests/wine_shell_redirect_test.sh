#!/usr/bin/env bash
# Usage: wine_shell_redirect_test.sh WINE LEAD-ECHO.EXE
# lead-echo.exe under Wine as a user of a Unix shell would run it: with
# standard output redirected onto its own input, by the shell or by cmd
# through an overlay; and with a named pipe as its input. An input that is
# a disk file must be echoed up to where it ended as its echo began, and at
# a Ctrl-Z before that; a pipe to its end.
set -euo pipefail
wine=$1
program=$2
dir=$(mktemp -d)
trap 'umount "$dir/merged" 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
failures=0

# name, the record expected, then the command that runs the program with its
# redirection; 102.txt must end as `want` holds, where there is one
check() {
  local name=$1 expected=$2
  shift 2
  if ! timeout 50 "$@" || [[ $(cat 1021.txt) != "$expected" ]]; then
    echo "FAILED: $name: the run failed or 1021.txt holds '$(cat 1021.txt)'" >&2
    failures=$((failures + 1))
  elif [[ -f want ]] && ! cmp -s 102.txt want; then
    echo "FAILED: $name: 102.txt is not what one copy of the echo makes" >&2
    failures=$((failures + 1))
  fi
}

printf '42\r\nalpha\r\nbeta\r\n' >102.txt
printf '42\r\nalpha\r\nbeta\r\n\r\nalpha\r\nbeta\r\n' >want
check 'appended to the input' '42 ' sh -c '"$0" "$1" >>102.txt' "$wine" "$program"

# A Ctrl-Z ends a text-mode input; the bytes after it are never echoed.
{ printf '1\r\na\r\n\032' && head -c 1048576 /dev/zero | tr '\0' b && printf '\r\n'; } >102.txt
{ cat 102.txt && printf '\r\na\r\n'; } >want
check 'appended to an input with a Ctrl-Z past the first read' '1 ' \
  sh -c '"$0" "$1" >>102.txt' "$wine" "$program"
rm want

# Written over the input from its start, lines ended by line feeds alone:
# each echoed line takes a byte more than it did, so the echo overtakes the
# reads, which must still end where the input ended.
{ printf '7\n' && seq -f 'line %g' 300000; } >102.txt
size=$(stat -c %s 102.txt)
check 'written over the input' '7 ' sh -c '"$0" "$1" 1<>102.txt' "$wine" "$program"
# Every line read gets a CR: an echo that stopped early would stay inside
# the input's bytes.
if (($(stat -c %s 102.txt) <= size)); then
  echo "FAILED: written over the input: the echo is shorter than the input" >&2
  failures=$((failures + 1))
fi

# A named pipe as the input, with standard output on a disk file.
rm 102.txt
mkfifo 102.txt
timeout 50 sh -c "printf '42\r\nalpha\r\nbeta\r\n' >102.txt" &
check 'named pipe as the input' '42 ' sh -c '"$0" "$1" >out' "$wine" "$program"
wait || true
if ! cmp -s out <(printf '\r\nalpha\r\nbeta\r\n'); then
  echo "FAILED: named pipe as the input: the echo is not the pipe's lines" >&2
  failures=$((failures + 1))
fi
rm 102.txt

# cmd's `>>` onto the input, run in an overlay's merged folder, where Wine
# gives the one file two volume serials. Mounting takes root, in the
# machine's own namespace, where Wine's server sees it. The merged folder
# shows want too.
mkdir lower upper work merged
if mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged 2>/dev/null; then
  printf '42\r\nalpha\r\nbeta\r\n' >upper/102.txt
  printf '42\r\nalpha\r\nbeta\r\n\r\nalpha\r\nbeta\r\n' >want
  appended=$("$wine" winepath -w "$dir/upper/102.txt")
  cd merged
  check 'appended to the input by cmd through an overlay' '42 ' \
    "$wine" cmd /c "$("$wine" winepath -w "$program") >> $appended"
  cd ..
else
  echo "skipped: appended to the input by cmd through an overlay: no overlay can be mounted here"
fi

exit $((failures > 0))
