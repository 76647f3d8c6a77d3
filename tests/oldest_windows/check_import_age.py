#!/usr/bin/env python3
"""Fails when a program imports, the ordinary way, a function that Windows 7 SP1 does not have.

The loader resolves every ordinary import before the program's first instruction; one that the
system lacks makes it refuse the program with its own "entry point not found" dialog, so the
program's own version check could never tell the user which Windows it needs. Functions of newer
systems are looked up at run time instead (src/platform/newer_windows_win.h), and delay-loaded
DLLs (cmake/imports.cmake) are resolved at their first call, after that check; neither is in the
import table this reads.

How new a function is comes from the mingw-w64 headers: declared.h, the system headers the
program includes, is preprocessed for Windows 7 (_WIN32_WINNT=0x0601) and for Windows 10
(0x0A00). A function declared only for Windows 10 is newer than Windows 7. The headers declare
some newer functions without a version guard, and some of msvcrt.dll's start-up functions in no
public header: newer_than_headers_say.txt gives each such function its oldest Windows, from
Microsoft's documentation, and wins over the headers. A function that neither the headers nor
that list know fails too: its age must be looked up and written down.

Usage: check_import_age.py --compiler CXX --objdump OBJDUMP PROGRAM...
       check_import_age.py --compiler CXX --objdump OBJDUMP --expect NAME,... PROGRAM
  With --expect the check passes only when the refused functions are exactly NAME,... (its own
  test, on a program made to import them).
"""
import argparse
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
WINDOWS_7 = 0x0601
WINDOWS_10 = 0x0A00
VERSION_NAMES = {0x0501: "Windows XP", 0x0600: "Windows Vista", 0x0601: "Windows 7",
                 0x0602: "Windows 8", 0x0603: "Windows 8.1", 0x0A00: "Windows 10"}


def declared_functions(compiler, version):
    """Every name the headers declare as a function (a name followed by "(") for `version`."""
    text = subprocess.run(
        [compiler, "-x", "c++", "-E", "-P", "-DUNICODE", "-D_UNICODE",
         f"-D_WIN32_WINNT=0x{version:04X}", str(HERE / "declared.h")],
        check=True, capture_output=True, text=True).stdout
    return set(re.findall(r"\b([A-Za-z_]\w*)\s*\(", text))


def listed_ages():
    """newer_than_headers_say.txt: name -> oldest Windows (_WIN32_WINNT value)."""
    ages = {}
    for line in (HERE / "newer_than_headers_say.txt").read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            name, version = line.split()[:2]
            ages[name] = int(version, 16)
    return ages


def imports(objdump, program):
    """(dll, function) of every ordinary import; function None for one imported by ordinal."""
    dump = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                          text=True).stdout
    found = []
    dll = None
    for line in dump.splitlines():
        if line.startswith("The ") and "Import Tables" not in line:
            dll = None
            continue
        name = re.match(r"\s*DLL Name: (\S+)", line)
        if name:
            dll = name.group(1)
            continue
        if not line.strip():
            dll = None  # a DLL's list of functions ends with an empty line
            continue
        if dll is None or "Member-Name" in line:
            continue
        entry = re.match(r"\s*[0-9a-fA-F]+\s+\d+\s+(\S+)\s*$", line)
        found.append((dll, entry.group(1) if entry else None))
    return found


def refusals(program, args, old, new, ages):
    """The imports of `program` that Windows 7 SP1 lacks or whose age is unknown, as texts."""
    refused = {}
    for dll, function in imports(args.objdump, program):
        if function is None:
            refused[f"{dll}#ordinal"] = f"imports a function of {dll} by ordinal, whose age " \
                                        "cannot be told"
        elif function in ages:
            if ages[function] > WINDOWS_7:
                since = VERSION_NAMES.get(ages[function], f"0x{ages[function]:04X}")
                refused[function] = f"imports {function} ({dll}), which is there only since " \
                                    f"{since} (newer_than_headers_say.txt)"
        elif function in old:
            continue
        elif function in new:
            refused[function] = f"imports {function} ({dll}), which the headers declare only " \
                                "for Windows newer than 7"
        else:
            refused[function] = f"imports {function} ({dll}), which the headers do not declare: " \
                                "add it with its oldest Windows to newer_than_headers_say.txt"
    return refused


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--expect")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()

    old = declared_functions(args.compiler, WINDOWS_7)
    new = declared_functions(args.compiler, WINDOWS_10)
    if "CreateProcessW" not in old or "GetDpiForWindow" not in new - old:
        sys.exit("the headers' declarations could not be read (CreateProcessW for Windows 7, "
                 "GetDpiForWindow for Windows 10 only)")
    ages = listed_ages()

    if args.expect is not None:
        expected = set(args.expect.split(","))
        refused = refusals(args.programs[0], args, old, new, ages)
        if set(refused) != expected:
            sys.exit(f"{args.programs[0]}: expected to refuse exactly {sorted(expected)}, "
                     f"refused {sorted(refused)}:\n  " + "\n  ".join(refused.values()))
        print("\n".join(f"{args.programs[0]} {text}" for text in refused.values()))
        return

    problems = []
    for program in args.programs:
        problems += [f"{program} {text}" for text in refusals(program, args, old, new,
                                                               ages).values()]
    if problems:
        sys.exit("Imports that Windows 7 SP1 does not have (find them at run time, see "
                 "src/platform/newer_windows_win.h):\n  " + "\n  ".join(problems))
    print(f"every import of {len(args.programs)} program(s) is there on Windows 7 SP1")


if __name__ == "__main__":
    main()
