#!/usr/bin/env python3
"""Draws zelkor.png, the engine's logo in xboard's engine list: a king beside a large Z, 100 x 50 pixels
(the size xboard's plugin logos have). Only the standard library: the shapes are sampled 4 x 4 times per
pixel for smooth edges and written as an RGB PNG.

    packaging/draw_logo.py packaging/zelkor.png
"""
import struct
import sys
import zlib

WIDTH, HEIGHT, SAMPLES = 100, 50, 4
BACKGROUND = (28, 40, 56)
GOLD = (232, 182, 72)
WHITE = (240, 240, 236)


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def king(x, y):
    # Cross, head, body flaring out to the collar, and a two-step base.
    return (
        (23.0 <= x <= 27.0 and 3.0 <= y <= 15.0)
        or (19.0 <= x <= 31.0 and 6.0 <= y <= 10.0)
        or in_ellipse(x, y, 25.0, 19.5, 6.5, 5.5)
        or in_polygon(x, y, [(18.0, 24.0), (32.0, 24.0), (36.0, 38.0), (14.0, 38.0)])
        or (12.0 <= x <= 38.0 and 38.0 <= y <= 42.0)
        or (10.0 <= x <= 40.0 and 43.0 <= y <= 47.0)
    )


def letter_z(x, y):
    top = 55.0 <= x <= 93.0 and 5.0 <= y <= 12.0
    bottom = 55.0 <= x <= 93.0 and 38.0 <= y <= 45.0
    diagonal = in_polygon(x, y, [(84.0, 12.0), (93.0, 12.0), (64.0, 38.0), (55.0, 38.0)])
    return top or bottom or diagonal


def pixel(px, py):
    colour = [0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            shade = GOLD if king(x, y) else WHITE if letter_z(x, y) else BACKGROUND
            for i in range(3):
                colour[i] += shade[i]
    return bytes(round(c / (SAMPLES * SAMPLES)) for c in colour)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    png = (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(rows, 9))
        + chunk(b"IEND", b"")
    )
    with open(sys.argv[1] if len(sys.argv) > 1 else "zelkor.png", "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
