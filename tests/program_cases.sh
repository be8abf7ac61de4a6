#!/usr/bin/env bash
# shellcheck disable=SC2016  # the table's commands expand as they run
# The cases of the built or installed program, run as a user runs it: each
# `test_case` line at the end runs it in a scratch folder of its own.
#
# Usage: program_cases.sh [--case NAME] [--helpers DIR] [--leave-out REGEX] PROGRAM [RUNNER...]
#   PROGRAM     the program tested, such as build/lead-echo or /usr/bin/lead-echo
#   RUNNER...   what runs it: nothing, qemu-<arch> with its options, or
#               wine (setarch -R wine, as the Windows builds' CTest has it)
#   --case      runs that case alone: status 0 when it passes, 77 when it is
#               skipped, 1 when it fails, 2 when there is no such case here;
#               without it every case runs
#   --helpers   the folder of the test helpers built beside the program
#               (failing_or_unseekable_fs, seqpacket_writes,
#               no_stdout_handle.exe), which run under RUNNER too; cases
#               that need a missing one are skipped
#   --leave-out the cases whose tags match REGEX are not run
#
# A case line: test_case NAME TAGS COMMAND INPUT ECHO RECORD
#   TAGS     where it runs, then how it runs and what it needs, separated by
#            commas; all but the first are the case's CTest labels, and the
#            builds that cannot give what the last four need leave those out
#            (tests/CMakeLists.txt says which and why):
#              all                  on every platform
#              posix                on POSIX systems alone
#              windows              on Windows alone
#              file-and-pipe        the program runs twice, in fresh folders:
#                                   with standard output on a file, and on a
#                                   pipe
#              address-space-limit  limits on its address space that the
#                                   program must run within
#              descriptor-limit     a limit that leaves the program no free
#                                   descriptor for a file
#              file-size-limit      a limit on file size that cuts what the
#                                   program writes
#              large-input          an input past 4 GiB
#   COMMAND  bash run in the folder, with lead_echo as the program: it names
#            lead_echo, or starts with a function of this file that runs it
#            (terminal_hangs_up...). In a file-and-pipe case it only sets the
#            folder up, or is - for nothing, and runs no lead_echo; the
#            program then runs as the tag says. Standard input is /dev/null.
#            What it prints, the echo among it, is checked as ECHO; it must
#            end with status 0 and print nothing on standard error.
#   INPUT    what 102.txt holds (printf's %b escapes), `<command` for the
#            output of a command, or - for no 102.txt; ../input keeps a copy
#   ECHO     what is printed, in the same forms; on Windows, each line end
#            of it is a CR LF
#   RECORD   what 1021.txt holds; (none) for no file, (dir) for an empty
#            directory, (fifo) for a named pipe
set -uo pipefail

usage() {
  sed -n '/^# Usage:/,/^#$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

only_case='' helpers='' leave_out=''
while (($# > 0)); do
  case $1 in
    --case) only_case=$2 && shift 2 ;;
    --helpers) helpers=$(cd "$2" && pwd) && shift 2 ;;
    --leave-out) leave_out=$2 && shift 2 ;;
    --*) usage ;;
    *) break ;;
  esac
done
(($# > 0)) || usage
program=$(realpath "$1")
shift
runner=("$@")
[[ -x $program ]] || { echo "$program: not a program" >&2 && exit 2; }
platform=posix
[[ $program != *.exe ]] || platform=windows
# Wine's own messages are not the program's.
[[ $platform == posix ]] || export WINEDEBUG=-all
# A library preloaded into every program, such as reprotest's libfaketime,
# would run inside the limits and namespaces that the cases set up, and
# take descriptors and write on standard error there.
unset LD_PRELOAD
# The shell's and the tools' messages and formats, which the cases read,
# are the C locale's whatever the caller's; a case gives the program its
# own locale where it tests one.
export LC_ALL=C

# Each case, both its runs included, ends within 50 s: a program that
# outlives its deadline is killed with all it started (strace's tracee
# among them), so that none is left running when CTest gives up on the
# case at 60 s. Prints the seconds left, at least 1.
seconds_left() {
  local left=$((case_deadline - SECONDS))
  echo $((left > 0 ? left : 1))
}

# The words that start the program, ahead of its arguments: the case's
# deadline, the signals of failed writes as a user's shell leaves them, the
# wrapper a case asks for, the runner.
wrapper=()
program_words() {
  printf '%q ' timeout -k 2 "$(seconds_left)" env --default-signal=PIPE,XFSZ \
    "${wrapper[@]}" "${runner[@]}" "$program"
}

lead_echo() {
  if [[ ${through_pipe:-} ]]; then
    eval "$(program_words)" '"$@"' | cat
  else
    eval "$(program_words)" '"$@"'
  fi
}

# under WORD... lead_echo ARG...: the program run by WORD..., as by strace
# or prlimit.
under() {
  local -a words=("${wrapper[@]}")
  while [[ $1 != lead_echo ]]; do
    words+=("$1")
    shift
  done
  shift
  local -a wrapper=("${words[@]}")
  lead_echo "$@"
}

skip() {
  echo "$*" >"$case_dir/skipped"
  exit 77
}

# A helper program of --helpers, run under the runner: prints its words;
# called as `words=$(helper NAME) || exit 77`.
helper() {
  local path=$helpers/$1
  [[ $platform == posix ]] || path+=.exe
  [[ -n $helpers && -x $path ]] || skip "no helper $1 (--helpers)"
  printf '%q ' "${runner[@]}" "$path"
}

# as_nobody lead_echo ARG...: run so that permissions bite: as nobody, from
# a copy of the program that nobody can reach, where they do not bite this
# user (root); as this user where they do.
as_nobody() {
  shift
  mkdir -m 755 "$case_dir/program"
  cp "$program" "$case_dir/program/"
  local program=$case_dir/program/${program##*/}
  : >"$case_dir/closed" && chmod 000 "$case_dir/closed"
  if ! (: <"$case_dir/closed") 2>/dev/null; then
    lead_echo "$@"
  elif setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    under setpriv --reuid=65534 --regid=65534 --clear-groups lead_echo "$@"
  else
    skip "permissions do not bite this user, and it cannot become nobody"
  fi
}

# A record of an earlier run, "stale", that no one may write.
read_only_stale_record() {
  printf stale >1021.txt && chmod 444 1021.txt
}

# The program given arguments, in a German locale that printf shows is there.
in_german_locale_with_arguments() {
  LC_ALL=de_DE.UTF-8 printf "%'d" 1234 | grep -qx 1.234 &&
    LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LC_NUMERIC=de_DE.UTF-8 POSIXLY_CORRECT=1 lead_echo --help -n 5 102.txt
}

# with_idle_stdin lead_echo ARG...: standard input an open, empty named pipe.
with_idle_stdin() {
  mkfifo ../stdin && exec 9<>../stdin && "$@" <../stdin
}

# into_non_blocking_pipe lead_echo ARG...: into a non-blocking pipe read late.
into_non_blocking_pipe() {
  { dd oflag=nonblock count=0 status=none && "$@"; } | { sleep 1 && cat; }
}

# A mount namespace of the program's own, in a user namespace of its own
# too where this user may not make one alone; the user is root in it, as
# mount(8) refuses any other.
namespace=(unshare --mount --propagation private)
"${namespace[@]}" true 2>/dev/null || namespace=(unshare --user --map-root-user --mount --propagation private)
# Hides /dev behind an empty file system: no /dev/null to take the
# place of a closed descriptor.
hiding_dev='mount -t tmpfs -o size=4k none /dev && ! test -e /dev/null && exec "$@"'
without_dev() {
  "${namespace[@]}" sh -c "${hiding_dev% && exec*}" 2>/dev/null || skip "/dev cannot be hidden here"
  shift
  under "${namespace[@]}" sh -c "$hiding_dev" sh lead_echo "$@"
}

# with_strace OPTION... lead_echo ARG...; LeakSanitizer cannot run under
# ptrace.
with_strace() {
  strace -o /dev/null true 2>/dev/null || skip "strace cannot trace here (no strace, or ptrace refused)"
  ASAN_OPTIONS=detect_leaks=0 under strace -f "$@"
}

# fstat_of_input_fails lead_echo ARG...: each fstat or statx of 102.txt fails.
fstat_of_input_fails() {
  with_strace -o /dev/null -P "$PWD/102.txt" -e trace=%fstat,statx -e inject=%fstat,statx:error=EIO "$@"
}

# writes_under OPTION...: how many writes to standard output the program
# makes while strace's OPTIONs fail some of its calls.
writes_under() {
  with_strace -o ../strace.log -e trace=write,poll,ppoll "$@" lead_echo && grep -c 'write(1, ' ../strace.log
}

# How many writes to standard output there are once the second finds no
# room (EAGAIN) and the wait for room fails.
writes_until_wait_fails() {
  writes_under -e inject=write:error=EAGAIN:when=2 -e inject=poll,ppoll:error=ENOMEM
}

# The input's size before the run.
input_size() {
  stat -c %s ../input
}

# What the run appended to 102.txt, once the input before it is found there
# unchanged.
appended() {
  cmp -s -n "$(input_size)" 102.txt ../input || echo "(102.txt does not start with the input)"
  # shellcheck disable=SC2002  # through a pipe: tail seeks in a file, and 102.txt may be unseekable
  cat 102.txt | tail -c +"$(($(input_size) + 1))"
}

# fsize_limit BYTES lead_echo ARG...: the files it writes limited to BYTES.
fsize_limit() {
  local bytes=$1
  shift
  under prlimit --fsize="$bytes" "$@"
}

# fsize_of_4_inputs lead_echo ARG...: the files it writes limited to 4 inputs.
fsize_of_4_inputs() {
  fsize_limit $((4 * $(input_size))) "$@"
}

# The echo appended to its own input, within 4 inputs; prints what was appended.
echo_appended_to_input() {
  fsize_of_4_inputs lead_echo >>102.txt && appended
}

# The echo written over its own input from its start; prints "grew" if 102.txt grew.
echo_over_input() {
  fsize_of_4_inputs lead_echo 1<>102.txt && (($(stat -c %s 102.txt) > $(input_size))) && printf grew
}

# The echo piped onto the end of its own input, cut at twice its size.
piped_back() {
  lead_echo | head -c $((2 * $(input_size))) >>102.txt
}

# retry SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, for up to SECONDS; fails if it never does.
retry() {
  local tenths
  for ((tenths = 0; tenths < $1 * 10; tenths++)); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}

exists_or_ended() { [[ -e $1 ]] || ! kill -0 "$2" 2>/dev/null; }

# Whether PATH appears within 30 s, while the process PID lives.
appears() {
  retry 30 exists_or_ended "$1" "$2"
  [[ -e $1 ]]
}

# Starts a FUSE server in the foreground, which the case's end stops, and
# returns once PATH shows.
fuse_servers=()
start_fuse() {
  local path=$1
  shift
  "$@" &
  fuse_servers+=($!)
  appears "$path" $! || skip "a FUSE file system cannot be mounted here"
}
stop_fuse() {
  local server
  for server in "${fuse_servers[@]}"; do
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
  fuse_servers=()
}

# with_fuse_input MODE lead_echo ...: 102.txt read from a file system of
# failing_or_unseekable_fs in MODE: failing, on which every read past the
# input's bytes fails with EIO; or unseekable, where it is the input, opened
# non-seekable, and takes appends.
with_fuse_input() {
  local fs mode=$1
  shift
  fs=$(helper failing_or_unseekable_fs) || exit 77
  mv 102.txt ../readable
  mkdir ../mnt
  eval start_fuse ../mnt/102.txt "$fs" "$mode" '"$case_dir/readable" "$case_dir/mnt" -f -s'
  ln -s ../mnt/102.txt 102.txt
  "$@"
}

# The folder shown again at ../other by bindfs, which shows each of its
# files under a device of its own and keeps no size between reads.
with_other_mount() {
  command -v bindfs >/dev/null || skip "no bindfs"
  mkdir ../other
  start_fuse ../other/102.txt bindfs -f -o attr_timeout=0 "$PWD" "$case_dir/other"
  "$@"
}

in_folder() {
  local folder=$1
  shift
  (cd "$folder" && "$@")
}

# The echo appended to its input through ../other; prints what was appended.
echo_appended_through_bindfs() {
  with_other_mount eval 'fsize_of_4_inputs lead_echo >>../other/102.txt' && appended
}

# The input read via ../other, the echo appended here; prints what was appended.
input_read_through_bindfs() {
  with_other_mount in_folder ../other fsize_of_4_inputs lead_echo >>102.txt && appended
}

holds_at_least() { (($(stat -c %s "$1") >= $2)); }

# Waits, up to 40 s, until the file FILE holds at least SIZE bytes.
until_size() {
  retry 40 holds_at_least "$1" "$2" || echo "(no more than $(stat -c %s "$1") bytes came)"
}

# 102.txt a named pipe, which a writer in the background fills with the input.
fifo_fed_with_input() {
  mv 102.txt ../feed && mkfifo 102.txt && { cat ../feed >102.txt & }
}

# The lines of a named pipe, each echoed before the next is written: the
# writer holds the pipe open while the echo of its first line is awaited.
fifo_lines_as_they_arrive() {
  mkfifo 102.txt
  lead_echo >../echo &
  exec 7>102.txt
  printf '5\nfirst\n' >&7
  until_size ../echo 7
  printf 'second' >&7
  exec 7>&-
  wait $! && cat ../echo
}

# A line longer than three buffers from a named pipe: once a buffer of it
# is out, each part goes out as it arrives, so all that was written of it
# (the feed but its last 7 bytes, and less the number) is echoed before its
# end is written.
fifo_long_line_flows() {
  mv 102.txt ../feed
  mkfifo 102.txt
  lead_echo >../echo &
  exec 7>102.txt
  head -c -7 ../feed >&7
  until_size ../echo $(($(stat -c %s ../feed) - 7 - 1))
  tail -c 7 ../feed >&7
  exec 7>&-
  wait $! && cat ../echo
}

shows_wchan_or_ended() { [[ $(cat "/proc/$1/wchan") != 0 ]] || ! kill -0 "$1" 2>/dev/null; }

# Whether a process in this folder waits in the kernel's function WCHAN.
waits_here() {
  local process
  for process in /proc/[0-9]*; do
    [[ $process/cwd -ef . && $(cat "$process/wchan" 2>/dev/null) == "$1" ]] && return 0
  done
  return 1
}

needs_wchan() {
  sleep 5 &
  retry 5 shows_wchan_or_ended $!
  [[ $(cat /proc/$!/wchan) != 0 ]] || skip "the kernel does not show where a process waits"
  kill $!
}

# A named pipe as 102.txt is opened before 1021.txt is emptied: while the
# program waits for a writer, which the kernel shows as its process's
# wchan, a stale record is as it was.
fifo_opened_before_record() {
  needs_wchan
  mkfifo 102.txt
  printf stale >1021.txt
  lead_echo >../echo &
  retry 40 waits_here wait_for_partner
  echo "1021.txt while the input is awaited: $(cat 1021.txt)"
  printf '5\nfirst\n' >102.txt
  wait $! && cat ../echo
}

# A named pipe as 1021.txt: the program waits for its reader before it
# echoes anything, then writes the record into the pipe.
fifo_as_record() {
  needs_wchan
  mkfifo 1021.txt
  lead_echo >../echo &
  retry 40 waits_here wait_for_partner
  echo "echoed while 1021.txt has no reader: $(stat -c %s ../echo) bytes"
  timeout "$(seconds_left)" cat 1021.txt
  wait $! && cat ../echo
}

# With no descriptor free, neither file opens: nothing is echoed, and an
# old record stays. A program on the shared C library is stopped before it
# runs, by its loader, which cannot open the library (status 127, and its
# message): the files are as they were then too.
no_descriptor_for_either() {
  printf stale >1021.txt
  local status=0
  under prlimit --nofile=3 lead_echo 2>../run.err || status=$?
  ((status == 127)) && grep -q 'error while loading shared libraries' ../run.err && return 0
  cat ../run.err >&2
  return "$status"
}

# An old record, and one descriptor free, for the input: standard input is closed.
one_descriptor_for_input() {
  printf stale >1021.txt && under prlimit --nofile=3 lead_echo 0<&-
}

# A terminal as the input of a session leader with no controlling terminal,
# which hangs up once the first line is echoed: socat holds its other end.
terminal_hangs_up() {
  command -v socat >/dev/null || skip "no socat"
  mkfifo ../hang_up
  printf '42\nfirst\n' >../keys
  socat -u SYSTEM:"cat ../keys && read -r _ <../hang_up" PTY,link=102.txt,echo=0 &
  appears 102.txt $! || skip "no terminal can be made here"
  under setsid lead_echo &
  local run=$!
  until_size "$case_dir/out" 7
  echo >../hang_up
  wait "$run"
}

# "42", then lines "line 1", "line 2" and so on.
numbered_lines() {
  echo 42
  seq -f 'line %g' "$1"
}

# Lines ended by CR LF over three of the program's buffers, of lengths 0
# to 99 over and over; the line that ends the first buffer is as long as it
# takes for its CR to be the buffer's last byte.
crlf_lines_across_refills() {
  awk 'BEGIN {
    buffer = 1048576; text_size = 3; printf "8\r\n"
    for (n = 0; text_size + 100 + 2 < buffer; n++) line(n % 100)
    line(buffer - 1 - text_size)
    for (; text_size < 3 * buffer; n++) line(n % 100)
  }
  function line(length_) {
    s = sprintf("%*s", length_, ""); gsub(/ /, sprintf("%c", 97 + n % 26), s)
    printf "%s\r\n", s; text_size += length_ + 2
  }'
}

# Fails unless a CR LF pair has its CR as the last byte of the first buffer.
cr_ends_first_buffer() {
  tail -c +1048576 102.txt | head -c 2 | cmp -s - <(printf '\r\n')
}

# "7", then eight lines of 1 MiB: of a's, of b's and so on to h's.
eight_lines_of_1_mib() {
  local letter
  printf '7\n'
  for letter in a b c d e f g h; do
    head -c 1048576 /dev/zero | tr '\0' $letter
    echo
  done
}

# "5", a line of 3 MiB and 4 KiB of x's, then the line "after".
line_over_3_buffers() {
  printf '5\n'
  head -c 3149824 /dev/zero | tr '\0' x
  printf '\nafter\n'
}

# "5", then a line of 2.5 MiB of x's with no end.
unended_line_of_2_5_mib() {
  printf '5\n'
  head -c 2621440 /dev/zero | tr '\0' x
}

# "42", "alpha", a line of 3 MiB of x's and "beta" with no end, in CR LF lines.
crlf_line_of_3_mib() {
  printf '42\r\nalpha\r\n'
  head -c 3145728 /dev/zero | tr '\0' x
  printf '\r\nbeta'
}

# "1", "a", then a Ctrl-Z and a line of 1 MiB of b's, in CR LF lines.
ctrl_z_then_1_mib() {
  printf '1\r\na\r\n\032'
  head -c 1048576 /dev/zero | tr '\0' b
  printf '\r\n'
}

# "7", then 3000 lines of 999 zeros.
lines_of_zeros() {
  echo 7
  for _ in $(seq 3000); do printf '%0999d\n' 0; done
}

# A sparse input past 4 GiB: "5", a line feed every 256 KiB, holes of NUL
# bytes between them, then the line "last". Each size, offset and count
# of the echo wraps at 4 GiB if held in 32 bits.
sparse_past_4_gib() {
  perl -e 'open(my $f, "+>", "102.txt") or die; my $end = (4 << 30) + (16 << 20);
    print $f "5"; for (my $at = (256 << 10) - 1; $at < $end; $at += 256 << 10) { seek($f, $at, 0); print $f "\n" }
    seek($f, $end, 0); print $f "last\n"; close($f) or die'
}

# "9", the line "short", a line of SIZE NUL bytes (a hole), the line "after".
sparse_long_line() {
  printf '9\nshort\n' >102.txt
  truncate -s $((8 + $1)) 102.txt
  printf '\nafter\n' >>102.txt
}

# A line of 300 MiB echoed under a limit of 64 MiB on the address space.
line_of_300_mib_in_64_mib() {
  sparse_long_line $((300 << 20)) && under prlimit --as=$((64 << 20)) lead_echo | cmp - <(tail -c +2 102.txt)
}

# A named pipe fed more digits than any number holds: they are all read,
# as the C++ library reads them, so its writer ends normally.
fifo_of_digits_past_any_number() {
  mkfifo 102.txt
  { head -c 3145728 /dev/zero | tr '\0' 7 >102.txt; echo "writer's status: $?"; } &
  lead_echo && wait $!
}

# Standard output and 1021.txt on a file system of 1 MiB of their own (a
# tmpfs in a mount namespace), which the echo fills; then a second run, with
# another number, over the first run's record: each echo is cut short, and
# each record is still written.
file_system_filled_by_echo() {
  mkdir full
  "${namespace[@]}" sh -c 'mount -t tmpfs -o size=1m none full' 2>/dev/null || skip "no tmpfs can be mounted here"
  printf -- '-7\nsecond\n' >../second
  under "${namespace[@]}" bash -c 'mount -t tmpfs -o size=1m none full && cd full && ln -s ../102.txt . &&
    "$@" >out && size=$(stat -c %s out) && ((size > 0 && size < $(stat -c %s ../102.txt))) &&
    tail -c +3 ../102.txt | head -c "$size" | cmp -s - out && echo "a start of the echo, then: $(cat 1021.txt)" &&
    ln -sf ../../second 102.txt && "$@" >>out && echo "then: $(cat 1021.txt)" && cp 1021.txt ..' bash lead_echo
}

# Under each limit on its address space from nothing up to 8 MiB, the
# program either never starts (exec refuses it, the kernel or the loader
# stops it) with nothing done, or runs to the end with everything done.
address_space_limits() {
  sparse_long_line $((8 << 20))
  local limit status started=0 stopped=0
  for ((limit = 0; limit <= 8 << 20; limit += 64 << 10)); do
    rm -f 1021.txt
    status=0
    under prlimit --as=$limit: lead_echo >../echo 2>../run.err || status=$?
    # What the shell says of a signal that ended the program is not the program's.
    grep -Ev ": line [0-9]+: +[0-9]+ (Segmentation fault|Killed) " ../run.err >../err
    if ((started == 0)) && [[ ! -s ../echo && ! -e 1021.txt ]] &&
      { ((status == 126 || status == 127)) || grep -q -e 'error while loading shared libraries' \
        -e '^Fatal glibc error' ../err || { ((status == 137 || status == 139)) && [[ ! -s ../err ]]; }; }; then
      stopped=$((stopped + 1))
    elif ((status == 0)) && [[ ! -s ../err ]] && cmp -s ../echo <(tail -c +2 102.txt) &&
      [[ $(cat 1021.txt) == '9 ' ]]; then
      started=$((started + 1))
    else
      echo "under $((limit >> 10)) KiB: status $status, $(stat -c %s ../echo) bytes echoed, $(head -c 200 ../err)"
    fi
  done
  ((stopped > 0 && started > 0)) || echo "$stopped runs stopped, $started complete: the range does not span both"
}

# The write sizes through a sequenced-packet socket, where each write is a
# message: a line of 1 MiB, its line feed included, is one write, a longer
# one goes in pieces of 1 MiB. Where the socket carries less, the line is
# as long as a message may be.
one_write_per_line() {
  local writes line
  writes=$(helper seqpacket_writes) || exit 77
  line=$(eval "$writes" --largest)
  ((line > 1)) || skip "the socket carries no message of more than a byte"
  {
    printf '5\n' && head -c $((line - 1)) /dev/zero | tr '\0' a && echo
    ((line < 1048576)) || { head -c 1048576 /dev/zero | tr '\0' b && echo; }
    echo end
  } >102.txt
  eval "$writes" ../sizes "$(program_words)" >../echo || return
  cmp -s ../echo <(tail -c +2 102.txt) || echo "(the echo is not the input after its number)"
  if ((line < 1048576)); then
    printf '%s\n' 1 "$line" 4
  else
    printf '%s\n' 1 "$line" 1048576 1 4
  fi | cmp -s - ../sizes || { echo "(writes of"; cat ../sizes; echo ")"; }
}

# The program with no standard output handle at all.
without_standard_output_handle() {
  local launcher
  launcher=$(helper no_stdout_handle) || exit 77
  eval "$launcher" '"$("${runner[@]}" winepath -w "$program")"'
}

# cmd's `>>` onto the input in an overlay's merged folder, where Wine gives
# the one file two volume serials; the limits end an echo that reads itself
# back. It mounts in the machine's namespace, so that Wine's server sees
# the mount, which takes root.
cmd_appends_through_overlay() {
  mkdir ../lower ../upper ../work ../merged
  mv 102.txt ../upper/
  mount -t overlay overlay -o "lowerdir=$case_dir/lower,upperdir=$case_dir/upper,workdir=$case_dir/work" \
    ../merged 2>/dev/null || skip "no overlay can be mounted here"
  local command
  command="$("${runner[@]}" winepath -w "$program") >> $("${runner[@]}" winepath -w "$case_dir/upper/102.txt")"
  local status=0
  (cd ../merged && timeout -k 2 "$(seconds_left)" prlimit --fsize=$((4 * $(input_size))) "${runner[@]}" cmd /c "$command") ||
    status=$?
  # A process of the Wine run may still hold the folder for a moment after
  # cmd has ended: umount then finds it busy.
  retry 5 umount ../merged 2>/dev/null
  ! mountpoint -q ../merged || umount ../merged
  mv ../upper/102.txt ../upper/1021.txt .
  appended
  return "$status"
}

# An input of /proc, which says its size is 0, with standard output
# appended to a file of an overlay, in a mount namespace of its own.
proc_input_on_overlay() {
  [[ -r /proc/sys/kernel/pid_max ]] || skip "no /proc/sys/kernel/pid_max here"
  mkdir lower upper work merged
  ln -s /proc/sys/kernel/pid_max upper/102.txt
  : >upper/out
  "${namespace[@]}" sh -c 'mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged' \
    2>/dev/null || skip "no overlay can be mounted here"
  under "${namespace[@]}" sh -c 'mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged &&
    cd merged && exec "$@" >>out' sh lead_echo || return
  cat upper/out
  mv upper/1021.txt .
}

# Two runs, the second with the number 8; prints the owner's write bit of 1021.txt.
second_run_over_record() {
  lead_echo >/dev/null && printf '8\n' >102.txt && lead_echo &&
    printf 'owner may write: %s' "$(stat -c %A 1021.txt | cut -c 3)"
}

# Writes what INPUT, ECHO or RECORD says to standard output.
expand() {
  case $1 in
    '<'*) eval "${1#<}" ;;
    *) printf '%b' "$1" ;;
  esac
}

# The expected echo as the build writes it: Windows' text mode writes each
# line feed as CR LF.
as_written() {
  if [[ $platform == windows ]]; then
    perl -pe 's/\r?\n/\r\n/g'
  else
    cat
  fi
}

# What 1021.txt is after a run.
record_state() {
  if [[ -d $1 ]]; then
    [[ -z $(ls -A "$1") ]] && echo '(dir)' || echo '(a directory with files)'
  elif [[ -p $1 ]]; then
    echo '(fifo)'
  elif [[ -f $1 ]]; then
    cat "$1"
  else
    echo '(none)'
  fi
}

passed=0 failed=0 skipped=0
# Runs one case in a fresh folder; fails with its findings on standard error.
run_once() {
  local name=$1 command=$2 input=$3 echo=$4 record=$5
  case_dir=$(mktemp -d "${TMPDIR:-/tmp}/lead-echo-case.XXXXXX")
  chmod 755 "$case_dir"
  mkdir -m 777 "$case_dir/run"
  local status=0
  (
    cd "$case_dir/run" || exit 1
    # Only the standard descriptors reach the program, whatever this
    # script was given.
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      ((fd < 3 || fd > 254)) || eval "exec $fd>&-" 2>/dev/null
    done
    trap 'stop_fuse; ! mountpoint -q ../merged || umount ../merged' EXIT
    if [[ $input != - ]]; then
      expand "$input" >../input || exit 1
      cp ../input 102.txt
    fi
    eval "$command"
  ) </dev/null >"$case_dir/out" 2>"$case_dir/err" || status=$?
  local findings=()
  if ((status == 77)); then
    echo "skip: $name: $(cat "$case_dir/skipped")"
    rm -rf "$case_dir"
    return 77
  fi
  ((status == 0)) || findings+=("status $status")
  [[ ! -s $case_dir/err ]] || findings+=("standard error: $(head -c 2000 "$case_dir/err")")
  # An ECHO that stops reading early (head -c) may end its pipe's writer by
  # SIGPIPE: its status is not the case's.
  (cd "$case_dir/run" && expand "$echo") | as_written >"$case_dir/expected"
  if ! cmp -s "$case_dir/expected" "$case_dir/out"; then
    findings+=("printed $(stat -c %s "$case_dir/out") bytes, not as ECHO: $(head -c 300 "$case_dir/out" | od -c | head -n 8)")
  fi
  local recorded
  recorded=$(record_state "$case_dir/run/1021.txt")
  [[ $recorded == "$(cd "$case_dir/run" && expand "$record")" ]] || findings+=("1021.txt: '$recorded'")
  chmod -R u+rwX "$case_dir" 2>/dev/null
  rm -rf "$case_dir"
  if ((${#findings[@]} > 0)); then
    printf 'FAIL: %s: %s\n' "$name" "${findings[@]}" >&2
    return 1
  fi
}

test_case() {
  local name=$1 tags=$2 command=$3 input=$4 echo=$5 record=$6
  [[ -z $only_case || $name == "$only_case" ]] || return 0
  local file_and_pipe='' mistake=''
  [[ ,$tags, != *,file-and-pipe,* ]] || file_and_pipe=yes
  # A row whose tag and command disagree fails, on every platform whether
  # it runs there or not: as it stands it would run the program more often
  # than the tag says, or not at all.
  if [[ -n $file_and_pipe ]] && [[ $command == *lead_echo* || $(declare -f "${command%% *}") == *lead_echo* ]]; then
    mistake="tagged file-and-pipe, which runs the program, but COMMAND runs lead_echo too"
  elif [[ -z $file_and_pipe && $command != *lead_echo* && $(type -t "${command%% *}") != function ]]; then
    mistake="COMMAND names no lead_echo and starts with no function, but the case is not tagged file-and-pipe"
  fi
  if [[ -n $mistake ]]; then
    found=yes failed=$((failed + 1))
    echo "FAIL: $name: $mistake" >&2
    return 0
  fi
  [[ $tags == all* || $tags == "$platform"* ]] || return 0
  [[ -z $leave_out ]] || ! grep -Eq "$leave_out" <<<"$tags" || return 0
  found=yes
  local status=0 case_deadline=$((SECONDS + 50))
  if [[ -n $file_and_pipe ]]; then
    [[ $command != - ]] || command=:
    run_once "$name" "$command; lead_echo" "$input" "$echo" "$record" &&
      through_pipe=1 run_once "$name (through a pipe)" "$command; lead_echo" "$input" "$echo" "$record" ||
      status=$?
  else
    run_once "$name" "$command" "$input" "$echo" "$record" || status=$?
  fi
  case $status in
    0) passed=$((passed + 1)) && [[ -n $only_case ]] || echo "ok: $name" ;;
    77) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
}

found=''
# name                                 tags                   command                                input                      echo                    record
test_case typical                      all,file-and-pipe      -                                      '42\nalpha\nbeta\n'        '\nalpha\nbeta\n'       '42 '
test_case crlf_lines                   all,file-and-pipe      -                                      '42\r\nalpha\r\nbeta\r\n'  '\r\nalpha\r\nbeta\r\n' '42 '
test_case last_line_without_end        all,file-and-pipe      -                                      '-3\r\nlast'               '\r\nlast\n'            '-3 '
test_case lone_carriage_return_kept    all,file-and-pipe      -                                      '1\r\na\rb\r\n'            '\r\na\rb\r\n'          '1 '
test_case crlf_pairs_across_refills    all,file-and-pipe      cr_ends_first_buffer                   '<crlf_lines_across_refills' '<tail -c +2 ../input' '8 '
test_case ctrl_z_ends_input            windows,file-and-pipe  -                                      '1\r\nbefore\r\n\032after\r\n' '\r\nbefore\r\n'    '1 '
test_case missing_input_empties_record all,file-and-pipe      'printf stale >1021.txt'               -                          ''                      ''
test_case unreadable_input             posix                  'chmod 000 102.txt && as_nobody lead_echo' '42\nalpha\n'          ''                      ''
test_case input_is_directory           posix,file-and-pipe    'mkdir 102.txt'                        -                          ''                      '0 '
test_case record_is_directory          all,file-and-pipe      'mkdir 1021.txt'                       '42\nalpha\n'              '\nalpha\n'             '(dir)'
test_case read_only_folder             posix                  'chmod a-w . && as_nobody lead_echo'   '42\nalpha\n'              '\nalpha\n'             '(none)'
test_case read_only_record_kept        posix                  'read_only_stale_record && as_nobody lead_echo' '42\nalpha\n'     '\nalpha\n'             'stale'
test_case arguments_and_locale_change_nothing posix           in_german_locale_with_arguments        '1.234,5\n\t x \n'         '.234,5\n\t x \n'       '1 '
test_case stdin_never_read             posix                  'with_idle_stdin lead_echo'            '42\nalpha\n'              '\nalpha\n'             '42 '
test_case umask_022_gives_644          posix                  'umask 022 && lead_echo && stat -c %a 1021.txt' '42\n'            '\n644\n'               '42 '
test_case umask_000_gives_666          posix                  'umask 000 && lead_echo && stat -c %a 1021.txt' '42\n'            '\n666\n'               '42 '
test_case umask_027_gives_640          posix                  'umask 027 && lead_echo && stat -c %a 1021.txt' '42\n'            '\n640\n'               '42 '
test_case umask_077_gives_600          posix                  'umask 077 && lead_echo && stat -c %a 1021.txt' '42\n'            '\n600\n'               '42 '
test_case reader_leaving_early         all                    'lead_echo | head -n 1'                '<numbered_lines 200000'   '\n'                    '42 '
test_case non_blocking_pipe_short_lines posix                 'into_non_blocking_pipe lead_echo'     '<numbered_lines 200000'   '<tail -c +3 ../input'  '42 '
test_case non_blocking_pipe_long_lines posix                  'into_non_blocking_pipe lead_echo'     '<eight_lines_of_1_mib'    '<tail -c +2 ../input'  '7 '
test_case line_of_1_mib_is_one_write   posix                  one_write_per_line                     -                          ''                      '5 '
test_case fifo_input                   all,file-and-pipe      fifo_fed_with_input                    '42\r\nalpha\r\nbeta\r\n'  '\r\nalpha\r\nbeta\r\n' '42 '
test_case fifo_lines_as_they_arrive    posix                  fifo_lines_as_they_arrive              -                          '\nfirst\nsecond\n'     '5 '
test_case fifo_long_line_flows         posix                  fifo_long_line_flows                   '<line_over_3_buffers'     '<tail -c +2 ../input'  '5 '
test_case fifo_opened_before_record    posix                  fifo_opened_before_record - '1021.txt while the input is awaited: stale\n\nfirst\n' '5 '
test_case fifo_of_digits_past_any_number posix                fifo_of_digits_past_any_number         -                          "writer's status: 0\n"  '0 '
test_case fifo_as_record               posix                  fifo_as_record '42\nalpha\n' 'echoed while 1021.txt has no reader: 0 bytes\n42 \nalpha\n' '(fifo)'
test_case read_error_part_way          posix                  'with_fuse_input failing lead_echo'    '5\nfirst\nsecond\npart of a line' '\nfirst\nsecond\n' '5 '
test_case read_error_inside_number     posix                  'with_fuse_input failing lead_echo'    '\n 12'                    ''                      '0 '
test_case read_error_in_long_line      posix                  'with_fuse_input failing lead_echo'    '<unended_line_of_2_5_mib' '<tail -c +2 ../input'  '5 '
test_case input_past_4_gib             posix,large-input      'sparse_past_4_gib && lead_echo | cmp - <(tail -c +2 102.txt)' -  ''                      '5 '
test_case terminal_hangs_up            posix                  terminal_hangs_up                      -                          '\nfirst\n'             '42 '
test_case closed_0                     posix                  'lead_echo 0<&-'                       '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_1                     posix                  'lead_echo 1>&-'                       '42 hello\nworld\n'        ''                      '42 '
test_case closed_2                     posix                  'lead_echo 2>&-'                       '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_0_1                   posix                  'lead_echo 0<&- 1>&-'                  '42 hello\nworld\n'        ''                      '42 '
test_case closed_0_2                   posix                  'lead_echo 0<&- 2>&-'                  '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_1_2                   posix                  'lead_echo 1>&- 2>&-'                  '42 hello\nworld\n'        ''                      '42 '
test_case closed_0_1_2                 posix                  'lead_echo 0<&- 1>&- 2>&-'             '42 hello\nworld\n'        ''                      '42 '
test_case closed_0_without_dev         posix                  'without_dev lead_echo 0<&-'           '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_1_without_dev         posix                  'without_dev lead_echo 1>&-'           '42 hello\nworld\n'        ''                      '42 '
test_case closed_2_without_dev         posix                  'without_dev lead_echo 2>&-'           '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_0_1_without_dev       posix                  'without_dev lead_echo 0<&- 1>&-'      '42 hello\nworld\n'        ''                      '42 '
test_case closed_0_2_without_dev       posix                  'without_dev lead_echo 0<&- 2>&-'      '42 hello\nworld\n'        ' hello\nworld\n'       '42 '
test_case closed_1_2_without_dev       posix                  'without_dev lead_echo 1>&- 2>&-'      '42 hello\nworld\n'        ''                      '42 '
test_case closed_0_1_2_without_dev     posix                  'without_dev lead_echo 0<&- 1>&- 2>&-' '42 hello\nworld\n'        ''                      '42 '
test_case room_for_four_descriptors    posix                  'under prlimit --nofile=4 lead_echo 0<&-' '42\nalpha\n'           '\nalpha\n'             '42 '
test_case no_descriptor_for_record     posix,descriptor-limit one_descriptor_for_input               '42\nalpha\n'              '\nalpha\n'             'stale'
test_case no_descriptor_for_either     posix,descriptor-limit no_descriptor_for_either               '42\nalpha\n'              ''                      'stale'
test_case no_standard_output_handle    windows                without_standard_output_handle         '42\r\nalpha\r\n'          ''                      '42 '
test_case appended_to_input            all                    echo_appended_to_input                 '<crlf_line_of_3_mib' '<tail -c +3 ../input; echo' '42 '
test_case appended_past_ctrl_z         windows                echo_appended_to_input                 '<ctrl_z_then_1_mib'       '\r\na\r\n'             '1 '
test_case written_over_input           windows                echo_over_input                        '<printf "7\n"; seq -f "line %g" 300000' grew      '7 '
test_case appended_by_cmd_through_overlay windows             cmd_appends_through_overlay            '42\r\nalpha\r\nbeta\r\n'  '\r\nalpha\r\nbeta\r\n' '42 '
test_case piped_back_into_input        posix                  'piped_back && appended'               '<numbered_lines 200000'   '<tail -c +3 ../input'  '42 '
test_case piped_back_into_unseekable_input posix 'with_fuse_input unseekable piped_back && appended' '<numbered_lines 200000' '<tail -c +3 ../input' '42 '
test_case appended_through_other_mount posix                  echo_appended_through_bindfs           '<lines_of_zeros'          '<tail -c +2 ../input'  '7 '
test_case input_through_other_mount    posix                  input_read_through_bindfs              '<lines_of_zeros'          '<tail -c +2 ../input'  '7 '
test_case proc_input_on_overlay        posix                  proc_input_on_overlay                  - '\n' '<printf "%s " "$(cat /proc/sys/kernel/pid_max)"'
test_case echo_fills_file_system       posix file_system_filled_by_echo '<numbered_lines 200000' 'a start of the echo, then: 42 \nthen: -7 \n' '-7 '
test_case record_over_echo_in_itself   posix                  'lead_echo >1021.txt'                  '42\nalpha\nbeta\n'        '' '42 pha\nbeta\n'
test_case record_writable_next_run     windows                second_run_over_record                 '42\n'                     '\nowner may write: w'  '8 '
test_case failed_write_ends_echo       posix                  'writes_under -e inject=write:error=ENOSPC:when=2' '42\nalpha\nbeta\n' '\n2\n'            '42 '
test_case write_of_nothing_ends_echo   posix                  'writes_under -e inject=write:retval=0:when=2' '42\nalpha\nbeta\n' '\n2\n'               '42 '
test_case failed_poll_ends_echo        posix                  writes_until_wait_fails                '42\nalpha\nbeta\n'        '\n2\n'                 '42 '
test_case input_not_described          posix                  'fstat_of_input_fails lead_echo'       '42\nalpha\n'              ''                      '42 '
test_case file_size_limit_cuts_echo    posix,file-size-limit  'fsize_limit 1024 lead_echo' '<numbered_lines 1000' '<tail -c +3 ../input | head -c 1024' '42 '
test_case file_size_limit_nothing_fits posix,file-size-limit  'fsize_limit 0 lead_echo'              '<numbered_lines 1000'     ''                      ''
test_case file_size_limit_cuts_record  posix,file-size-limit  'fsize_limit 1 lead_echo'              '42\nalpha\n'              '\n'                    '4'
test_case line_longer_than_address_space posix,address-space-limit line_of_300_mib_in_64_mib         -                          ''                      '9 '
test_case every_address_space_limit    posix,address-space-limit address_space_limits                -                          ''                      '9 '

if [[ -n $only_case ]]; then
  [[ -n $found ]] || { echo "no case $only_case for $platform here" >&2 && exit 2; }
  ((failed == 0)) || exit 1
  ((skipped == 0)) || exit 77
  exit 0
fi
echo "$passed passed, $skipped skipped, $failed failed"
((failed == 0))
