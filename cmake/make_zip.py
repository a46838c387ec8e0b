#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on the files' contents and names.

    make_zip.py ZIP EPOCH FOLDER ENTRY...

Each ENTRY (a path relative to FOLDER) is stored under that name, in the
order given, with the time EPOCH (seconds, UTC), mode 0644 and no extra
fields: the zip tools of the system put the files' access and change times
in such fields, which differ from build to build.
"""
import sys
import time
import zipfile


def main(zip_path, epoch, folder, entries):
    when = time.gmtime(max(int(epoch), 315532800))[:6]  # zip times start in 1980
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o100644 << 16
            with open(f"{folder}/{name}", "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
