#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps.

Used once for UI/Fonts/Aldrich-Regular.ttf (see UI/Fonts/README.md); WOFF is
only a zlib-compressed table directory, so the result is byte-for-byte the
font the foundry built.

    python3 tools-dev/woff_to_ttf.py in.woff out.ttf
"""
import struct
import sys
import zlib


def unwoff(data: bytes) -> bytes:
    if len(data) < 44 or data[:4] != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    flavor, length, num_tables = struct.unpack(">4sIH", data[4:14])
    if length != len(data):
        raise ValueError("WOFF length field does not match the file")
    entries = []
    for i in range(num_tables):
        tag, offset, comp_len, orig_len, checksum = struct.unpack(">4sIIII", data[44 + 20 * i:64 + 20 * i])
        if offset + comp_len > len(data):
            raise ValueError("table %r runs past the end" % tag)
        raw = data[offset:offset + comp_len]
        table = zlib.decompress(raw) if comp_len < orig_len else raw
        if len(table) != orig_len:
            raise ValueError("table %r has the wrong size" % tag)
        entries.append((tag, checksum, table))

    search = 1
    selector = 0
    while search * 2 <= num_tables:
        search *= 2
        selector += 1
    out = bytearray(struct.pack(">4sHHHH", flavor, num_tables, search * 16, selector, num_tables * 16 - search * 16))
    offset = 12 + 16 * num_tables
    body = bytearray()
    for tag, checksum, table in sorted(entries):
        out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table + b"\0" * (-len(table) % 4)
    return bytes(out + body)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        ttf = unwoff(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(ttf)
