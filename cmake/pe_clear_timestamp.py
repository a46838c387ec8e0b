#!/usr/bin/env python3
"""Sets the link time in a PE file's header to 0 and its checksum to match.

binutils' objcopy and strip write the current time into every PE file they
touch, and no option of theirs keeps the linker's 0, so the packages call
this after them to get the same bytes from every build of one commit.
    pe_clear_timestamp.py FILE...
"""
import struct
import sys


def checksum(data, skip):
    """The PE checksum: 16-bit words added with end-around carry, leaving
    out the checksum field at `skip`, plus the file's length."""
    padded = data + b"\0" * (len(data) % 2)
    words = memoryview(padded).cast("H")
    total = sum(words) - sum(words[skip // 2:skip // 2 + 2])
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def clear(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (header,) = struct.unpack_from("<I", data, 0x3C)
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE file")
    struct.pack_into("<I", data, header + 8, 0)  # TimeDateStamp
    field = header + 24 + 64  # CheckSum: the same place in PE32 and PE32+
    struct.pack_into("<I", data, field, 0)
    struct.pack_into("<I", data, field, checksum(bytes(data), field))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for name in sys.argv[1:]:
        clear(name)
