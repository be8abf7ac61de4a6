#!/usr/bin/env python3
"""Checks that README.md and docs/*.md say what the tree does.

- The quick start: README's block marked <!-- check: quick-start --> is run
  with bash in a fresh copy of the tree (its tracked and untracked,
  not ignored, files as they are now), and what it prints must end with
  the block marked <!-- check: quick-start-output -->, which must be the
  example's echo and record where examples/ keeps them.
- The test command: the lines of README's block marked
  <!-- check: test-command --> must each be a line of .ci/run, which is
  what CI runs, unless .ci/run takes them from README with --print
  test-command; the command itself is not run here.
- Versions: every release file name (lead-echo_<version>_<arch>.deb and
  the others release.sh makes) names <version> or project()'s version in
  CMakeLists.txt, and an architecture the release makes that file for;
  an x.y.z written after project() is its version, and every other one is
  that version or a release in CHANGELOG.md, unless it follows the name
  of another program (OTHER_PROGRAMS).
- Names: a path of the tree (src/, tests/, cmake/, packaging/, docs/,
  examples/, bench/, man/, .ci/), a link to a file of the tree and its
  #anchor, a CMake option (-DLEAD_ECHO_...) or variable (CMAKE_...), an
  identifier LEAD_ECHO_..., a flag given to one of the project's scripts
  (bench/run.py --tiny), and a test (Suite.Name, Prefix/Suite.Name) that a
  doc names must exist.

Python 3.11, standard library only. Prints each finding as file:line and
exits with 1 when there is one.

usage: python3 tests/check_docs.py [--no-run] [--print BLOCK]
  --no-run       every check but the quick start's run (seconds, not a build)
  --print BLOCK  print README's block marked <!-- check: BLOCK --> and exit
"""
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
DOCS = [README, *sorted((ROOT / "docs").glob("*.md"))]

# Folders of the tree whose paths the docs name; a word that starts with
# one of them is taken for a path.
TREE_FOLDERS = ("src", "tests", "cmake", "packaging", "docs", "examples", "bench", "man", ".ci")
# Other programs whose versions the docs give, written right after the
# program's name ("reprotest 0.7.23"). Any other x.y.z is taken for a
# version of lead-echo.
OTHER_PROGRAMS = {"linux", "debian", "g++", "gcc", "clang", "clang++", "cmake", "reprotest",
                  "rpmlint", "rpm", "glibc", "lintian", "dpkg", "python", "googletest"}
QUICK_START_SECONDS = 600

findings = []


def finding(path, line, message):
    findings.append(f"{path.relative_to(ROOT)}:{line}: {message}")


def read(path):
    return path.read_text(encoding="utf-8")


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# -- README's marked blocks ---------------------------------------------------

MARKED_BLOCK = re.compile(r"<!-- check: ([\w-]+) -->\n[ \t]*\n?(```+)[^\n]*\n(.*?)\n\2[ \t]*$",
                          re.S | re.M)


def marked_blocks():
    """README's blocks that follow a <!-- check: NAME --> line, by name."""
    blocks = {}
    text = read(README)
    for match in MARKED_BLOCK.finditer(text):
        blocks[match[1]] = (match[3] + "\n", line_of(text, match.start()))
    return blocks


def marked(blocks, name):
    if name not in blocks:
        finding(README, 1, f"no code block marked <!-- check: {name} -->")
        return None, 1
    return blocks[name]


# -- the tree -----------------------------------------------------------------

def tree_files():
    """The files of the tree as it is now: tracked and untracked, not
    ignored, and not deleted."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True).stdout
    return sorted({name for name in listed.decode().split("\0") if name and (ROOT / name).exists()})


def copy_of_tree(destination):
    for name in tree_files():
        target = destination / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, target, follow_symlinks=False)


def project_version():
    match = re.search(r"^project\(lead-echo VERSION ([0-9.]+)", read(ROOT / "CMakeLists.txt"), re.M)
    return match[1]


def changelog_versions():
    return set(re.findall(r"^## ([0-9.]+) - ", read(ROOT / "CHANGELOG.md"), re.M))


def table_rows(table):
    """The rows of one of cmake/'s tables, each a list of its cells, the
    heading first: comments start with #, and spaces or tabs separate the
    columns."""
    return [line.split() for line in read(table).splitlines()
            if line.strip() and not line.lstrip().startswith("#")]


def windows_processors():
    """The processors of the Windows zips: the first column of each row of
    cmake/windows.tsv."""
    return {row[0] for row in table_rows(ROOT / "cmake" / "windows.tsv")[1:]}


def release_architectures():
    kinds = linux_architectures()
    kinds["windows"] = windows_processors()
    return kinds


def linux_architectures():
    """The architectures each kind of Linux release file is made for:
    {"deb": {...}, "tarball": {...}, "rpm": {...}}. From
    cmake/architectures.tsv where there is one, else from
    packaging/release.sh."""
    table = ROOT / "cmake" / "architectures.tsv"
    if table.exists():
        rows = table_rows(table)
        header = [cell.lower() for cell in rows[0]]

        def column(*words, avoid=()):
            for i, name in enumerate(header):
                if any(w in name for w in words) and not any(a in name for a in avoid):
                    return i
            return None
        debian, rpm = column("debian", "deb", avoid=("rpm",)), column("rpm")
        shipped = column("ship", "artifact", "release")
        kinds = {"deb": set(), "tarball": set(), "rpm": set()}
        for row in rows[1:]:
            cells = row + [""] * len(header)
            ships = cells[shipped].lower() if shipped is not None else "deb tar rpm"
            if debian is not None and cells[debian] not in ("", "-"):
                if "deb" in ships:
                    kinds["deb"].add(cells[debian])
                if "tar" in ships:
                    kinds["tarball"].add(cells[debian])
            if rpm is not None and cells[rpm] not in ("", "-") and "rpm" in ships:
                kinds["rpm"].add(cells[rpm])
        if any(kinds.values()):
            return kinds
    script = read(ROOT / "packaging" / "release.sh")
    linux = re.search(r"^for arch in ([\w ]+); do\n\s+for runtime", script, re.M)
    linux = set(linux[1].split()) if linux else set()
    return {"deb": linux, "tarball": linux,
            "rpm": set(re.findall(r"^make_rpm \w+ (\w+)$", script, re.M))}


def defined_tests():
    """Every test name the docs may give: Suite.Name for TEST and TEST_F,
    Prefix/Suite.Name for each instantiation of a TEST_P."""
    names, parameterized, prefixes = set(), set(), {}
    for source in sorted((ROOT / "tests").glob("*.cpp")):
        text = read(source)
        for kind, suite, name in re.findall(r"\b(TEST|TEST_F|TEST_P)\(\s*(\w+),\s*(\w+)\)", text):
            if kind == "TEST_P":
                parameterized.add((suite, name))
            else:
                names.add(f"{suite}.{name}")
        for prefix, suite in re.findall(r"\bINSTANTIATE_TEST_SUITE_P\(\s*(\w+),\s*(\w+),", text):
            prefixes.setdefault(suite, set()).add(prefix)
    for suite, name in parameterized:
        names.update(f"{prefix}/{suite}.{name}" for prefix in prefixes.get(suite, ()))
    return names


def cmake_identifiers():
    """The LEAD_ECHO_ names that the build, the scripts and the sources use."""
    text = ""
    for name in tree_files():
        if name.endswith((".txt", ".cmake", ".sh", ".cpp", ".hpp", ".py", ".spec.in")) or "/" not in name:
            path = ROOT / name
            if path.is_file():
                text += read(path) if path.suffix != ".md" else ""
    return set(re.findall(r"\bLEAD_ECHO_\w+", text))


def cmake_options():
    """The cache entries that the build defines: option() and set(... CACHE)."""
    text = ""
    for name in tree_files():
        if name.endswith(("CMakeLists.txt", ".cmake")):
            text += read(ROOT / name)
    return set(re.findall(r"\boption\(\s*(\w+)", text)) | set(
        re.findall(r"\bset\(\s*(\w+)[^)]*\bCACHE\b", text))


def cmake_variables():
    """CMake's own variables, with <...> in a name as a pattern."""
    if shutil.which("cmake") is None:
        return None
    listed = subprocess.run(["cmake", "--help-variable-list"], capture_output=True, text=True,
                            check=True).stdout.split()
    return [re.sub(r"<[^>]+>", "*", name) for name in listed]


# -- reading the docs ---------------------------------------------------------

FENCE = re.compile(r"^[ \t]*```[^\n]*\n(.*?)^[ \t]*```[^\n]*$", re.S | re.M)
SPAN = re.compile(r"`([^`\n]+)`")


def code_pieces(text):
    """(offset, code) for each fenced block's lines and each backticked span
    outside them."""
    pieces = []
    prose = text
    for block in FENCE.finditer(text):
        offset = block.start(1)
        for line in block[1].splitlines(keepends=True):
            pieces.append((offset, line.rstrip("\n")))
            offset += len(line)
        # Blanked, fences and all, for the spans below; offsets are kept.
        prose = prose[:block.start()] + " " * (block.end() - block.start()) + prose[block.end():]
    # A span may wrap a line: the prose is read as one line.
    for match in SPAN.finditer(prose.replace("\n", " ")):
        pieces.append((match.start(), match[1]))
    return pieces


PATH_WORD = re.compile(r"(?<![\w/.$~-])((?:%s)/[\w./<>*+-]*)" % "|".join(
    re.escape(folder) for folder in TREE_FOLDERS))


def path_exists(word, files):
    word = word.rstrip(".,:;)")
    if "<" in word or "*" in word:
        pattern = re.sub(r"<[^>]+>", "*", word).rstrip("/")
        return any(fnmatch.fnmatch(name, pattern) or fnmatch.fnmatch(name, pattern + "/*")
                   for name in files)
    path = ROOT / word
    return path.exists()


def slug(heading):
    """GitHub's anchor of a heading."""
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def anchors(path):
    return {slug(m[1]) for m in re.finditer(r"^#+ (.*)$", read(path), re.M)}


RELEASE_NAMES = [
    # (pattern, kind of architecture, or None)
    (re.compile(r"lead-echo_([^_\s`]+)_([^.\s`]+)\.deb"), "deb"),
    (re.compile(r"lead-echo-([^-\s`]+)-linux-([^.\s`]+)\.tar\.gz"), "tarball"),
    (re.compile(r"lead-echo-([^-\s`]+)-1\.([^.\s`]+)\.rpm"), "rpm"),
    (re.compile(r"lead-echo-([^-\s`]+)-windows-([^.\s`/]+)(?:\.zip|/)"), "windows"),
    (re.compile(r"lead-echo-((?:\d+\.)+\d+|<version>)(?:\.tar\.gz|/)"), None),
]
SHORT_NAMES = [(re.compile(r"`_([\w<>]+)\.deb`"), "deb"), (re.compile(r"`-1\.([\w<>]+)\.rpm`"), "rpm")]
VERSION = re.compile(r"(?<![\w.])(\d+\.\d+\.\d+)(?![\w.]*\d)")


def check_versions(path, text, version, past, architectures):
    named = set()
    for pattern, kind in RELEASE_NAMES:
        for match in pattern.finditer(text):
            named.add(match.start(1))
            line = line_of(text, match.start())
            if match[1] not in ("<version>", version):
                finding(path, line, f"{match[0]}: the version is {version} (project() in "
                        "CMakeLists.txt), or write <version>")
            if kind and match[2] not in ("<arch>", "<processor>", *architectures[kind]):
                finding(path, line, f"{match[0]}: the release makes no {kind} for {match[2]} "
                        f"(it makes them for {', '.join(sorted(architectures[kind]))})")
    for pattern, kind in SHORT_NAMES:
        for match in pattern.finditer(text):
            if match[1] not in ("<arch>", *architectures[kind]):
                finding(path, line_of(text, match.start()),
                        f"{match[0]}: the release makes no {kind} for {match[1]}")
    for match in VERSION.finditer(text):
        if match.start(1) in named or match[1] == version:
            continue
        before = text[:match.start()].split()
        previous = before[-1].strip("()`*").lower() if before else ""
        if previous in OTHER_PROGRAMS or VERSION.search(previous):
            continue  # another program's version
        if "project()" in text[max(0, match.start() - 200):match.start()]:
            finding(path, line_of(text, match.start()),
                    f"{match[1]}: given as project()'s version, which is {version}")
        elif match[1] not in past:
            finding(path, line_of(text, match.start()),
                    f"{match[1]}: neither project()'s version ({version}) nor a release in "
                    "CHANGELOG.md; if it is another program's, name the program before it "
                    "(OTHER_PROGRAMS in tests/check_docs.py)")


def check_names(path, text, files, tests, identifiers, options, variables):
    for offset, code in code_pieces(text):
        line = line_of(text, offset)
        words = code.split()
        for i, word in enumerate(words):
            for match in PATH_WORD.finditer(word):
                if not path_exists(match[1], files):
                    finding(path, line, f"{match[1]}: no such file or folder in the tree")
            # A flag given to one of the project's scripts.
            script = ROOT / word
            if PATH_WORD.fullmatch(word) and script.is_file() and script.suffix in (".py", ".sh"):
                for flag in words[i + 1:]:
                    if flag in ("#", "&&", "||", "|", ";") or flag.startswith(("#", ">", "<")):
                        break
                    name = flag.split("=")[0]
                    if name.startswith("-") and not re.search(
                            r"(?<![\w-])%s(?![\w-])" % re.escape(name), read(script)):
                        finding(path, line, f"{word} {name}: the script has no such flag")
        for name in re.findall(r"-D(LEAD_ECHO_\w+)=", code):
            if name not in options:
                finding(path, line, f"-D{name}: CMake has no such option here (no option() or "
                        "CACHE entry of that name)")
        for name in re.findall(r"(?:(?<=-D)|(?<![\w$]))(CMAKE_\w+)", code):
            if name not in options and variables is not None and not any(
                    fnmatch.fnmatchcase(name, known) for known in variables):
                finding(path, line, f"{name}: not a variable CMake knows")
        for name in re.findall(r"(?<![-\w])(LEAD_ECHO_\w+)", code):
            if name not in identifiers:
                finding(path, line, f"{name}: nothing in the tree defines or uses it")
        test = re.fullmatch(r"((?:[A-Z]\w*/)?[A-Z]\w*\.[A-Z]\w*)(?:/\w+)?", code.strip())
        if test and test[1] not in tests:
            finding(path, line, f"{test[1]}: no such test in tests/*.cpp")
    # Links to the tree's files, and their anchors.
    for match in re.finditer(r"\]\(([^)\s]+)\)", text):
        target = match[1]
        if re.match(r"[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        linked = (path.parent / file_part).resolve() if file_part else path
        line = line_of(text, match.start())
        if not linked.exists():
            finding(path, line, f"{target}: the link's file does not exist")
        elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
            finding(path, line, f"{target}: {linked.relative_to(ROOT)} has no heading #{anchor}")


# -- the checks ---------------------------------------------------------------

def check_quick_start(blocks):
    script, line = marked(blocks, "quick-start")
    expected, _ = marked(blocks, "quick-start-output")
    if script is None or expected is None:
        return
    with tempfile.TemporaryDirectory(prefix="check-docs-") as scratch:
        tree = Path(scratch) / "lead-echo"
        copy_of_tree(tree)
        print(f"== quick start, in a copy of the tree ({tree})", flush=True)
        try:
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=tree,
                                 capture_output=True, text=True, timeout=QUICK_START_SECONDS)
        except subprocess.TimeoutExpired:
            finding(README, line, f"the quick start took over {QUICK_START_SECONDS} s")
            return
    if run.returncode != 0:
        finding(README, line, f"the quick start failed (exit {run.returncode}):\n{run.stderr[-2000:]}")
    elif not run.stdout.endswith(expected):
        finding(README, line, "the quick start's output does not end with the block marked "
                f"quick-start-output; its last lines:\n{''.join(run.stdout.splitlines(True)[-8:])}")


def check_example_output(blocks):
    """Where the example's own echo and record are kept beside it, README's
    quick start must print them."""
    expected, line = blocks.get("quick-start-output", (None, 1))
    echo, record = ROOT / "examples" / "expected-stdout", ROOT / "examples" / "expected-1021.txt"
    if expected and echo.exists() and record.exists() and (
            expected != f"{read(echo)}1021.txt: [{read(record)}]\n"):
        finding(README, line, "the quick start's output is not the example's echo "
                f"({echo.relative_to(ROOT)}) and record ({record.relative_to(ROOT)})")


def check_test_command(blocks):
    command, line = marked(blocks, "test-command")
    if command is None:
        return
    ci = [ci_line.strip() for ci_line in read(ROOT / ".ci" / "run").splitlines()]
    if any(re.search(r"tests/check_docs\.py --print test-command\b", ci_line) for ci_line in ci):
        return  # .ci/run takes the command from README itself
    for wanted in command.strip().splitlines():
        if wanted.strip() not in ci:
            finding(README, line, f"README's test command `{wanted.strip()}` is not a line of "
                    ".ci/run, which is what CI runs")


def main():
    args = sys.argv[1:]
    blocks = marked_blocks()
    if args[:1] == ["--print"] and len(args) == 2:
        block, _ = marked(blocks, args[1])
        if block is None:
            print("\n".join(findings), file=sys.stderr)
            return 1
        sys.stdout.write(block)
        return 0
    if any(arg not in ("--no-run",) for arg in args):
        print(__doc__.split("usage: ")[1], file=sys.stderr)
        return 2
    os.chdir(ROOT)

    version, past = project_version(), changelog_versions()
    architectures = release_architectures()
    files, tests = tree_files(), defined_tests()
    identifiers, options, variables = cmake_identifiers(), cmake_options(), cmake_variables()
    if variables is None:
        finding(ROOT / "CMakeLists.txt", 1, "cmake is not installed: -DCMAKE_ options not checked")
    for path in DOCS:
        text = read(path)
        check_versions(path, text, version, past, architectures)
        check_names(path, text, files, tests, identifiers, options, variables)
    check_test_command(blocks)
    check_example_output(blocks)
    if "--no-run" not in args:
        check_quick_start(blocks)

    if findings:
        print("\n".join(findings))
        print(f"== docs: {len(findings)} findings")
        return 1
    print(f"== docs: README.md and docs/ agree with the tree (version {version}, "
          f"{len(DOCS)} files, {len(tests)} tests known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
