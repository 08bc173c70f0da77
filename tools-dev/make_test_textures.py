#!/usr/bin/env python3
"""Writes the small images the texture cache test compiles in as resources.

Run from the repository root: python3 tools-dev/make_test_textures.py
The pixel values are the ones tests/engine/tst_texturecache.cpp expects.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "engine", "texturecache")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def png(width, height, colour_type, rows):
    """colour_type 6: RGBA rows of 4-tuples; 0: grey rows of ints."""
    raw = b""
    for row in rows:
        raw += b"\x00"
        for p in row:
            raw += bytes(p) if colour_type == 6 else bytes([p])
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def checker_pixel(x, y):
    return (10 + 40 * x, 20 + 50 * y, 7 * (x + y), 255 - 30 * x * y)


def main():
    os.makedirs(OUT, exist_ok=True)
    checker = png(4, 3, 6, [[checker_pixel(x, y) for x in range(4)] for y in range(3)])
    grey = png(2, 2, 0, [[0, 85], [170, 255]])
    files = {
        "checker.png": checker,
        "grey.png": grey,
        # A file cut off inside its first chunk, as a damaged download would be.
        "truncated.png": checker[:40],
        "notanimage.png": b"This is text, not a picture.\n",
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
