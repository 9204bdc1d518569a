#!/usr/bin/env python3
"""Draws the Kestrovan logo and writes it as resources/kestrovan_logo_red.png.

A thick ring crossed by a lightning bolt that reaches beyond the ring at the
upper right and the lower left, in one flat red on transparency. The ring is
cut back a little around the bolt so the two shapes stay apart. Edges are
anti-aliased from signed distances (coverage = 0.5 + distance, clamped).

Only the standard library is used, so anyone can remake the image:
    python3 tools/logo/make_logo.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 457, 512
RED = (252, 14, 14)

RING_CENTRE = (228.5, 262.0)
RING_OUTER = 184.0
RING_INNER = 124.0
GAP = 11.0

# Clockwise from the top left corner of the bolt's flat top.
BOLT = [(318.0, 4.0), (446.0, 4.0), (292.0, 226.0), (336.0, 226.0),
        (18.0, 508.0), (190.0, 290.0), (122.0, 290.0)]


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def bolt_signed_distance(px, py):
    """Positive inside the bolt, negative outside."""
    d = min(segment_distance(px, py, *BOLT[i], *BOLT[(i + 1) % len(BOLT)])
            for i in range(len(BOLT)))
    return d if inside_polygon(px, py, BOLT) else -d


def coverage(sd):
    return min(max(0.5 + sd, 0.0), 1.0)


def pixel_alpha(x, y):
    px, py = x + 0.5, y + 0.5
    r = math.hypot(px - RING_CENTRE[0], py - RING_CENTRE[1])
    ring_sd = min(RING_OUTER - r, r - RING_INNER)

    bolt_sd = bolt_signed_distance(px, py)
    bolt = coverage(bolt_sd)
    ring = coverage(ring_sd)
    cut = coverage(bolt_sd + GAP)
    return max(bolt, min(ring, 1.0 - cut))


def png_chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def exif_block():
    """A big-endian TIFF block: IFD0 points to an Exif IFD holding the colour
    space (sRGB) and the pixel size, 68 bytes in all."""
    header = b"MM" + struct.pack(">HI", 42, 8)
    exif_ifd_offset = 8 + 2 + 12 + 4
    ifd0 = struct.pack(">H", 1) + struct.pack(">HHII", 0x8769, 4, 1, exif_ifd_offset) + struct.pack(">I", 0)
    entries = [(0xA001, 3, 1, 1 << 16),            # ColorSpace: sRGB (SHORT, left-justified)
               (0xA002, 4, 1, WIDTH),              # PixelXDimension
               (0xA003, 4, 1, HEIGHT)]             # PixelYDimension
    exif_ifd = struct.pack(">H", len(entries))
    for tag, kind, count, value in entries:
        exif_ifd += struct.pack(">HHII", tag, kind, count, value)
    exif_ifd += struct.pack(">I", 0)
    block = header + ifd0 + exif_ifd
    assert len(block) == 68
    return block


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "resources", "kestrovan_logo_red.png")
    out_path = sys.argv[1] if len(sys.argv) > 1 else default

    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # filter: none
        for x in range(WIDTH):
            a = int(round(255.0 * pixel_alpha(x, y)))
            rows.extend((RED[0], RED[1], RED[2], a))

    stream = zlib.compress(bytes(rows), 9)
    third = (len(stream) + 2) // 3
    parts = [stream[i:i + third] for i in range(0, len(stream), third)]
    assert len(parts) == 3

    png = b"\x89PNG\r\n\x1a\n"
    png += png_chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += png_chunk(b"sRGB", b"\x00")
    png += png_chunk(b"eXIf", exif_block())
    for part in parts:
        png += png_chunk(b"IDAT", part)
    png += png_chunk(b"IEND", b"")

    with open(out_path, "wb") as f:
        f.write(png)
    print(f"wrote {os.path.normpath(out_path)} ({len(png)} bytes)")


if __name__ == "__main__":
    main()
