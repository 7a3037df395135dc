#!/usr/bin/python3
"""Writes the renderers' built-in line sprite: an 8 x 8 RGBA PNG, every row
white with the same soft alpha profile across the stroke.

Run from the project root: /usr/bin/python3 tools/make-line-sprite.py
The output (assets/art/default-line.png) is committed; the build embeds it.
"""
import struct
import sys
import zlib

ALPHA_PROFILE = [2, 33, 192, 255, 255, 192, 33, 2]
SIZE = 8


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def line_sprite_png():
    row = b"\x00" + b"".join(bytes((255, 255, 255, a)) for a in ALPHA_PROFILE)  # filter 0
    raw = row * SIZE
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/art/default-line.png"
    with open(out, "wb") as f:
        f.write(line_sprite_png())
