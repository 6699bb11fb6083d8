#!/usr/bin/env python3
"""Draws the program icon (a violet-to-pink disc with three white sound arcs) at the given sizes,
as PNG files for the desktop (hicolor) and as one Windows icon with 32-bit images.

    make_icons.py --png-dir DIR [--ico FILE] [--sizes 16,24,...]
"""
import argparse
import math
import os
import struct
import zlib

VIOLET = (0x6C, 0x63, 0xFF)
PINK = (0xFF, 0x4F, 0x9A)


def pixel(x, y, side):
    """RGBA of the pixel centre (x + 0.5, y + 0.5), with 4x4 supersampling for smooth edges."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(4):
        for sx in range(4):
            u = (x + (sx + 0.5) / 4) / side
            v = (y + (sy + 0.5) / 4) / side
            dx, dy = u - 0.5, v - 0.5
            r = math.hypot(dx, dy)
            if r > 0.5:
                continue
            t = (u + v) / 2
            colour = [VIOLET[i] + (PINK[i] - VIOLET[i]) * t for i in range(3)]
            # Sound arcs opening to the right around a dot left of the centre.
            cx, cy = u - 0.38, v - 0.5
            d = math.hypot(cx, cy)
            ang = abs(math.atan2(cy, cx))
            white = d < 0.07 or (ang < 0.8 and any(abs(d - ring) < 0.035 for ring in (0.17, 0.27, 0.37)))
            if white:
                colour = [255, 255, 255]
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 255
    n = 16
    a = acc[3] / n
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[i] / (acc[3] / 255))) for i in range(3)) + (int(round(a)),)


def draw(side):
    return [[pixel(x, y, side) for x in range(side)] for y in range(side)]


def png(rows):
    side = len(rows)
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit BGRA image as an icon entry: header, colours bottom-up, and the AND mask."""
    side = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_row = ((side + 31) // 32) * 4
    mask = b"\x00" * (mask_row * side)
    return header + colours + mask


def ico(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for side, rows in images:
        blob = png(rows) if side >= 256 else dib(rows)
        entries.append(struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--png-dir")
    ap.add_argument("--ico")
    ap.add_argument("--sizes", default="16,24,32,48,64,128,256")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    images = [(s, draw(s)) for s in sizes]
    if args.png_dir:
        os.makedirs(args.png_dir, exist_ok=True)
        for side, rows in images:
            with open(os.path.join(args.png_dir, f"{side}.png"), "wb") as f:
                f.write(png(rows))
    if args.ico:
        with open(args.ico, "wb") as f:
            f.write(ico(images))


if __name__ == "__main__":
    main()
