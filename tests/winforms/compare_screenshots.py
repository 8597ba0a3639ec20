#!/usr/bin/python3
"""Compares the wizard's pictures from two renderers: for each step, the rectangles of
the outlined controls (text boxes, the list, the buttons) are found in both pictures
and must agree within TOLERANCE pixels. Usage: compare_screenshots.py QT_DIR WIN32_DIR.

Each picture has its own title bar and frame; the client area's origin is found from
the strip's grey separator line (RGB 128, 128, 128, from the strip's left edge, 219
pixels below the client area's top). A control's edges are searched a few pixels either
side of where the design puts them: the outermost column or row that differs from the
background next to the control over most of the control's length."""
import struct
import sys
import zlib

TOLERANCE = 2
SEARCH = 5

# Client-area rectangles of the design (x, y, width, height), twips over 15.
DESIGN = {
    "txtDir": (40, 82, 230, 21), "cmdBro": (270, 82, 75, 21), "cboSheet": (117, 134, 153, 20),
    "txtErr": (32, 64, 305, 145), "Text2": (32, 75, 305, 126), "txtEnd": (32, 64, 305, 145),
    "cmdExit": (33, 229, 75, 21), "cmdNext": (224, 229, 123, 21),
}
BUTTONS = ["cmdExit", "cmdNext"]
STEPS = {1: ["txtDir", "cmdBro", "cboSheet"], 2: [], 3: ["txtErr"], 4: [], 5: ["Text2"], 6: [], 7: ["txtEnd"]}
STRIP_TOP = 219


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (path, depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return rows


def client_origin(img):
    """The strip's grey line: the longest run of (128, 128, 128) in a row."""
    best = (0, None)
    for y, row in enumerate(img):
        run = start = 0
        for x, p in enumerate(row + [None]):
            if p == (128, 128, 128):
                if run == 0: start = x
                run += 1
            else:
                if run > best[0]: best = (run, (start, y))
                run = 0
    assert best[0] > 200, "no separator line found"
    x, y = best[1]
    return x, y - STRIP_TOP


def differs(p, q):
    return sum(abs(a - b) for a, b in zip(p, q)) > 40


def find_rect(img, origin, design):
    ox, oy = origin
    x, y, w, h = design
    x0, y0, x1, y1 = ox + x, oy + y, ox + x + w - 1, oy + y + h - 1
    inner_rows = range(y0 + 4, y1 - 3)
    inner_cols = range(x0 + 4, x1 - 3)

    # An edge is a line of one colour over most of the control's length that is not the
    # colour outside it; text next to a control has ink of many lengths, not a line.
    def is_edge(pixels, outside):
        colour, count = max(((p, pixels.count(p)) for p in set(pixels)), key=lambda pc: pc[1])
        background = max(set(outside), key=outside.count)
        return count >= 0.6 * len(pixels) and differs(colour, background)

    def column_edge(candidates, outside):
        for c in candidates:
            if is_edge([img[r][c] for r in inner_rows], [img[r][outside] for r in inner_rows]): return c
        return None

    def row_edge(candidates, outside):
        for r in candidates:
            if is_edge([img[r][c] for c in inner_cols], [img[outside][c] for c in inner_cols]): return r
        return None

    left = column_edge(range(x0 - SEARCH, x0 + SEARCH + 1), x0 - SEARCH - 2)
    right = column_edge(range(x1 + SEARCH, x1 - SEARCH - 1, -1), x1 + SEARCH + 2)
    top = row_edge(range(y0 - SEARCH, y0 + SEARCH + 1), y0 - SEARCH - 2)
    bottom = row_edge(range(y1 + SEARCH, y1 - SEARCH - 1, -1), y1 + SEARCH + 2)
    if None in (left, right, top, bottom): return None
    return (left - ox, top - oy, right - ox, bottom - oy)


def main(qt_dir, win_dir):
    failures = 0
    for step, names in STEPS.items():
        pictures = {}
        for label, d in (("qt", qt_dir), ("win32", win_dir)):
            img = read_png(f"{d}/step{step}.png")
            pictures[label] = (img, client_origin(img))
        for name in names + BUTTONS:
            found = {label: find_rect(img, origin, DESIGN[name]) for label, (img, origin) in pictures.items()}
            if None in found.values():
                print(f"step {step} {name}: not found {found}")
                failures += 1
                continue
            worst = max(abs(a - b) for a, b in zip(found["qt"], found["win32"]))
            status = "ok" if worst <= TOLERANCE else "DIFFERS"
            print(f"step {step} {name}: qt {found['qt']} win32 {found['win32']} {status}")
            if worst > TOLERANCE: failures += 1
    print(f"{failures} control(s) out of place")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
