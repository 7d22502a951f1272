"""Fonts of cells with known pixels, as mode fzx reads them from an image,
and the FZX font each must give, worked out here from the cells alone.

  fzx_cells.py make SEED CW CH COUNT ACROSS XBM [RAW]
      writes COUNT random cells of CW x CH pixels as an XBM sheet ACROSS
      cells wide (1: a column), its last row filled out with blank cells, and with RAW the same as the bytes
      themselves (a column of 8 x 8 cells only), and the cells as JSON on
      standard output.
  fzx_cells.py bytes FILE
      the cells of a column of 8 x 8 cells given as bytes (a row a byte,
      the leftmost pixel the high bit), as JSON on standard output.
  fzx_cells.py check CELLS FZX FIRST TRACKING INVERT [FROM-TO]
      whether the FZX file FZX (the tool's --binary) is the font the cells
      of the JSON file CELLS make, from code FIRST, with TRACKING, INVERT
      (0 or 1: every pixel flipped first) and --codes FROM-TO; says the
      first difference and exits 1 where it is not.

Cells are lists of rows, each row a list of 0 and 1, leftmost first.
"""

import json
import random
import sys

import fzx_file


def random_cells(seed, cw, ch, count):
    rnd = random.Random(seed)
    cells = []
    for i in range(count):
        cell = [[0] * cw for _ in range(ch)]
        kind = rnd.random()
        if kind > 0.15:
            # Ink in a box of the cell, at its edges now and then, with
            # blank rows and columns inside it.
            x0 = 0 if kind > 0.85 else rnd.randrange(cw)
            y0 = 0 if kind < 0.3 else rnd.randrange(ch)
            x1 = cw - 1 if kind > 0.7 else rnd.randrange(x0, cw)
            y1 = ch - 1 if kind < 0.45 else rnd.randrange(y0, ch)
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    cell[y][x] = 1 if rnd.random() < 0.5 else 0
            cell[rnd.randint(y0, y1)][rnd.randint(x0, x1)] = 1
        cells.append(cell)
    return cells


def write_xbm(path, cells, cw, ch, across):
    down = (len(cells) + across - 1) // across
    width, height = cw * across, ch * down
    row_bytes = (width + 7) // 8
    data = bytearray(row_bytes * height)
    for i, cell in enumerate(cells):
        cx, cy = i % across * cw, i // across * ch
        for y, row in enumerate(cell):
            for x, v in enumerate(row):
                if v:
                    px = cx + x
                    data[(cy + y) * row_bytes + px // 8] |= 1 << (px % 8)
    with open(path, "w") as f:
        f.write("#define cells_width %d\n#define cells_height %d\n" % (width, height))
        f.write("static unsigned char cells_bits[] = {\n")
        f.write(",\n".join("  " + ", ".join("0x%02x" % b for b in data[i:i + 12])
                           for i in range(0, len(data), 12)))
        f.write(" };\n")


def write_raw(path, cells):
    with open(path, "wb") as f:
        for cell in cells:
            for row in cell:
                f.write(bytes([sum(v << (7 - x) for x, v in enumerate(row))]))


def cells_of_bytes(data):
    rows = [[b >> (7 - x) & 1 for x in range(8)] for b in data]
    return [rows[i:i + 8] for i in range(0, len(rows) - len(rows) % 8, 8)]


def trimmed(cell, tracking):
    """The character a cell gives: trimmed to its ink, or a space."""
    ink = [(x, y) for y, row in enumerate(cell) for x, v in enumerate(row) if v]
    if not ink:
        return {"width": max(1, min(16, len(cell[0]) - tracking)), "shift": 0, "kern": 0, "rows": []}
    left = min(x for x, _ in ink)
    right = max(x for x, _ in ink)
    top = min(y for _, y in ink)
    bottom = max(y for _, y in ink)
    width = right - left + 1
    shift = min(top, 15)
    rows = [0] * (top - shift)
    for y in range(top, bottom + 1):
        rows.append(sum(cell[y][x] << (right - x) for x in range(left, right + 1)))
    return {"width": width, "shift": shift, "kern": 0, "rows": rows}


def font_of(cells, first, tracking, invert, codes):
    chars = {}
    for i, cell in enumerate(cells):
        code = first + i
        if not 32 <= code <= 255 or (codes and not codes[0] <= code <= codes[1]):
            continue
        if invert:
            cell = [[1 - v for v in row] for row in cell]
        chars[code] = trimmed(cell, tracking)
    return {"height": len(cells[0]), "tracking": tracking, "chars": chars}


def check(cells_path, fzx_path, first, tracking, invert, codes):
    with open(cells_path) as f:
        cells = json.load(f)
    want = font_of(cells, first, tracking, invert, codes)
    with open(fzx_path, "rb") as f:
        data = f.read()
    try:
        got = fzx_file.read(data)
    except fzx_file.Damaged as e:
        print("%s: not an FZX file: %s" % (fzx_path, e))
        return 1
    for key in ("height", "tracking"):
        if got[key] != want[key]:
            print("%s: %s %d, expected %d" % (fzx_path, key, got[key], want[key]))
            return 1
    last = max(want["chars"])
    if max(got["chars"]) != last:
        print("%s: last code %d, expected %d" % (fzx_path, max(got["chars"]), last))
        return 1
    blank = {"width": 1, "shift": 0, "kern": 0, "rows": []}
    for code in range(32, last + 1):
        w, g = want["chars"].get(code, blank), got["chars"][code]
        if w != g:
            print("%s: code %d is %s, expected %s" % (fzx_path, code, g, w))
            return 1
    # And the file is the one the format's layout gives for that font.
    if data != fzx_file.write(want):
        print("%s: the bytes differ from the format's layout of the same font" % fzx_path)
        return 1
    return 0


def main(argv):
    if argv[1] == "make":
        seed, cw, ch, count, across = (int(a) for a in argv[2:7])
        cells = random_cells(seed, cw, ch, count)
        # The sheet's last row of cells is filled out with blank ones,
        # which are cells of the image like the others: spaces.
        cells += [[[0] * cw for _ in range(ch)] for _ in range(-count % across)]
        write_xbm(argv[7], cells, cw, ch, across)
        if len(argv) > 8:
            write_raw(argv[8], cells)
        json.dump(cells, sys.stdout)
        return 0
    if argv[1] == "bytes":
        with open(argv[2], "rb") as f:
            json.dump(cells_of_bytes(f.read()), sys.stdout)
        return 0
    codes = tuple(int(c) for c in argv[7].split("-")) if len(argv) > 7 else None
    return check(argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6] == "1", codes)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
