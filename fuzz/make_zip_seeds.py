#!/usr/bin/env python3
"""Writes the zip target's seed archives into corpus/zip (kept small: the fuzzer mutates them)."""
import io
import os
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "zip")
NAMES = ["adb.exe", "AdbWinApi.dll", "AdbWinUsbApi.dll"]


def archive(entries, method=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
    return buf.getvalue()


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


os.makedirs(OUT, exist_ok=True)
full = [(n, n.encode() * 3) for n in NAMES]
write("stored_flat.zip", archive(full))
write("deflated_in_folder.zip",
      archive([("platform-tools/" + n, d * 20) for n, d in full]
              + [("platform-tools/fastboot.exe", b"fb")], zipfile.ZIP_DEFLATED))
write("one_missing.zip", archive(full[:2]))
write("hostile_names.zip", archive([("../adb.exe", b"a"), ("C:\\t\\AdbWinApi.dll", b"b"),
                                    ("/abs/AdbWinUsbApi.dll", b"c"), ("..\\..\\x", b"d")]))
write("repeated_name.zip", archive(full + [("adb.exe", b"second")], zipfile.ZIP_DEFLATED))
write("empty.zip", archive([]))
