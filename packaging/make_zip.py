#!/usr/bin/env python3
"""Writes a ZIP archive whose bytes depend only on the files' names and contents.

  make_zip.py OUT.zip FILE...

Entries are stored flat, by base name, in the order given, deflated at level 9, each with the
time of SOURCE_DATE_EPOCH (UTC; the ZIP format starts in 1980), the same permissions, and no
extra fields. The archive is written beside OUT and then moved into place.
"""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a ZIP entry can hold


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_zip.py OUT.zip FILE...")
    out, files = sys.argv[1], sys.argv[2:]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None or not epoch.isdigit():
        sys.exit("make_zip.py: SOURCE_DATE_EPOCH must be set (seconds since 1970)")
    stamp = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]
    names = [os.path.basename(f) for f in files]
    if len(set(names)) != len(names):
        sys.exit("make_zip.py: two files have the same name")
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for path, name in zip(files, names):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # the permissions below are Unix ones
            info.external_attr = 0o100644 << 16  # a regular file, rw-r--r--
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
