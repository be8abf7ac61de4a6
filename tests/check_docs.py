#!/usr/bin/env python3
"""Checks that README.md and docs/*.md say what the tree does.

- The quick start: README's block marked <!-- check: quick-start --> runs
  with bash in a fresh copy of the tree as it is now, and its output must
  end with the block marked quick-start-output, which must be the
  example's echo and record (examples/expected-*).
- Versions: a release file name names <version> or project()'s version,
  and an architecture that cmake/'s tables ship that file for.
- Names: paths of the tree, links and their #anchors, -DLEAD_ECHO_...=
  options, program cases (program/<name>) and tests (Suite.Name,
  Prefix/Suite.Name) must exist.

--print BLOCK prints README's block marked BLOCK: .ci/run takes README's
test command, the block marked test-command, from it.

Prints each finding as file:line, and exits with 1 when there is one.
Python 3.11, standard library only."""
import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
DOCS = [README, *sorted((ROOT / "docs").glob("*.md"))]
TREE_FOLDERS = ("src", "tests", "cmake", "packaging", "docs", "examples", "bench", "man", ".ci")
QUICK_START_SECONDS = 600

findings = []


def finding(path, line, message):
    findings.append(f"{path.relative_to(ROOT)}:{line}: {message}")


def read(path):
    return path.read_text(encoding="utf-8")


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def marked(name):
    """README's code block after the line <!-- check: NAME -->, and its line."""
    text = read(README)
    match = re.search(r"<!-- check: %s -->\n(```+)[^\n]*\n(.*?)\n\1[ \t]*$" % re.escape(name),
                      text, re.S | re.M)
    if match is None:
        finding(README, 1, f"no code block marked <!-- check: {name} -->")
        return None, 1
    return match[2] + "\n", line_of(text, match.start())


def tree_files():
    """The tree as it is now: tracked and untracked files, not ignored or deleted."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True).stdout.decode()
    return sorted({name for name in listed.split("\0") if name and (ROOT / name).exists()})


def column(reader, *arguments):
    """A column of cmake/'s tables, as cmake/architectures.sh reads it:
    reader is architecture_column or windows_column."""
    return set(subprocess.run(["bash", "-c", 'source cmake/architectures.sh && "$@"', "-", reader,
                               *arguments], cwd=ROOT, check=True, capture_output=True,
                              text=True).stdout.split())


def release_architectures():
    """The architectures each kind of release file is made for."""
    kinds = {kind: column("architecture_column", "rpm" if kind == "rpm" else "debian", kind)
             for kind in ("deb", "tarball", "rpm")}
    return kinds | {"windows": column("windows_column", "processor")}


def defined_tests():
    """Suite.Name of each TEST and TEST_F; Prefix/Suite.Name of each TEST_P's instantiations."""
    text = "".join(read(source) for source in sorted((ROOT / "tests").glob("*.cpp")))
    plain = re.findall(r"\bTEST(?:_F)?\(\s*(\w+),\s*(\w+)\)", text)
    names = {f"{suite}.{name}" for suite, name in plain}
    for prefix, suite in re.findall(r"\bINSTANTIATE_TEST_SUITE_P\(\s*(\w+),\s*(\w+),", text):
        names.update(f"{prefix}/{suite}.{name}"
                     for name in re.findall(r"\bTEST_P\(\s*%s,\s*(\w+)\)" % suite, text))
    return names


def tree_text(files, suffixes):
    return "".join(read(ROOT / name) for name in files
                   if name.endswith(suffixes) and (ROOT / name).is_file())


FENCE = re.compile(r"^[ \t]*```[^\n]*\n(.*?)^[ \t]*```[^\n]*$", re.S | re.M)
SPAN = re.compile(r"`([^`]+)`")
PATH_WORD = re.compile(r"(?<![\w/.$~-])((?:%s)/[\w./<>*+-]*)" % "|".join(
    map(re.escape, TREE_FOLDERS)))
RELEASE_NAMES = [
    (re.compile(r"lead-echo(?:-dbgsym)?_([^_\s`]+)-1_([^.\s`]+)\.(?:deb|buildinfo|changes)"),
     "deb"),
    (re.compile(r"lead-echo_([^_\s`]+?)(?:-1)?\.(?:dsc|orig\.tar\.gz|debian\.tar\.xz)"), None),
    (re.compile(r"lead-echo-([^-\s`]+)-linux-([^.\s`]+)\.tar\.gz"), "tarball"),
    (re.compile(r"lead-echo-([^-\s`]+)-1\.([^.\s`]+)\.rpm"), "rpm"),
    (re.compile(r"lead-echo-([^-\s`]+)-windows-([^.\s`/]+)(?:\.zip|/)"), "windows"),
    (re.compile(r"lead-echo-(\d+\.\d+\.\d+|<version>)(?:\.tar\.gz|/)"), None),
]


def code_pieces(text):
    """(offset, code) for each line of a fenced block and each backticked span outside them."""
    pieces, prose = [], text
    for block in FENCE.finditer(text):
        offset = block.start(1)
        for line in block[1].splitlines(keepends=True):
            pieces.append((offset, line.rstrip("\n")))
            offset += len(line)
        prose = prose[:block.start()] + " " * (block.end() - block.start()) + prose[block.end():]
    pieces += [(m.start(), m[1].replace("\n", " ")) for m in SPAN.finditer(prose)]
    return pieces


def path_exists(word):
    """Whether a path of the tree exists; <name> in it stands for any name."""
    word = re.sub(r"<[^>]+>", "*", word.rstrip(".,:;)")).rstrip("/")
    return any(ROOT.glob(word)) if "*" in word else (ROOT / word).exists()


def anchors(path):
    """GitHub's anchors of a file's headings."""
    return {re.sub(r"[^\w\- ]", "", m[1].strip().lower()).replace(" ", "-")
            for m in re.finditer(r"^#+ (.*)$", read(path), re.M)}


def check_versions(path, text, version, architectures):
    for pattern, kind in RELEASE_NAMES:
        for match in pattern.finditer(text):
            line = line_of(text, match.start())
            if match[1] not in ("<version>", version):
                finding(path, line, f"{match[0]}: the version is {version} (project() in "
                        "CMakeLists.txt), or write <version>")
            if kind and match[2] not in ("<arch>", "<processor>", *architectures[kind],
                                         *(["src"] if kind == "rpm" else [])):
                finding(path, line, f"{match[0]}: the release makes no {kind} for {match[2]} "
                        f"(it makes them for {', '.join(sorted(architectures[kind]))})")


def check_names(path, text, known):
    for offset, code in code_pieces(text):
        line = line_of(text, offset)
        for match in PATH_WORD.finditer(code):
            if not path_exists(match[1]):
                finding(path, line, f"{match[1]}: no such file or folder in the tree")
        for name in re.findall(r"-D(LEAD_ECHO_\w+)=", code):
            if name not in known["options"]:
                finding(path, line, f"-D{name}: no option() or CACHE entry of that name")
        case = re.fullmatch(r"program/(\w+)", code.strip())
        if case and case[1] not in known["cases"]:
            finding(path, line, f"{case[0]}: no such case in tests/program_cases.sh")
        test = re.fullmatch(r"((?:[A-Z]\w*/)?[A-Z]\w*\.[A-Z]\w*)(?:/\w+)?", code.strip())
        if test and test[1] not in known["tests"]:
            finding(path, line, f"{test[1]}: no such test in tests/*.cpp")
    for match in re.finditer(r"\]\((?![a-z]+:)([^)\s]+)\)", text):  # links into the tree
        file_part, _, anchor = match[1].partition("#")
        linked = (path.parent / file_part).resolve() if file_part else path
        line = line_of(text, match.start())
        if not linked.exists():
            finding(path, line, f"{match[1]}: the link's file does not exist")
        elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
            finding(path, line, f"{match[1]}: {linked.relative_to(ROOT)} has no heading #{anchor}")


def check_quick_start(run_it):
    script, line = marked("quick-start")
    expected, expected_line = marked("quick-start-output")
    example = read(ROOT / "examples" / "expected-stdout")
    example += f"1021.txt: [{read(ROOT / 'examples' / 'expected-1021.txt')}]\n"
    if expected is not None and expected != example:
        finding(README, expected_line, "the quick start's output is not examples/expected-stdout "
                "and examples/expected-1021.txt")
    if not run_it or script is None or expected is None:
        return
    with tempfile.TemporaryDirectory(prefix="check-docs-") as scratch:
        tree = Path(scratch) / "lead-echo"
        for name in tree_files():
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, tree / name, follow_symlinks=False)
        print(f"== quick start, in a copy of the tree ({tree})", flush=True)
        try:
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=tree,
                                 capture_output=True, text=True, timeout=QUICK_START_SECONDS)
        except subprocess.TimeoutExpired:
            finding(README, line, f"the quick start took over {QUICK_START_SECONDS} s")
            return
    if run.returncode != 0:
        finding(README, line,
                f"the quick start failed (exit {run.returncode}):\n{run.stderr[-2000:]}")
    elif not run.stdout.endswith(expected):
        finding(README, line, "the quick start's output does not end with the block marked "
                f"quick-start-output; its last lines:\n{''.join(run.stdout.splitlines(True)[-8:])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--no-run", action="store_true", help="leave out the quick start's run")
    parser.add_argument("--print", metavar="BLOCK", help="print README's block marked BLOCK")
    args = parser.parse_args()
    if args.print:
        block, _ = marked(args.print)
        sys.stderr.write("".join(f"{line}\n" for line in findings))
        sys.stdout.write(block or "")
        return 1 if block is None else 0

    version = re.search(r"^project\(\s*lead-echo\s+VERSION\s+([0-9.]+)", read(ROOT / "CMakeLists.txt"),
                        re.M)[1]
    architectures, files = release_architectures(), tree_files()
    cmake_text = tree_text(files, ("CMakeLists.txt", ".cmake"))
    known = {
        "tests": defined_tests(),
        "cases": set(re.findall(r"^test_case (\w+)", read(ROOT / "tests" / "program_cases.sh"), re.M)),
        "options": set(re.findall(r"\boption\(\s*(\w+)", cmake_text))
        | set(re.findall(r"\bset\(\s*(\w+)[^)]*\bCACHE\b", cmake_text)),
    }
    for path in DOCS:
        text = read(path)
        check_versions(path, text, version, architectures)
        check_names(path, text, known)
    check_quick_start(not args.no_run)

    if findings:
        print("\n".join(findings) + f"\n== docs: {len(findings)} findings")
        return 1
    print(f"== docs: README.md and docs/ agree with the tree (version {version}, "
          f"{len(DOCS)} files, {len(known['tests'])} tests known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
