#!/usr/bin/env python3
"""Writes a ZIP archive whose bytes depend only on the files' names and contents.

  make_zip.py OUT.zip FOLDER FILE...

The archive holds one folder, FOLDER/, and in it the files by base name, in the order given:
unpacked anywhere, they land together in a folder of their own. The folder's entry comes
first; the files are deflated at level 9. Every entry has the time of SOURCE_DATE_EPOCH (UTC;
the ZIP format starts in 1980), fixed permissions, and no extra fields. The archive is written
beside OUT and then moved into place.
"""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a ZIP entry can hold


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_zip.py OUT.zip FOLDER FILE...")
    out, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not folder or "/" in folder or "\\" in folder or folder in (".", ".."):
        sys.exit("make_zip.py: FOLDER must be one plain folder name")
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None or not epoch.isdigit():
        sys.exit("make_zip.py: SOURCE_DATE_EPOCH must be set (seconds since 1970)")
    stamp = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]
    names = [os.path.basename(f) for f in files]
    if len(set(names)) != len(names):
        sys.exit("make_zip.py: two files have the same name")
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        top = zipfile.ZipInfo(folder + "/", date_time=stamp)
        top.create_system = 3
        top.external_attr = (0o040755 << 16) | 0x10  # a directory, rwxr-xr-x; MS-DOS: directory
        z.writestr(top, b"")
        for path, name in zip(files, names):
            info = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
            info.create_system = 3  # the permissions below are Unix ones
            info.external_attr = 0o100644 << 16  # a regular file, rw-r--r--
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
