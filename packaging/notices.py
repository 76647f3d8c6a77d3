#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES for the release from what really went into the executable.

  notices.py --map TirvaActivator.map --build BUILD_DIR --source SOURCE_DIR --out THIRD-PARTY-NOTICES.txt
  notices.py --map TirvaActivator.map --build BUILD_DIR --source SOURCE_DIR --list-packages

--list-packages prints, instead, the Debian packages the notices name (one a line, sorted):
what packaging/build_info.sh lists as linked into the program.

What went in is read from two records of the build, not from a list kept by hand:
  - the linker map: every archive that gave the link a member, and every object file it loaded
    (start-up code, crtbegin/crtend);
  - ninja's dependency log of the build folder: every header compiled into the objects that
    the map shows in the link (the header-only nlohmann/json, and the inline and template code
    of the C++ library).
Each file outside the build and source folders is traced to its Debian package with dpkg -S.
A package without an entry in COMPONENTS below stops the release: a new library in the link
must bring its licence text along. The texts are the packages' own copyright files. The
program's own licence (LICENSE in the source folder, the Apache License 2.0) comes first.
"""
import argparse
import os
import re
import subprocess
import sys

GPL3 = "/usr/share/common-licenses/GPL-3"

# Debian package -> (component, what it puts into the program). Packages of one component share
# one copyright file; each distinct text is written once.
COMPONENTS = {
    "g++-mingw-w64-x86-64-posix": "gcc",
    "gcc-mingw-w64-x86-64-posix": "gcc",
    "gcc-mingw-w64-x86-64-posix-runtime": "gcc",
    "mingw-w64-x86-64-dev": "mingw-w64",
    "mingw-w64-common": "mingw-w64",
    "libz-mingw-w64-dev": "zlib",
    "nlohmann-json3-dev": "json",
}
TITLES = {
    "gcc": "GCC runtime libraries: libstdc++, libgcc, libgcc_eh, crtbegin/crtend "
           "(GPL version 3 with the GCC Runtime Library Exception, version 3.1)",
    "mingw-w64": "mingw-w64 runtime: start-up code, libmingw32, libmingwex, the msvcrt and "
                 "system import libraries, winpthreads (libpthread), and the Windows headers",
    "zlib": "zlib (zlib licence)",
    "json": "nlohmann/json, JSON for Modern C++ (MIT licence)",
}
ORDER = ["gcc", "mingw-w64", "zlib", "json"]


def read_map(map_path):
    """From the linker map: archive -> its members that went into the link, and the object
    files loaded whole."""
    members, objects = {}, set()
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Archive member included"))
    for line in lines[start + 1 :]:
        if line.startswith(("Discarded input sections", "Memory Configuration")):
            break
        m = re.match(r"^(\S+?\.a)\(([^)]+)\)", line)
        if m:
            members.setdefault(m.group(1), set()).add(m.group(2))
    for line in lines:
        m = re.match(r"^LOAD (.+)$", line)
        if m and not m.group(1).endswith(".a") and m.group(1) != "dll stuff":
            objects.add(m.group(1))
    return members, objects


def compiled_headers(build_dir, members, objects):
    """Every file compiled into the linked objects of the build (ninja's dependency log). The
    members of the build's own archives are traced to their objects through ninja's graph."""
    ours = [o for o in objects if not os.path.isabs(o) and o.endswith(".obj")]
    for archive, names in members.items():
        if os.path.isabs(archive):
            continue
        q = subprocess.run(["ninja", "-C", build_dir, "-t", "query", archive], check=True,
                           capture_output=True, text=True).stdout
        inputs = [l.strip() for l in q.splitlines() if l.startswith("    ")]
        ours += [i for i in inputs if os.path.basename(i) in names]
    if not ours:
        return set()
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"] + sorted(set(ours)), check=True,
                         capture_output=True, text=True).stdout
    return {l.strip() for l in out.splitlines() if l.startswith("    ")}


def owners(paths, ours):
    """Path -> its Debian package ("?" when none owns it); the project's own files are left
    out. One dpkg query for all of them, a second for the ones known by another name."""
    result = {}
    wanted = {}
    def is_ours(path):
        return any(path.startswith(d + os.sep) for d in ours)

    for p in paths:
        # The map and the dependency log name the build's own files relative to its folder.
        norm = os.path.normpath(os.path.join(ours[0], p))
        if is_ours(norm):
            # A link from the build folder to a system folder (the nlohmann headers) is not ours.
            norm = os.path.realpath(norm)
            if is_ours(norm):
                continue
        wanted[p] = norm
    for attempt in (lambda n: n, os.path.realpath):
        todo = {p: attempt(n) for p, n in wanted.items() if p not in result}
        if not todo:
            break
        r = subprocess.run(["dpkg", "-S"] + sorted(set(todo.values())), capture_output=True,
                           text=True)
        found = {}
        for line in r.stdout.splitlines():
            pkgs, _, path = line.partition(": ")
            found[path.strip()] = pkgs.split(",")[0].strip().split(":")[0]  # no ":amd64"
        for p, n in todo.items():
            if n in found:
                result[p] = found[n]
    for p in wanted:
        result.setdefault(p, "?")
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--map", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    out = ap.add_mutually_exclusive_group(required=True)
    out.add_argument("--out")
    out.add_argument("--list-packages", action="store_true")
    args = ap.parse_args()

    # The build folder first: relative paths are relative to it.
    ours = [os.path.realpath(args.build), os.path.realpath(args.source),
            os.path.normpath(os.path.abspath(args.build)),
            os.path.normpath(os.path.abspath(args.source))]
    members, objects = read_map(args.map)
    archives = set(members)
    headers = compiled_headers(args.build, members, objects)
    if not archives or not headers:
        sys.exit("notices: the linker map or the dependency log is empty")

    # Package -> the files of it that went in; headers are counted, not listed.
    by_package, unknown = {}, []
    owner = owners(archives | objects | headers, ours)
    for kind, paths in (("linked", sorted(archives | objects)), ("header", sorted(headers))):
        for p in paths:
            pkg = owner.get(p)
            if pkg is None:
                continue
            if pkg not in COMPONENTS:
                unknown.append(f"{p} ({pkg})")
                continue
            by_package.setdefault(pkg, {"linked": [], "header": []})[kind].append(p)
    if unknown:
        sys.exit("notices: no licence text is known for:\n  " + "\n  ".join(unknown))
    if args.list_packages:
        print("\n".join(sorted(by_package)))
        return

    used = [c for c in ORDER if any(COMPONENTS[p] == c for p in by_package)]
    parts = [
        "THIRD-PARTY NOTICES\n"
        "\n"
        "TirvaActivator.exe itself is licensed under the Apache License, Version 2.0; its text\n"
        "is the first part below. It is linked statically with the following software. Each\n"
        "part after the first gives its copyright and licence text as its Debian package\n"
        "ships it.\n"
    ]
    for c in used:
        parts.append(f"  - {TITLES[c]}")
    parts.append("")
    with open(os.path.join(args.source, "LICENSE"), encoding="utf-8") as f:
        own = f.read()
    parts.append("\n".join(["=" * 78, "TirvaActivator.exe: Apache License, Version 2.0", "=" * 78,
                            "", own.strip("\n"), ""]))
    seen_texts = set()
    for c in used:
        # The package that gives the link its libraries first: its copyright file is the one
        # shown when several packages ship the same text.
        pkgs = sorted((p for p in by_package if COMPONENTS[p] == c),
                      key=lambda p: (not by_package[p]["linked"], p))
        section = ["=" * 78, TITLES[c], "=" * 78, ""]
        for p in pkgs:
            libs = sorted({os.path.basename(os.path.normpath(f)) for f in by_package[p]["linked"]})
            n_headers = len(by_package[p]["header"])
            what = ", ".join(libs) if libs else "headers only"
            if libs and n_headers:
                what += f", and {n_headers} headers"
            section.append(f"Debian package {p}: {what}")
        section.append("")
        for p in pkgs:
            path = f"/usr/share/doc/{p}/copyright"
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if text in seen_texts:
                continue
            seen_texts.add(text)
            section += [f"--- {path} ---", "", text.rstrip("\n"), ""]
        if c == "gcc":
            with open(GPL3, encoding="utf-8") as f:
                section += ["--- GNU General Public License, version 3 (" + GPL3 + ") ---", "",
                            f.read().rstrip("\n"), ""]
        parts.append("\n".join(section))
    with open(args.out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(parts) + "\n")

    for p in sorted(by_package):
        libs = sorted({os.path.basename(os.path.normpath(f)) for f in by_package[p]["linked"]})
        print(f"notices: {p}: {len(libs)} linked ({' '.join(libs)}), "
              f"{len(by_package[p]['header'])} headers", file=sys.stderr)


if __name__ == "__main__":
    main()
