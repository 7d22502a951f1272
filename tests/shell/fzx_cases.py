"""FZX files for fzx_in_test.sh, and what the tool must make of them,
worked out with fzx_file.py alone.

  fzx_cases.py console PSF OUT
      an FZX font of codes 32 to 255 made of the gzip'd PSF 1 console
      font PSF's glyphs (by its Unicode table; Latin-1 above 127), each
      trimmed to its ink, tracking 1, height the font's
  fzx_cases.py crafted OUT
      a font of known pixels: widths 1 to 16, shifts 0 to 15 with blank
      rows past them, kerns 0 to 3, a blank space, height 40
  fzx_cases.py padded IN OUT
      IN with a blank row after each definition that has rows
  fzx_cases.py cells FZX MODE FROM TO
      the column the tool writes with --binary for codes FROM to TO of
      FZX in mode 32 or 64, for a font whose ink fits the cell once moved
      up or down as a whole: each character's left edge at column 0, its
      rows from its shift, the whole font's ink moved the least that
      makes it fit the cell's rows
  fzx_cases.py same A B
      exits 0 where A and B hold the same font, else says where they part
  fzx_cases.py damaged FILE
      exits 0 where FILE is no FZX font (too short to tell, or damaged)
  fzx_cases.py cuts FILE DIR
      writes each part of FILE from its start shorter than the whole
      into DIR/N.fzx, N its bytes; exits 0 where none is an FZX font
  fzx_cases.py flipped IN NAME OUT
      IN with its offsets broken in the way NAME says (see flips)
"""

import random
import struct
import sys

import fzx_file
import psf1_file


def trimmed(rows, width):
    """A glyph's rows (ints, the leftmost pixel the high bit of width
    bits) trimmed to its ink: (ink width, first ink row, rows)."""
    ink = [y for y, r in enumerate(rows) if r]
    if not ink:
        return None
    cols = [x for x in range(width) if any(r >> (width - 1 - x) & 1 for r in rows)]
    lo, hi = cols[0], cols[-1]
    w = hi - lo + 1
    return w, ink[0], [r >> (width - 1 - hi) & ((1 << w) - 1) for r in rows[ink[0]:ink[-1] + 1]]


def console(psf, out):
    table, height = psf1_file.glyphs(psf)
    chars = {}
    for code in range(32, 256):
        glyph = table.get(code)
        t = trimmed(list(glyph), 8) if glyph else None
        if t is None:
            chars[code] = {"width": 7, "shift": 0, "kern": 0, "rows": []}
            continue
        w, top, rows = t
        chars[code] = {"width": w, "shift": min(top, 15), "kern": 0, "rows": [0] * max(top - 15, 0) + rows}
    open(out, "wb").write(fzx_file.write({"height": height, "tracking": 1, "chars": chars}))


def crafted(out):
    rnd = random.Random(34)
    chars = {32: {"width": 4, "shift": 0, "kern": 0, "rows": []}}
    for code in range(33, 33 + 40):
        w = (code - 33) % 16 + 1
        top = (code - 33) * 3 % 22  # past 15: blank rows at the head
        n = rnd.randint(1, 40 - top - 1)
        rows = [rnd.randrange(1 << w) for _ in range(n)]
        rows[-1] |= 1 << (w - 1)
        rows[0] |= 1
        chars[code] = {"width": w, "shift": min(top, 15), "kern": code % 4,
                       "rows": [0] * max(top - 15, 0) + rows}
    open(out, "wb").write(fzx_file.write({"height": 40, "tracking": 2, "chars": chars}))


def padded(src, out):
    font = fzx_file.read(open(src, "rb").read())
    # Written again with a blank row after each definition: the writer
    # drops none, it writes what it is given.
    for ch in font["chars"].values():
        if ch["rows"]:
            ch["rows"] = ch["rows"] + [0]
    open(out, "wb").write(fzx_file.write(font))


def cells(path, mode, lo, hi):
    font = fzx_file.read(open(path, "rb").read())
    cw, ch_ = (8, 8) if mode == 32 else (4, 6)
    chars = font["chars"]
    # The ink judged: the codes asked and the default ones, 32 to 127.
    judged = set(range(32, 128)) | set(range(lo, hi + 1))
    ys = [y for c in judged if c in chars for _, y in fzx_file.ink(chars[c])]
    dy = 0
    if ys:
        y0, y1 = min(ys), max(ys)
        assert y1 - y0 < ch_, "this font's ink is taller than the cell"
        if y1 >= ch_:
            dy = ch_ - 1 - y1
        if y0 + dy < 0:
            dy = -y0
    if mode == 64:
        lo, hi = lo & ~1, hi | 1
    out = bytearray()
    for code in range(lo, hi + 1, 1 if mode == 32 else 2):
        rows = [0] * ch_
        for k in range(1 if mode == 32 else 2):
            c = code + k
            if c not in chars:
                continue
            for x, y in fzx_file.ink(chars[c]):
                assert x < cw, "code %d is wider than the cell" % c
                rows[y + dy] |= 0x80 >> (x + k * 4)
        out += bytes(rows)
    sys.stdout.buffer.write(bytes(out))


def same(a, b):
    fa = fzx_file.read(open(a, "rb").read())
    fb = fzx_file.read(open(b, "rb").read())
    for key in ("height", "tracking"):
        if fa[key] != fb[key]:
            sys.exit("%s: %d, not %d" % (key, fb[key], fa[key]))
    if sorted(fa["chars"]) != sorted(fb["chars"]):
        sys.exit("codes %d to %d, not to %d" % (32, max(fb["chars"]), max(fa["chars"])))
    for code in sorted(fa["chars"]):
        if fa["chars"][code] != fb["chars"][code]:
            sys.exit("code %d: %r, not %r" % (code, fb["chars"][code], fa["chars"][code]))


def damaged(path):
    try:
        fzx_file.read(open(path, "rb").read())
    except (fzx_file.Damaged, struct.error):
        return
    sys.exit("%s reads as an FZX font" % path)


def cuts(path, folder):
    data = open(path, "rb").read()
    for n in range(len(data)):
        open("%s/%d.fzx" % (folder, n), "wb").write(data[:n])
        try:
            fzx_file.read(data[:n])
        except (fzx_file.Damaged, struct.error):
            continue
        sys.exit("%s cut to %d bytes reads as an FZX font" % (path, n))


def entry(code):
    return 3 + 3 * (code - 32)


def put_offset(data, code, offset):
    (word,) = struct.unpack_from("<H", data, entry(code))
    struct.pack_into("<H", data, entry(code), word & 0xC000 | offset)


def offset_of(data, code):
    return struct.unpack_from("<H", data, entry(code))[0] & 0x3FFF


# Each way to break a file's offsets: the bytes changed, for the crafted
# font.
def swap_65_66(d):
    # Each entry's offset is from itself: 65 pointed at 66's definition
    # and 66 at 65's, so 66's lies before 65's.
    a, b = offset_of(d, 65), offset_of(d, 66)
    put_offset(d, 65, b + 3)
    put_offset(d, 66, a - 3)


def into_table_65(d):
    put_offset(d, 65, 1)


def table_end_33(d):
    # The closing word's last byte, the table's last.
    table = entry(d[2] + 1) + 2
    put_offset(d, 33, table - 1 - entry(33))


def past_end_65(d):
    put_offset(d, 65, 0x3FFF)


def closing_short(d):
    last = d[2]
    at = entry(last + 1)
    (word,) = struct.unpack_from("<H", d, at)
    struct.pack_into("<H", d, at, word - 1)


def closing_long(d):
    last = d[2]
    at = entry(last + 1)
    (word,) = struct.unpack_from("<H", d, at)
    struct.pack_into("<H", d, at, word + 1)


def odd_rows_41(d):
    # 41 is 9 wide, two bytes a row: its definition a byte longer.
    put_offset(d, 42, offset_of(d, 42) + 1)


flips = {
    "swap-65-66": swap_65_66,
    "into-table-65": into_table_65,
    "table-end-33": table_end_33,
    "past-end-65": past_end_65,
    "closing-short": closing_short,
    "closing-long": closing_long,
    "odd-rows-41": odd_rows_41,
}


def flipped(src, name, out):
    d = bytearray(open(src, "rb").read())
    flips[name](d)
    open(out, "wb").write(bytes(d))


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "console":
        console(*args)
    elif cmd == "crafted":
        crafted(*args)
    elif cmd == "padded":
        padded(*args)
    elif cmd == "cells":
        cells(args[0], int(args[1]), int(args[2]), int(args[3]))
    elif cmd == "same":
        same(*args)
    elif cmd == "damaged":
        damaged(*args)
    elif cmd == "cuts":
        cuts(*args)
    elif cmd == "flipped":
        flipped(*args)
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
