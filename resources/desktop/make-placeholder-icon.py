#!/usr/bin/env python3
"""Draws the program's stand-in icon (a record platter on a rounded tile) as PNG files, one
per size, for desktops to show until the skin's own artwork exists.

Usage: make-placeholder-icon.py OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/<SIZE>.png
"""
import math
import os
import struct
import sys
import zlib

TILE = (0x1E, 0x22, 0x2B)
PLATTER = (0x0B, 0x0C, 0x10)
GROOVE = (0x2A, 0x2D, 0x36)
LABEL = (0xE8, 0x6A, 0x17)
SAMPLES = 4  # per axis: edges are smoothed by averaging sub-pixels


def colour_at(x, y):
    """The colour and coverage at a point of the unit square (0..1 on both axes)."""
    # Tile: a square with corners rounded at 18% of the side.
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    d = math.hypot(x - 0.5, y - 0.5)
    if d < 0.07:
        return PLATTER
    if d < 0.16:
        return LABEL
    if d < 0.40:
        return GROOVE if int(d * 60) % 3 == 0 else PLATTER
    return TILE


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type "none"
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes(4)
            else:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (SAMPLES * SAMPLES)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9)) \
        + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for size in sys.argv[2:]:
        write_png(os.path.join(folder, size + ".png"), int(size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
