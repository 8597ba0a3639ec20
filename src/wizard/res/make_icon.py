#!/usr/bin/env python3
"""Draws the import wizard's icon (a worksheet with an arrow bringing data in) and
writes frmImport.ico (16x16 and 32x32, 256 colours) and the same images as PNG.
Standard library only, so that it runs on any build machine; the output is committed."""
import struct
import sys
import zlib
from pathlib import Path

CLEAR = None
PAPER = (255, 255, 255)
GRID = (160, 176, 160)
HEAD = (33, 115, 70)       # green title row of the sheet
EDGE = (60, 72, 60)
ARROW = (32, 96, 200)
ARROW_EDGE = (16, 48, 128)
SHADOW = (128, 128, 128)


def draw(size):
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(size, y1 + 1)):
            for x in range(max(0, x0), min(size, x1 + 1)):
                px[y][x] = c

    s = size / 32.0
    q = lambda v: int(round(v * s))
    # The sheet with a drop shadow.
    rect(q(9) + 1, q(3) + 1, q(30), q(30), SHADOW)
    rect(q(9), q(3), q(30) - 1, q(30) - 1, EDGE)
    rect(q(9) + 1, q(3) + 1, q(30) - 2, q(30) - 2, PAPER)
    rect(q(9) + 1, q(3) + 1, q(30) - 2, q(8), HEAD)
    step = max(3, q(5))
    for y in range(q(8) + step, q(30) - 1, step):
        rect(q(9) + 1, y, q(30) - 2, y, GRID)
    for x in range(q(9) + step + 1, q(30) - 1, step):
        rect(x, q(8) + 1, x, q(30) - 2, GRID)
    # The arrow pointing into the sheet.
    cy = q(19)
    shaft = max(1, q(3))
    tip = q(20)
    rect(q(1), cy - shaft, tip - q(6), cy + shaft, ARROW)
    rect(q(1), cy - shaft - 1, tip - q(6), cy - shaft - 1, ARROW_EDGE)
    rect(q(1), cy + shaft + 1, tip - q(6), cy + shaft + 1, ARROW_EDGE)
    rect(q(1), cy - shaft, q(1), cy + shaft, ARROW_EDGE)
    head = q(7)
    for i in range(0, tip - (tip - q(6)) + 1):
        x = tip - q(6) + i
        h = head - int(round(i * head / max(1, q(6))))
        rect(x, cy - h, x, cy + h, ARROW)
        if h > 0:
            px[cy - h][x] = ARROW_EDGE
            px[cy + h][x] = ARROW_EDGE
    return px


def palette_of(images):
    colours = []
    for img in images:
        for row in img:
            for c in row:
                if c is not None and c not in colours:
                    colours.append(c)
    colours = [(0, 0, 0)] + colours
    assert len(colours) <= 256
    return colours + [(0, 0, 0)] * (256 - len(colours))


def ico_entry(img, pal):
    size = len(img)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in pal)
    xor = b''
    mask = b''
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(img):  # bottom-up
        xor += bytes(0 if c is None else pal.index(c) for c in row)
        bits = 0
        line = bytearray(mask_stride)
        for x, c in enumerate(row):
            if c is None:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
        del bits
    return header + table + xor + mask


def write_ico(path, images):
    pal = palette_of(images)
    entries = [ico_entry(img, pal) for img in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, data in zip(images, entries):
        size = len(img)
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    path.write_bytes(out + b''.join(entries))


def write_png(path, img):
    size = len(img)
    raw = b''
    for row in img:
        raw += b'\0' + b''.join(bytes((0, 0, 0, 0)) if c is None else bytes(c + (255,)) for c in row)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    path.write_bytes(png)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    images = [draw(16), draw(32)]
    write_ico(out / 'frmImport.ico', images)
    write_png(out / 'frmImport16.png', images[0])
    write_png(out / 'frmImport32.png', images[1])


if __name__ == '__main__':
    main()
