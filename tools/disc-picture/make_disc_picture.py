#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the CD check's disc picture (bitmap 141): a CD seen at a slant, 311 x 173 pixels,
24-bit RGB, written as PNG with the standard library only.

The disc is the set of points of the picture projection used by the result graph:
    x = u cos(t) + 152,  y = v sin(t) - v cos(t) tan(38 deg) + 80,  v = u * 8.5 / 20
for a picture radius u. Each pixel is mapped back to (u, t) and shaded by the ring it falls
in; the playing area runs from u = 60 (25 mm) to u = 140 (58 mm).

Usage: make_disc_picture.py [output.png]   (default: resources/images/disc_141.png)
"""
import colorsys
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 311, 173
CENTRE_X, CENTRE_Y = 152, 80
SQUASH = 8.5 / 20.0
TILT = math.tan(0.6632245555555555)  # 38 degrees, as the projection takes it
SUPERSAMPLE = 4

BACKGROUND = (224, 224, 224)

# Picture radii of the disc's rings (u(r) = (r - 25) * 80 / 33 + 60 for r in mm).
HOLE = 18.0          # 7.5 mm centre hole
HOLE_EDGE = 19.5
STACK_RING = (33.0, 35.5)
CLAMP_END = 40.0     # end of the clear clamping area
MIRROR_END = 53.0    # mirror band
PLAY_START = 60.0
PLAY_END = 140.0
RIM_START = 143.5
DISC_END = 145.5


def to_disc(dx, dy):
    """Picture radius u and angle t (radians) of a picture offset from the disc centre."""
    along = (dy + SQUASH * TILT * dx) / SQUASH  # u sin(t)
    return math.hypot(dx, along), math.atan2(along, dx)


def mix(a, b, k):
    return tuple(a[i] * (1.0 - k) + b[i] * k for i in range(3))


def scale(c, k):
    return tuple(v * k for v in c)


def silver(u, t, base):
    """Brushed-metal brightness: two reflection lobes across the disc plus a soft radial fall."""
    lobe = 0.16 * math.cos(2.0 * (t - math.radians(35.0))) + 0.06 * math.cos(t - math.radians(210.0))
    radial = 0.04 * math.cos(u / 145.0 * math.pi)
    k = base + lobe + radial
    return (k * 236.0, k * 238.0, k * 242.0)


def sheen(u, t):
    """Faint diffraction rainbow, strongest in two bands of angle over the playing area."""
    band = max(0.0, math.cos(2.0 * (t - math.radians(120.0)))) ** 3
    fade = math.sin(math.pi * min(1.0, max(0.0, (u - PLAY_START) / (PLAY_END - PLAY_START))))
    hue = (math.degrees(t) / 180.0 + u / 90.0) % 1.0
    rgb = colorsys.hsv_to_rgb(hue, 0.55, 1.0)
    return tuple(c * 255.0 for c in rgb), 0.22 * band * (0.35 + 0.65 * fade)


def shade(dx, dy):
    u, t = to_disc(dx, dy)
    if u < HOLE:
        return BACKGROUND
    if u > DISC_END:
        su, _ = to_disc(dx - 2.0, dy - 3.0)
        return scale(BACKGROUND, 0.93) if su <= DISC_END and u < DISC_END + 8.0 else BACKGROUND
    if u < HOLE_EDGE:
        return (168.0, 172.0, 176.0)
    if u < CLAMP_END:
        clear = mix(BACKGROUND, (196.0, 204.0, 212.0), 0.55)
        if STACK_RING[0] <= u < STACK_RING[1]:
            clear = scale(clear, 0.88)
        return clear
    if u < MIRROR_END:
        return silver(u, t, 0.86)
    if u < PLAY_START - 1.0:
        return silver(u, t, 0.74)
    if u < PLAY_START:
        return silver(u, t, 0.66)
    if u < PLAY_END:
        ripple = 0.012 * math.sin(u * 1.7)
        colour, weight = sheen(u, t)
        return mix(silver(u, t, 0.76 + ripple), colour, weight)
    if u < PLAY_END + 1.0:
        return silver(u, t, 0.66)
    if u < RIM_START:
        return silver(u, t, 0.72)
    return (150.0, 154.0, 160.0)


def render():
    rows = []
    step = 1.0 / SUPERSAMPLE
    count = SUPERSAMPLE * SUPERSAMPLE
    for py in range(HEIGHT):
        row = bytearray([0])  # PNG filter type 0
        for px in range(WIDTH):
            acc = [0.0, 0.0, 0.0]
            for j in range(SUPERSAMPLE):
                dy = py + (j + 0.5) * step - (CENTRE_Y + 0.5)
                for i in range(SUPERSAMPLE):
                    dx = px + (i + 0.5) * step - (CENTRE_X + 0.5)
                    c = shade(dx, dy)
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            row += bytes(max(0, min(255, int(round(a / count)))) for a in acc)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "resources", "images", "disc_141.png")
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default)
    write_png(path, render())
    print(path)


if __name__ == "__main__":
    main()
