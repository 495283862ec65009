#!/usr/bin/env python3
"""Draws the simple icons of one deliverable: each icon id gets its own shape,
each deliverable its own colours. Usage: make_icons.py OUTDIR HUE"""
import colorsys
import struct
import sys

IDS = [101, 102, 103, 104, 105, 106, 107, 108, 111, 112]
SIZE = 32


def pixel(x, y, shape, fg, bg):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    inside = {
        0: abs(dx) < 12 and abs(dy) < 12,
        1: dx * dx + dy * dy < 150,
        2: abs(dx) + abs(dy) < 14,
        3: abs(dx) < 4 or abs(dy) < 4,
        4: dy > -12 and abs(dx) < (dy + 12) / 2,
        5: 60 < dx * dx + dy * dy < 190,
        6: (x // 8 + y // 8) % 2 == 0,
        7: abs(dx - dy) < 4 or abs(dx + dy) < 4,
        8: abs(dx) < 12 and abs(dy) < 12 and not (abs(dx) < 6 and abs(dy) < 6),
        9: y > x,
    }[shape]
    edge = x in (0, SIZE - 1) or y in (0, SIZE - 1)
    return (0, 0, 0, 255) if edge else (fg if inside else bg)


def icon(shape, hue):
    def rgba(h, l, s):
        r, g, b = colorsys.hls_to_rgb(h, l, s)
        return (int(b * 255), int(g * 255), int(r * 255), 255)  # BGRA
    fg, bg = rgba(hue, 0.35, 0.8), rgba(hue, 0.85, 0.6)
    rows = b"".join(
        bytes(sum((pixel(x, y, shape, fg, bg) for x in range(SIZE)), ()))
        for y in reversed(range(SIZE)))
    mask = b"\0" * (SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    image = header + rows + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def main():
    outdir, hue = sys.argv[1], float(sys.argv[2])
    for shape, icon_id in enumerate(IDS):
        with open(f"{outdir}/icon{icon_id}.ico", "wb") as f:
            f.write(icon(shape, hue))


if __name__ == "__main__":
    main()
