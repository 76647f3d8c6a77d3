#!/usr/bin/env python3
"""Fails when code under src/, sim/ or tools/ calls std::filesystem in a form that can throw.

Most std::filesystem operations come in two forms: one reports through a std::error_code& and
is noexcept, the other throws filesystem_error, which would end the program from whatever
thread made the call. The program uses only the first.

Why the compiler's own front end and not a text scan: the throwing forms hide behind ordinary
C++ that no pattern reads reliably: an unqualified call found through a using-directive or by
argument-dependent lookup (`exists(p)`), a member of a directory entry (`e.file_size()`), a
constructor (`directory_iterator it(p);`, `directory_entry e(p);`), an operator (`++it`, and
the hidden one in a range-for over a directory iterator), a namespace alias, a type deduced
with auto. Overload resolution decides which form a call takes, so the check asks the one
that resolves it: clang parses each file with the same flags as the build (compile_commands.json
of the Windows build, which compiles every file under those folders), and a clang-query matcher
names each call, construction or operator whose chosen function
  - is declared in std::filesystem,
  - is not noexcept, and
  - has no std::error_code& parameter.
Left out, because they have no error-reporting form and fail only for lack of memory: the
members and operators of `path` (the program builds paths from valid UTF-8 only, so Windows'
conversion cannot fail either, see platform/utf8_path.h), and copying or moving a value.
What the check cannot see: a throwing function taken by address and called later, and code in
a template that is never instantiated. A file the build does not compile fails the check.
Parsing is slow (seconds a file), so a file whose last build (ninja's dependency log) read no
std::filesystem header is skipped: it cannot name std::filesystem. A file not built yet, or
changed since, is parsed.

Usage: check_filesystem_calls.py <repository root> <build folder with compile_commands.json>
       check_filesystem_calls.py --self-test <forms file> <build folder>
The self-test checks a table of forms (tests/filesystem_calls/forms.cpp): every line marked
`// refused` must be named, and no other line.
"""
import concurrent.futures
import functools
import json
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FOLDERS = ("src", "sim", "tools")
CLANG_QUERY = "clang-query-14"

MATCHER = r"""
set output diag
set bind-root false
let throwing functionDecl(
  hasAncestor(namespaceDecl(hasName("::std::filesystem"))),
  unless(isNoThrow()),
  unless(hasAnyParameter(hasType(references(recordDecl(hasName("::std::error_code")))))),
  unless(cxxMethodDecl(ofClass(hasName("::std::filesystem::path")))),
  unless(hasAnyName("operator/", "operator<<", "operator>>", "u8path", "hash_value", "swap")),
  unless(cxxConstructorDecl(anyOf(isCopyConstructor(), isMoveConstructor()))),
  unless(cxxMethodDecl(anyOf(isCopyAssignmentOperator(), isMoveAssignmentOperator()))))
match invocation(hasDeclaration(throwing), unless(isExpansionInSystemHeader())).bind("call")
"""

BINDS = re.compile(r'^(.+?):(\d+):(\d+): note: "call" binds here$')


@functools.lru_cache(maxsize=None)
def compiler_cxx_dirs(compiler: str):
    """The compiler's own C++ library include folders (clang finds the C library by itself)."""
    out = subprocess.run([compiler, "-E", "-v", "-x", "c++", "-std=c++20", "-"], input="",
                         capture_output=True, text=True).stderr
    dirs, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...>"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside and "/c++" in line:
            dirs.append(line.strip())
    return dirs


def clang_arguments(command: list):
    """The build's compile command as clang arguments: same defines, includes and standard."""
    compiler, args, out, skip = command[0], [], [], False
    for a in command[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = a == "-o"
        elif a.startswith("-W"):
            continue  # warnings are the build's business
        else:
            args.append(a)
    target = pathlib.Path(compiler).name.split("-g++")[0]
    if target.count("-") >= 2:
        out.append("--target=" + target)
    out.append("-nostdinc++")
    for d in compiler_cxx_dirs(compiler):
        out += ["-isystem", d]
    return out + [a for a in args if not a.endswith((".cpp", ".cc"))] + ["-w"]


def filesystem_free_objects(build: pathlib.Path):
    """Objects whose last compile, by ninja's dependency log, read no std::filesystem header, and
    that are newer than every file that compile read (so the log still tells the truth)."""
    r = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True)
    records, current = {}, None
    for line in r.stdout.splitlines() if r.returncode == 0 else []:
        if line and not line[0].isspace():
            current = line.split(": #deps")[0]
            records[current] = [] if line.rstrip().endswith("(VALID)") else None
        elif current and records[current] is not None and line.strip():
            records[current].append(line.strip())

    def mtime(path):
        try:
            return (build / path).stat().st_mtime
        except OSError:
            return None

    free = set()
    fs_header = re.compile(r"/c\+\+/(?:[^/]+/)*(?:filesystem|bits/fs_\w+\.h)$")
    for obj, deps in records.items():
        if not deps or any(fs_header.search(d) for d in deps):
            continue
        built, read = mtime(obj), [mtime(d) for d in deps]
        if built is not None and None not in read and built >= max(read):
            free.add(obj)
    return free


def object_of(command: list):
    return command[command.index("-o") + 1] if "-o" in command else None


def commands_by_file(build: pathlib.Path):
    """Every compile command of each file (a file built for two programs has two)."""
    entries = json.loads((build / "compile_commands.json").read_text())
    by_file = {}
    for e in entries:
        command = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        by_file.setdefault(str(pathlib.Path(e["file"]).resolve()), []).append(command)
    return by_file


def throwing_calls(compiles):
    """(file, line, col) of each throwing call in the given (file, command) compiles, in the
    files themselves or in headers of ours they include."""
    found, failures = set(), []
    with tempfile.NamedTemporaryFile("w", suffix=".query") as q:
        q.write(MATCHER)
        q.flush()

        def query(compile):
            f, command = compile
            return f, subprocess.run([CLANG_QUERY, "-f", q.name, str(f), "--"] +
                                     clang_arguments(command), capture_output=True, text=True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for f, r in pool.map(query, compiles):
                errors = [l for l in r.stderr.splitlines() + r.stdout.splitlines() if ": error:" in l]
                if r.returncode != 0 or errors:
                    failures.append(f"{f}: clang could not parse it:\n  " + "\n  ".join(errors[:5]))
                for line in r.stdout.splitlines():
                    m = BINDS.match(line)
                    if m:
                        found.add((m.group(1), int(m.group(2)), int(m.group(3))))
    return found, failures


def source_line(path: str, line: int) -> str:
    try:
        return pathlib.Path(path).read_text(encoding="utf-8").splitlines()[line - 1].strip()
    except (OSError, IndexError):
        return ""


def check_tree(root: pathlib.Path, build: pathlib.Path) -> int:
    by_file = commands_by_file(build)
    free = filesystem_free_objects(build)
    compiles, problems, skipped = [], [], 0
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*.cpp")):
            commands = by_file.get(str(path.resolve()))
            if commands is None:
                problems.append(f"{path}: not compiled by the build in {build}, so not checked")
                continue
            for command in commands:
                if object_of(command) in free:
                    skipped += 1
                else:
                    compiles.append((path, command))
    if not compiles and not skipped:
        print("no source files found under", root, file=sys.stderr)
        return 1
    found, failures = throwing_calls(compiles)
    problems += failures
    for path, line, col in sorted(found):
        problems.append(f"{path}:{line}:{col}: std::filesystem call that can throw "
                        f"(use its std::error_code form): {source_line(path, line)}")
    for p in problems:
        print(p)
    print(f"{len(compiles)} compiles parsed, {skipped} skipped (no std::filesystem header), "
          f"{len(found)} throwing std::filesystem calls")
    return 1 if problems else 0


def self_test(forms: pathlib.Path, build: pathlib.Path) -> int:
    """Checks the forms table with the flags of any file of the build."""
    by_file = commands_by_file(build)
    command = by_file[next(iter(sorted(by_file)))][0]
    found, failures = throwing_calls([(forms, command[:-1] + [str(forms)])])
    for f in failures:
        print(f)
    named = {line for _, line, _ in found}
    lines = forms.read_text(encoding="utf-8").splitlines()
    wrong = 0
    for number, text in enumerate(lines, 1):
        if "// refused" in text or "// passes" in text:
            refused = "// refused" in text
            ok = (number in named) == refused
            wrong += not ok
            print(f"{'ok ' if ok else 'BAD'} {'refused' if number in named else 'passed '}"
                  f"  {forms.name}:{number}: {text.split('//')[0].strip()}")
    unmarked = sorted(n for n in named if "// refused" not in lines[n - 1])
    for n in unmarked:
        if "// passes" not in lines[n - 1]:
            wrong += 1
            print(f"BAD refused  {forms.name}:{n}: {lines[n - 1].strip()} (line not in the table)")
    print(f"{wrong} forms judged wrongly")
    return 1 if wrong or failures else 0


def main() -> int:
    if not shutil.which(CLANG_QUERY):
        print(f"{CLANG_QUERY} not found (scripts/install-deps.sh installs clang-tools-14)")
        return 1
    if len(sys.argv) == 4 and sys.argv[1] == "--self-test":
        return self_test(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    return check_tree(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]))


if __name__ == "__main__":
    sys.exit(main())
