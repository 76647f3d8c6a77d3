#!/usr/bin/env python3
"""Fails when code under src/, sim/ or tools/ calls a std::filesystem function in its throwing
form. Every such function has an overload that reports through a std::error_code instead; an
exception from the throwing one would end the program from whatever thread made the call.

A call passes when its last argument is a variable that the same file declares as a
std::error_code. A range-for over a directory iterator fails too: its increment throws.
Usage: check_filesystem_calls.py <repository root>
"""
import pathlib
import re
import sys

FOLDERS = ("src", "sim", "tools")

# The std::filesystem functions (and iterator constructors) that have an error_code overload.
THROWING = {
    "absolute", "canonical", "copy", "copy_file", "copy_symlink", "create_directories",
    "create_directory", "create_directory_symlink", "create_hard_link", "create_symlink",
    "current_path", "directory_iterator", "equivalent", "exists", "file_size", "hard_link_count",
    "is_block_file", "is_character_file", "is_directory", "is_empty", "is_fifo", "is_other",
    "is_regular_file", "is_socket", "is_symlink", "last_write_time", "permissions", "proximate",
    "read_symlink", "recursive_directory_iterator", "relative", "remove", "remove_all", "rename",
    "resize_file", "space", "status", "symlink_status", "temp_directory_path",
    "weakly_canonical",
}


def without_comments_and_strings(text: str) -> str:
    """The text with comments and string/char literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text: str, open_paren: int):
    """The top-level arguments of the call whose "(" is at open_paren, or None if unclosed."""
    depth, start, args = 0, open_paren + 1, []
    for i in range(open_paren, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i].strip())
                return [a for a in args if a]
        elif c == "," and depth == 1:
            args.append(text[start:i].strip())
            start = i + 1
    return None


def check_file(path: pathlib.Path):
    code = without_comments_and_strings(path.read_text(encoding="utf-8", errors="replace"))
    aliases = {"std::filesystem"} | set(
        re.findall(r"namespace\s+(\w+)\s*=\s*std::filesystem\s*;", code))
    error_codes = set(re.findall(r"std::error_code\s+(\w+)", code))
    prefix = "|".join(re.escape(a) for a in sorted(aliases))
    problems = []
    call = re.compile(r"(?<![\w:])(?:" + prefix + r")::(\w+)\s*(\(|\{)")
    for m in call.finditer(code):
        name = m.group(1)
        if name not in THROWING:
            continue
        line = code.count("\n", 0, m.start()) + 1
        args = arguments(code, m.end() - 1)
        last = args[-1] if args else ""
        if not (re.fullmatch(r"\w+", last) and last in error_codes):
            problems.append(f"{path}:{line}: {name}() without a std::error_code argument")
    ranged = re.compile(r"for\s*\([^;)]*:\s*(?:" + prefix + r")::(?:recursive_)?directory_iterator")
    for m in ranged.finditer(code):
        line = code.count("\n", 0, m.start()) + 1
        problems.append(f"{path}:{line}: range-for over a directory iterator (its increment throws)")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    problems, checked = [], 0
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                checked += 1
                problems += check_file(path)
    for p in problems:
        print(p)
    if checked == 0:
        print("no source files found under", root, file=sys.stderr)
        return 1
    print(f"{checked} files checked, {len(problems)} throwing std::filesystem calls")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
