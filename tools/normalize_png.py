#!/usr/bin/env python3
"""Rewrites a PNG as exactly IHDR, one IDAT and IEND: 8-bit RGBA (colour type 6), not
interlaced, every other chunk dropped. With --clear-border N it also checks that the outer N
pixels on every side are fully transparent.

usage: normalize_png.py [--clear-border N] INPUT OUTPUT
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        yield kind, body
        at += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("no IEND chunk")


def unfilter(raw, width, height, bpp=4):
    stride = width * bpp
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError("unknown filter type %d" % kind)
        rows.append(bytes(line))
        previous = line
    return rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main(argv):
    border = 0
    if len(argv) == 5 and argv[1] == "--clear-border":
        border, argv = int(argv[2]), [argv[0]] + argv[3:]
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        data = f.read()

    header, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", header)
    if (depth, colour, compression, filtering, interlace) != (8, 6, 0, 0, 0):
        raise ValueError("expected 8-bit RGBA, not interlaced; got depth %d colour type %d interlace %d"
                         % (depth, colour, interlace))

    raw = zlib.decompress(idat)
    rows = unfilter(raw, width, height)
    if border:
        for y, row in enumerate(rows):
            for x in range(width):
                inside = border <= x < width - border and border <= y < height - border
                if not inside and row[4 * x + 3] != 0:
                    raise ValueError("%s: pixel (%d, %d) is not transparent" % (argv[1], x, y))

    out = SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except ValueError as error:
        sys.exit("normalize_png.py: %s" % error)
