#!/usr/bin/env python3
"""Turns a font drawing (font8x8.txt, font4x6.txt) into the image it stands for.

  drawing.py xbm DRAWING NAME   the image as XBM text, 12 literals a line
  drawing.py pbm DRAWING        the image as a plain PBM
  drawing.py png DRAWING        the image as a 1-bit grey PNG, black ink
  drawing.py sheet DRAWING N    the same cells as a plain PBM of a sheet, N
                                cells across, row by row (for --grid); a
                                last row of cells left short is blank
  drawing.py bytes DRAWING      the image's rows as raw bytes, leftmost pixel
                                in the most significant bit: what the
                                assembled DEFB lines must hold
  drawing.py defb DRAWING XBM   what fontdefb must write for XBM, the image
                                of DRAWING: XBM's first three lines as
                                comments, then the drawing's DEFB lines

The drawing's cell size tells the mode: 8x8 cells make a mode 32 image (one
character a row band, codes 0 to 127), 4x6 cells a mode 64 image (two
characters side by side, codes 32 to 127).
"""
import struct
import sys
import zlib


def read_drawing(path):
    """Each block: a line "code N", then pixel rows of '#' and '.' only.
    Any other line is a comment."""
    glyphs, rows = {}, None
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if line.startswith("code "):
            rows = glyphs.setdefault(int(line[5:]), [])
        elif line and rows is not None and set(line) <= set("#."):
            rows.append(line)
    return glyphs


def image_rows(glyphs):
    """The image, as rows of '#' and '.' 8 pixels wide."""
    cell = {(len(r), len(g)) for g in glyphs.values() for r in g}
    cell = {w for w, h in cell} if cell in ({(8, 8)}, {(4, 6)}) else None
    if cell == {8}:
        blank = ["." * 8] * 8
        return [r for c in range(128) for r in glyphs.get(c, blank)]
    if cell == {4}:
        blank = ["." * 4] * 6
        out = []
        for c in range(32, 128, 2):
            left, right = glyphs.get(c, blank), glyphs.get(c + 1, blank)
            out += [a + b for a, b in zip(left, right)]
        return out
    raise SystemExit("cells must be 8x8 or 4x6")


def row_value(row, lsb_first):
    v = 0
    for x, p in enumerate(row):
        if p == "#":
            v |= 1 << (x if lsb_first else 7 - x)
    return v


def xbm(rows, name):
    vals = ["0x%02x" % row_value(r, True) for r in rows]
    out = ["#define %s_width 8" % name, "#define %s_height %d" % (name, len(rows)),
           "static unsigned char %s_bits[] = {" % name]
    for i in range(0, len(vals), 12):
        out.append("   " + ", ".join(vals[i:i + 12]) + ("," if i + 12 < len(vals) else "};"))
    return "\n".join(out) + "\n"


def defb(rows, xbm_path):
    """The assembler text for the image, worked out from the drawing."""
    head = open(xbm_path).read().split("\n")[:3]
    out = "".join(";%s\n" % line for line in head)
    mode64 = len(rows) == 288
    step = 6 if mode64 else 8
    lines = []
    for g in range(len(rows) // step):
        lits = ", ".join("0%02xh" % row_value(r, False) for r in rows[g * step:(g + 1) * step])
        if mode64:
            c = 32 + 2 * g
            name = "%c %c" % (c, c + 1) if c <= 125 else "%02x %02x" % (c, c + 1)
        else:
            name = chr(g) if 32 <= g <= 126 else "%02x" % g
        lines.append("\tDEFB\t%s\t;%s" % (lits, name))
    return out + "\n".join(lines) + "\n;\n"


def png(rows):
    """A 1-bit grey PNG: 0 is black, so a set bit is paper."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes([255 - row_value(r, False)]) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, len(rows), 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
def sheet(rows, across):
    """The column's cells laid out `across` to a row, as rows of '#' and '.'."""
    step = 6 if len(rows) == 288 else 8
    cells = [rows[i:i + step] for i in range(0, len(rows), step)]
    cells += [["." * 8] * step] * (-len(cells) % across)
    out = []
    for top in range(0, len(cells), across):
        out += ["".join(c[r] for c in cells[top:top + across]) for r in range(step)]
    return out


def pbm(rows):
    return "P1\n%d %d\n" % (len(rows[0]), len(rows)) + \
        "".join(r.replace("#", "1").replace(".", "0") + "\n" for r in rows)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    rows = image_rows(read_drawing(sys.argv[2]))
    what = sys.argv[1]
    if what == "xbm":
        sys.stdout.write(xbm(rows, sys.argv[3]))
    elif what == "pbm":
        sys.stdout.write(pbm(rows))
    elif what == "sheet":
        sys.stdout.write(pbm(sheet(rows, int(sys.argv[3]))))
    elif what == "defb":
        sys.stdout.write(defb(rows, sys.argv[3]))
    elif what == "png":
        sys.stdout.buffer.write(png(rows))
    elif what == "bytes":
        sys.stdout.buffer.write(bytes(row_value(r, False) for r in rows))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
