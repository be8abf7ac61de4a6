# shellcheck shell=bash
# Sourced by the scripts of tests/ and packaging/: reads the table of
# architectures beside it, cmake/architectures.tsv.

# Found from wherever the script that sources this file goes later.
architectures_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/architectures.tsv

# Prints one column of the table's rows, one value a line, in the table's
# order. Each further argument keeps only the rows it names: `cross` (built
# with a cross compiler), `native`, `shipped` (anything in the release), an
# artifact (`deb`, `rpm`, `tarball`: the rows that ship it), or a Debian
# name (that row alone). For example `architecture_column triplet cross`,
# or `architecture_column rpm arm64`. Rows may all be left out, but a
# Debian name that has no row, or a column the table lacks, is an error.
architecture_column() {
  local column=$1
  shift
  awk -v column="$column" -v filters="$*" '
    function fail(message) { print FILENAME ": " message >"/dev/stderr"; failed = 1; exit 1 }
    function ships(artifact) { return index("," $(field["ships"]) ",", "," artifact ",") > 0 }
    function kept(filter) {
      if (filter == "cross") return $(field["qemu"]) != "-"
      if (filter == "native") return $(field["qemu"]) == "-"
      if (filter == "shipped") return $(field["ships"]) != "-"
      if (filter ~ /^(deb|rpm|tarball)$/) return ships(filter)
      return $(field["debian"]) == filter
    }
    BEGIN { count = split(filters, wanted, " ") }
    /^#/ || NF == 0 { next }
    columns == 0 {
      columns = NF
      for (i = 1; i <= NF; i++) field[$i] = i
      if (!(column in field)) fail("no column " column)
      next
    }
    {
      if (NF != columns) fail("the row of " $1 " has " NF " columns, not " columns)
      if (ships("rpm") != ($(field["rpm"]) != "-"))
        fail("the row of " $1 ": an RPM is shipped where, and only where, the rpm column names one")
      named[$(field["debian"])] = 1
      for (i = 1; i <= count; i++) if (!kept(wanted[i])) next
      values = values $(field[column]) "\n"
    }
    END {
      if (failed) exit 1
      for (i = 1; i <= count; i++)
        if (wanted[i] !~ /^(cross|native|shipped|deb|rpm|tarball)$/ && !(wanted[i] in named))
          fail("no row of " wanted[i])
      printf "%s", values
    }
  ' "$architectures_table"
}

# A table that does not read stops the script that sources this file here,
# before a `for` over its rows, which would not see the failure.
architecture_column debian >/dev/null
