#!/usr/bin/env python3
"""Writes the control's 16 x 16, 4-bit toolbox picture (standard 16-colour palette)."""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# A speaker on a grey tile: 0 black, 7 light grey, 12 blue, 15 white.
ROWS = [
    "7777777777777777",
    "7777777777777777",
    "7777777770777777",
    "7777777700777777",
    "7777777070770777",
    "7777770070777077",
    "7700000770770707",
    "70ccccc770777070",
    "70ccccc770777070",
    "7700000770770707",
    "7777770070777077",
    "7777777070770777",
    "7777777700777777",
    "7777777770777777",
    "7777777777777777",
    "ffffffffffffffff",
]


def main(path):
    pixels = b"".join(bytes.fromhex(row) for row in reversed(ROWS))  # bottom-up rows
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + palette + pixels)


if __name__ == "__main__":
    main(sys.argv[1])
