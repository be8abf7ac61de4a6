# shellcheck shell=bash
# The one reader of the tables of targets beside it, cmake/architectures.tsv
# (Linux) and cmake/windows.tsv, sourced by the scripts of tests/, packaging/
# and bench/ and by the toolchain files (cmake/table.cmake); and it sets up
# Wine for a Windows target.

# Found from wherever the script that sources this file goes later.
target_tables=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
architectures_table=$target_tables/architectures.tsv
windows_table=$target_tables/windows.tsv

# Prints one column of a table's rows, one value a line, in the table's
# order. Each further argument keeps only the rows it names: the first
# column's value (that row alone), and in the Linux table also `cross`
# (built with a cross compiler), `native`, `emulated` (run under
# qemu-user), `musl` (built on musl too), `shipped` (anything in the
# release), or an artifact (`deb`,
# `rpm`, `tarball`: the rows that ship it). Rows may all be left out, but a
# name that has no row, or a column the table lacks, is an error.
table_column() {
  local table=$1 column=$2
  shift 2
  awk -v column="$column" -v filters="$*" '
    function fail(message) { print FILENAME ": " message >"/dev/stderr"; failed = 1; exit 1 }
    function ships(artifact) { return index("," $(field["ships"]) ",", "," artifact ",") > 0 }
    function is_kind(filter) {
      return linux && filter ~ /^(cross|native|emulated|musl|shipped|deb|rpm|tarball)$/
    }
    function kept(filter) {
      if (!is_kind(filter)) return $1 == filter
      if (filter == "cross" || filter == "native") return $(field["build"]) == filter
      if (filter == "emulated") return $(field["qemu"]) != "-"
      if (filter == "musl") return $(field["musl"]) != "-"
      if (filter == "shipped") return $(field["ships"]) != "-"
      return ships(filter)
    }
    BEGIN { count = split(filters, wanted, " ") }
    /^#/ || NF == 0 { next }
    columns == 0 {
      columns = NF
      for (i = 1; i <= NF; i++) field[$i] = i
      if (!(column in field)) fail("no column " column)
      linux = "build" in field
      next
    }
    {
      if (NF != columns) fail("the row of " $1 " has " NF " columns, not " columns)
      if (linux && $(field["build"]) !~ /^(native|cross)$/)
        fail("the row of " $1 ": build is native or cross, not " $(field["build"]))
      if (linux && ships("rpm") != ($(field["rpm"]) != "-"))
        fail("the row of " $1 ": an RPM is shipped where, and only where, the rpm column names one")
      if (linux && $(field["c_library"]) !~ /^(multiarch|toolchain)$/)
        fail("the row of " $1 ": c_library is multiarch or toolchain, not " $(field["c_library"]))
      if (linux && $(field["c_library"]) == "toolchain" && $(field["qemu"]) == "-")
        fail("the row of " $1 ": the toolchain C library needs qemu-user (its -L), and qemu is -")
      named[$1] = 1
      for (i = 1; i <= count; i++) if (!kept(wanted[i])) next
      values = values $(field[column]) "\n"
    }
    END {
      if (failed) exit 1
      for (i = 1; i <= count; i++)
        if (!is_kind(wanted[i]) && !(wanted[i] in named)) fail("no row of " wanted[i])
      printf "%s", values
    }
  ' "$table"
}

# A column of cmake/architectures.tsv, whose rows are named by Debian's
# name of the architecture: `architecture_column triplet cross`, or
# `architecture_column rpm arm64`.
architecture_column() {
  table_column "$architectures_table" "$@"
}

# A column of cmake/windows.tsv, whose rows are named by the processor:
# `windows_column wine i686`.
windows_column() {
  table_column "$windows_table" "$@"
}

# Points Wine at the prefix of a Windows target (a processor of
# cmake/windows.tsv), of its row's WINEARCH, and makes it when it is not
# there yet. The tests and the release check share it: one a processor, in
# build-wine/ of the checkout, as booting a Windows installation takes half
# a minute. The tests' scratch folders lie in it too. Its server stays up
# until stop_wine_server, with the prefix's system processes, started here
# with their input and output on /dev/null, as the server's: a server that
# quits a few seconds after its last client can quit as a parallel test
# connects, and a system process that a test starts keeps that test's
# output open.
use_wine_prefix() {
  local processor=$1
  export WINEDEBUG=-all
  WINEPREFIX=$(cd "$target_tables/.." && pwd)/build-wine/$processor
  WINEARCH=$(windows_column wine "$processor")
  export WINEPREFIX WINEARCH
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  if ! wineboot --init >/dev/null 2>&1; then
    wineserver -k
    echo "== wineboot failed for $processor ($WINEARCH) in $WINEPREFIX" >&2
    return 1
  fi
}

# Stops the server of the Wine prefix in use, and waits until it has quit.
stop_wine_server() {
  wineserver -k
  wineserver --wait
}

# A table that does not read stops the script that sources this file here,
# before a `for` over its rows, which would not see the failure.
architecture_column debian >/dev/null
windows_column processor >/dev/null
