#!/usr/bin/env python3
"""A sample font laid out as a sheet of a given shape, and what --grid must
make of it, worked out pixel by pixel from the drawing.

  sheet_case.py xbm DRAWING SHAPE [invert]       the sheet as XBM text
  sheet_case.py bytes DRAWING SHAPE FIRST FROM TO
                                     the bytes the DEFB lines must hold: the
                                     cells whose first code is FROM to TO,
                                     leftmost pixel in the most significant
                                     bit (FROM-TO "all" for every cell)

SHAPE is ACROSS:WIDTH:HEIGHT:HEADER:DATA, all numbers or "-":
  ACROSS  cells a row of cells, the drawing's cells laid out left to right,
          then top to bottom (a last row left short is blank);
  WIDTH   the image's width in pixels ("-": ACROSS x 8); less cuts the
          right-hand column of cells;
  HEIGHT  its height in rows ("-": whole rows of cells); less drops rows
          from the bottom of the last row of cells;
  HEADER  the height the header gives ("-": HEIGHT);
  DATA    bytes of data written ("-": all the image's); less ends it early.
With invert the pixels inside the width are written flipped, as a drawing
white on black is saved; the bits past the width stay clear.

  sheet_case.py cells DRAWING ACROSS WxH [tall]  a sheet of cells W pixels
                                     apart across and H down, ACROSS to a
                                     row, each character in its cell's top
                                     left, the rest paper, as XBM text;
                                     with tall, each character drawn twice
                                     as high (each row twice)
  sheet_case.py cellbytes DRAWING ACROSS [tall]
                                     the bytes --grid --cell must read of
                                     it: the characters' top rows, and
                                     paper for a last row of cells left
                                     short
  sheet_case.py spill DRAWING [tall]  the warning it must give, or nothing
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))
import drawing  # noqa: E402


def layout(path, shape):
    rows = drawing.image_rows(drawing.read_drawing(path))
    step = 6 if len(rows) == 288 else 8
    across, width, height, header, data = shape.split(":")
    across = int(across)
    sheet = drawing.sheet(rows, across)
    width = across * 8 if width == "-" else int(width)
    height = len(sheet) if height == "-" else int(height)
    header = height if header == "-" else int(header)
    image = [r[:width] for r in sheet[:height]]
    row_len = (width + 7) // 8
    data = row_len * height if data == "-" else int(data)
    return image, step, width, header, row_len, data


def image_bytes(image, width, row_len, invert):
    out = []
    for r in image:
        for b in range(row_len):
            v = 0
            for x in range(b * 8, min(b * 8 + 8, width)):
                if (r[x] == "#") != invert:
                    v |= 1 << (x - b * 8)
            out.append(v)
    return out


def xbm(path, shape, invert):
    image, step, width, header, row_len, data = layout(path, shape)
    vals = ["0x%02x" % v for v in image_bytes(image, width, row_len, invert)[:data]]
    out = ["#define s_width %d" % width, "#define s_height %d" % header,
           "static unsigned char s_bits[] = {"]
    for i in range(0, len(vals), 12):
        out.append("   " + ", ".join(vals[i:i + 12]) + ("," if i + 12 < len(vals) else "};"))
    return "\n".join(out) + "\n"


def cells(path, shape):
    """The cells --grid reads, each as its rows' values, MSB leftmost: a
    pixel the data or the width does not reach is paper, and a row of
    cells the data reaches into is read whole."""
    image, step, width, header, row_len, data = layout(path, shape)
    have_rows = -(-data // row_len)
    out = []
    for top in range(0, have_rows, step):
        for c in range(row_len):
            cell = []
            for y in range(top, top + step):
                v = 0
                for x in range(c * 8, min(c * 8 + 8, width)):
                    if y * row_len + x // 8 < data and y < len(image) and image[y][x] == "#":
                        v |= 0x80 >> (x - c * 8)
                cell.append(v)
            out.append(cell)
    return out, step


def glyphs(path, tall):
    """The drawing's groups (mode 32: characters; mode 64: pairs), each as
    its rows, drawn twice as high with tall."""
    rows = drawing.image_rows(drawing.read_drawing(path))
    step = 6 if len(rows) == 288 else 8
    out = [rows[i:i + step] for i in range(0, len(rows), step)]
    if tall:
        out = [[r for r in g for _ in (0, 1)] for g in out]
    return out, step


def cell_sheet(path, across, size, tall):
    w, h = (int(v) for v in size.split("x"))
    groups, step = glyphs(path, tall)
    image = []
    for top in range(0, len(groups), across):
        for y in range(h):
            line = ""
            for g in groups[top:top + across]:
                line += (g[y] if y < len(g) else "." * 8) + "." * (w - 8)
            image.append(line.ljust(across * w, "."))
    width = across * w
    row_len = (width + 7) // 8
    vals = ["0x%02x" % v for v in image_bytes(image, width, row_len, False)]
    out = ["#define s_width %d" % width, "#define s_height %d" % len(image),
           "static unsigned char s_bits[] = {"]
    for i in range(0, len(vals), 12):
        out.append("   " + ", ".join(vals[i:i + 12]) + ("," if i + 12 < len(vals) else "};"))
    return "\n".join(out) + "\n"


def spill(path, tall):
    groups, step = glyphs(path, tall)
    first = 32 if step == 6 else 0
    per = 2 if step == 6 else 1
    inked = [i for i, g in enumerate(groups) if any("#" in r for r in g[step:])]
    if not inked:
        return ""
    rows = [y for g in groups for y in range(step, len(g)) if "#" in g[y]]
    codes = [str(first + i * per) for i in inked[:5]]
    shown = ", ".join(codes) + ", ..." if len(inked) > 5 else \
        (", ".join(codes[:-1]) + " and " + codes[-1] if len(codes) > 1 else codes[0])
    what = "pair of characters" if step == 6 else "character"
    return ("%d cell%s hold%s ink past the %d rows of a mode %d %s, from row %d to %d, the first at code%s %s: "
            "a mode %d character is %s, so this font does not fit\n" %
            (len(inked), "" if len(inked) == 1 else "s", "s" if len(inked) == 1 else "", step,
             64 if step == 6 else 32, what, min(rows), max(rows), "" if len(inked) == 1 else "s", shown,
             64 if step == 6 else 32, "4 x 6" if step == 6 else "8 x 8"))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    what, path, shape = (sys.argv[1:4] + [""])[:3]
    if what == "cells":
        sys.stdout.write(cell_sheet(path, int(shape), sys.argv[4], sys.argv[5:6] == ["tall"]))
        return
    if what == "cellbytes":
        groups, step = glyphs(path, sys.argv[4:5] == ["tall"])
        # A last row of cells left short is filled out with paper.
        groups += [["." * 8] * step] * (-len(groups) % int(shape))
        sys.stdout.buffer.write(bytes(drawing.row_value(r, False) for g in groups for r in g[:step]))
        return
    if what == "spill":
        sys.stdout.write(spill(path, shape == "tall"))
        return
    if what == "xbm":
        sys.stdout.write(xbm(path, shape, sys.argv[4:5] == ["invert"]))
    elif what == "bytes":
        first, lo, hi = (sys.argv[4:7] + [""])[:3]
        got, step = cells(path, shape)
        per = 2 if step == 6 else 1
        first = int(first)
        # A group is kept where either of its codes is in the range.
        keep = [c for i, c in enumerate(got)
                if lo == "all" or (int(lo) <= first + i * per + per - 1 and first + i * per <= int(hi))]
        sys.stdout.buffer.write(bytes(v for c in keep for v in c))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
