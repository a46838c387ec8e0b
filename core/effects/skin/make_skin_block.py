#!/usr/bin/env python3
"""Turns a skin source file (KEY VALUE lines) into a skin block.

    make_skin_block.py SOURCE OUTPUT

The block's layout is in README.md beside this script. Keys are written in
the order of the source file; the kind of each value follows from its key's
first part (colours everywhere but metric.* and font.*).
"""
import struct
import sys

BLOCK_SIZE = 7122
MAGIC = b".SHE\0"
VERSION = 1
COLOUR, INTEGER, TEXT = 1, 2, 3


def record(kind, key, value):
    name = key.encode("ascii")
    if len(name) > 255 or len(value) > 255:
        raise ValueError(f"{key}: key or value too long")
    return bytes([kind, len(name), len(value)]) + name + value


def encode(key, text):
    if key == "font.face":
        return record(TEXT, key, text.encode("utf-8"))
    if key.startswith("metric.") or key.startswith("font."):
        return record(INTEGER, key, struct.pack("<h", int(text)))
    if len(text) != 7 or not text.startswith("#"):
        raise ValueError(f"{key}: colour {text!r} is not #RRGGBB")
    return record(COLOUR, key, bytes.fromhex(text[1:]))


def build(lines):
    records = b""
    seen = set()
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, _, value = line.partition(" ")
        value = value.strip()
        if not value:
            raise ValueError(f"line {number}: {key} has no value")
        if key in seen:
            raise ValueError(f"line {number}: {key} given twice")
        seen.add(key)
        records += encode(key, value)
    header = MAGIC + bytes([VERSION]) + struct.pack("<H", len(records))
    block = header + records
    if len(block) > BLOCK_SIZE:
        raise ValueError("the records do not fit in the block")
    return block + bytes(BLOCK_SIZE - len(block))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_skin_block.py SOURCE OUTPUT")
    with open(sys.argv[1], encoding="utf-8") as source:
        try:
            block = build(source.readlines())
        except ValueError as error:
            sys.exit(f"{sys.argv[1]}: {error}")
    with open(sys.argv[2], "wb") as output:
        output.write(block)


if __name__ == "__main__":
    main()
