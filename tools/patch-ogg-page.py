#!/usr/bin/python3
"""Copies an Ogg file with fields of its last page changed, the page's
checksum made anew, for damaged test files that still pass the page check.

Usage: /usr/bin/python3 tools/patch-ogg-page.py IN OUT [granule=N] [flags=N] [serial=N]
  granule  the page's granule position (the stream's length in frames)
  flags    the header type byte (1 continued, 2 first page of a stream, 4 last)
  serial   the stream's serial number
"""
import struct
import sys


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        table.append(r & 0xFFFFFFFF)
    return table


TABLE = crc_table()


def ogg_crc(data):
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ TABLE[((c >> 24) & 0xFF) ^ b]
    return c


def last_page(data):
    at = 0
    last = None
    while at + 27 <= len(data):
        if data[at:at + 4] != b"OggS":
            sys.exit("patch-ogg-page: no Ogg page at byte %d" % at)
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        last = (at, size)
        at += size
    if last is None:
        sys.exit("patch-ogg-page: no page")
    return last


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    data = bytearray(open(sys.argv[1], "rb").read())
    at, size = last_page(data)
    for change in sys.argv[3:]:
        name, value = change.split("=", 1)
        if name == "granule":
            struct.pack_into("<q", data, at + 6, int(value, 0))
        elif name == "flags":
            data[at + 5] = int(value, 0)
        elif name == "serial":
            struct.pack_into("<I", data, at + 14, int(value, 0))
        else:
            sys.exit("patch-ogg-page: no field %s" % name)
    struct.pack_into("<I", data, at + 22, 0)
    struct.pack_into("<I", data, at + 22, ogg_crc(bytes(data[at:at + size])))
    open(sys.argv[2], "wb").write(data)


main()
