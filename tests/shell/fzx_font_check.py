"""An FZX font fontdefb made from a font file, checked against an
independent reading of that font file: the tests' own readers of PSF 1
and 2 and of PCF here, and fontTools' outlines (outline_pixels.py) for
TrueType, never FreeType.

  fzx_font_check.py KIND FONT FZX [--codes FROM-TO] [--tracking N]
                    [--ppem N] [--invert]
      KIND psf, pcf or ttf (gzip'd or not); FZX the file --binary wrote.
      Prints each difference and exits 1 where there is one; prints the
      font's size and tracking where there is none.

What the font should be, from the font alone: each character its ink,
trimmed (its width the ink's columns, at most 16, the leftmost kept; its
kern the columns it starts left of the pen, at most 3), placed from the
line's top, which is the font's ascent or the top of the highest ink of
the codes judged (32 to 127 and those asked); the height that line down
to the font's line or the lowest ink; the tracking the most common
advance less the ink's right edge of the characters asked with ink (the
least of those tied, 1 where none has ink); a character without ink a
space of its advance less the tracking (1 to 16 pixels), one the font
lacks or below the first code asked 1 pixel wide. --invert flips each
character on its advance by the line first.
"""
import gzip
import os
import struct
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fzx_file  # noqa: E402


def data_of(path):
    raw = open(path, "rb").read()
    return gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw


def bitmap_pixels(rows, width, stride, top):
    """The ink of a bitmap, its rows MSB first, as (x, y), y the row below
    the baseline (above it negative) where its first row is `top` rows
    above it."""
    return {(x, r - top)
            for r, row in enumerate(rows)
            for x in range(width) if row[x >> 3] >> (7 - (x & 7)) & 1}


def read_psf(path):
    """A PSF font: (glyphs by code, ascent, line); a glyph (pixels,
    advance). The code is the first glyph that lists it in the Unicode
    table, or without one the glyph of that number."""
    d = data_of(path)
    if d[:2] == b"\x36\x04":
        mode, height = d[2], d[3]
        count, width, size, at = (512 if mode & 1 else 256), 8, d[3], 4
        table_at = at + count * size
        points = []
        if mode & 6:
            i, p = 0, table_at
            cur = []
            while i < count and p + 1 < len(d):
                (u,) = struct.unpack_from("<H", d, p)
                p += 2
                if u == 0xFFFF:
                    points.append(cur)
                    cur, i = [], i + 1
                elif u == 0xFFFE:
                    while struct.unpack_from("<H", d, p)[0] != 0xFFFF:
                        p += 2
                else:
                    cur.append(u)
    else:
        assert d[:4] == b"\x72\xb5\x4a\x86", "not PSF"
        _, hsize, flags, count, size, height, width = struct.unpack_from("<7I", d, 4)
        at, table_at = hsize, hsize + count * size
        points = []
        if flags & 1:
            p = table_at
            for _ in range(count):
                end = d.index(b"\xff", p)
                entry = d[p:end].split(b"\xfe")[0]
                points.append([ord(c) for c in entry.decode("utf-8")])
                p = end + 1
    stride = (width + 7) // 8
    glyphs = []
    for g in range(count):
        b = d[at + g * size:at + (g + 1) * size]
        rows = [b[r * stride:(r + 1) * stride] for r in range(height)]
        glyphs.append((bitmap_pixels(rows, width, stride, height), width))
    by_code = {}
    if points:
        for g, us in enumerate(points):
            for u in us:
                by_code.setdefault(u, glyphs[g])
    else:
        by_code = dict(enumerate(glyphs))
    return by_code, height, height


def read_pcf(path):
    """A PCF font: (glyphs by code, ascent, line), its codes its
    encoding's (ISO 8859-1 or ISO 10646: Unicode below 256)."""
    d = data_of(path)
    assert d[:4] == b"\x01fcp", "not PCF"
    (n,) = struct.unpack_from("<I", d, 4)
    tables = {}
    for i in range(n):
        kind, fmt, size, offset = struct.unpack_from("<4I", d, 8 + 16 * i)
        tables[kind] = offset

    def head(kind):
        at = tables[kind]
        (fmt,) = struct.unpack_from("<I", d, at)
        return at + 4, fmt, ">" if fmt & 4 else "<"

    at, fmt, e = head(1 << 8 if 1 << 8 in tables else 1 << 1)
    ascent, descent = struct.unpack_from(e + "ii", d, at + 8)
    at, fmt, e = head(1 << 2)
    metrics = []
    if fmt & 0x100:
        (count,) = struct.unpack_from(e + "H", d, at)
        for i in range(count):
            v = [b - 0x80 for b in d[at + 2 + 5 * i:at + 7 + 5 * i]]
            metrics.append(v)
    else:
        (count,) = struct.unpack_from(e + "I", d, at)
        for i in range(count):
            metrics.append(list(struct.unpack_from(e + "5h", d, at + 4 + 12 * i)))
    at, fmt, e = head(1 << 3)
    assert fmt & 8, "PCF with the least significant bit first"
    (count,) = struct.unpack_from(e + "I", d, at)
    offsets = struct.unpack_from(e + "%dI" % count, d, at + 4)
    pad = 1 << (fmt & 3)
    bits = at + 4 + 4 * count + 16
    glyphs = []
    for i, (lsb, rsb, adv, asc, desc) in enumerate(metrics):
        w, h = rsb - lsb, asc + desc
        stride = (w + 7) // 8
        stride = (stride + pad - 1) // pad * pad
        b = d[bits + offsets[i]:bits + offsets[i] + stride * h]
        rows = [b[r * stride:(r + 1) * stride] for r in range(h)]
        glyphs.append(({(x + lsb, y) for x, y in bitmap_pixels(rows, w, stride, asc)}, adv))
    at, fmt, e = head(1 << 5)
    c2lo, c2hi, c1lo, c1hi, _ = struct.unpack_from(e + "5H", d, at)
    by_code = {}
    for c1 in range(c1lo, c1hi + 1):
        for c2 in range(c2lo, c2hi + 1):
            i = (c1 - c1lo) * (c2hi - c2lo + 1) + c2 - c2lo
            (g,) = struct.unpack_from(e + "H", d, at + 10 + 2 * i)
            if g != 0xFFFF:
                by_code[c1 << 8 | c2] = glyphs[g]
    return by_code, ascent, ascent + descent


def read_ttf(path, ppem):
    """A TrueType font through fontTools at ppem: (glyphs by code, ascent,
    line) as FreeType's metrics give them: the ascent rounded up, the line
    (ascent, descent and gap) rounded."""
    import math
    from fontTools.ttLib import TTFont
    from outline_pixels import glyph_pixels
    font = TTFont(path)
    upem = font["head"].unitsPerEm
    hhea = font["hhea"]
    by_code = {}
    for code, name in font.getBestCmap().items():
        if code < 256:
            adv = font["hmtx"][name][0] * ppem / upem
            by_code[code] = ({(x, -t) for x, t in glyph_pixels(font, name, ppem)}, round(adv))
    ascent = math.ceil(hhea.ascent * ppem / upem)
    line = math.floor((hhea.ascent - hhea.descent + hhea.lineGap) * ppem / upem + 0.5)
    return by_code, ascent, line


def expected(glyphs, ascent, line, lo, hi, tracking, invert):
    judged = set(range(32, 128)) | set(range(lo, hi + 1))
    ink = [p for c in judged if c in glyphs for p in glyphs[c][0]]
    top = max([ascent] + [-y for _, y in ink])
    height = top + max([line - ascent] + [y + 1 for _, y in ink])
    chars, bearings = {}, []
    for c in range(lo, hi + 1):
        if c not in glyphs:
            continue
        pixels, adv = glyphs[c]
        pixels = {(x, top + y) for x, y in pixels}
        if invert:
            pixels = {(x, y) for x in range(adv) for y in range(height)} - pixels
        if not pixels:
            chars[c] = adv
            continue
        x0, x1 = min(x for x, _ in pixels), max(x for x, _ in pixels)
        bearings.append(max(0, adv - (x1 + 1)))
        chars[c] = {"width": min(16, x1 - x0 + 1), "kern": min(3, max(0, -x0)),
                    "shift": min(15, min(y for _, y in pixels)),
                    "ink": {(x - x0, y) for x, y in pixels if x - x0 < 16}}
    if tracking is None:
        counts = Counter(bearings)
        tracking = min(counts, key=lambda v: (-counts[v], v)) if counts else 1
    for c in range(32, hi + 1):
        v = chars.get(c, 0 if c >= lo else None)
        if not isinstance(v, dict):
            w = 1 if not v else min(16, max(1, v - tracking))
            chars[c] = {"width": w, "kern": 0, "shift": 0, "ink": set()}
    return {"height": height, "tracking": tracking, "chars": chars}


def main():
    args = sys.argv[1:]
    kind, path, fzx = args[:3]
    lo, hi, tracking, ppem, invert = 32, 127, None, 0, False
    i = 3
    while i < len(args):
        if args[i] == "--codes":
            lo, hi = (int(v) for v in args[i + 1].split("-"))
        elif args[i] == "--tracking":
            tracking = int(args[i + 1])
        elif args[i] == "--ppem":
            ppem = int(args[i + 1])
        elif args[i] == "--invert":
            invert, i = True, i - 1
        i += 2
    glyphs, ascent, line = {"psf": read_psf, "pcf": read_pcf}[kind](path) if kind != "ttf" else \
        read_ttf(path, ppem)
    want = expected(glyphs, ascent, line, lo, hi, tracking, invert)
    data = open(fzx, "rb").read()
    got = fzx_file.read(data)
    bad = []
    for key in "height", "tracking":
        if got[key] != want[key]:
            bad.append("%s %d, expected %d" % (key, got[key], want[key]))
    if max(got["chars"]) != hi:
        bad.append("last code %d, expected %d" % (max(got["chars"]), hi))
    for c in range(32, hi + 1):
        g, w = got["chars"].get(c), want["chars"][c]
        if g is None:
            continue
        for key in "width", "kern", "shift":
            if g[key] != w[key]:
                bad.append("%d: %s %d, expected %d" % (c, key, g[key], w[key]))
        if fzx_file.ink(g) != w["ink"]:
            bad.append("%d: ink %s, expected %s" % (c, sorted(fzx_file.ink(g)), sorted(w["ink"])))
    for b in bad[:10]:
        print("%s: %s" % (fzx, b))
    if bad:
        sys.exit(1)
    print("%d bytes, height %d, tracking %d" % (len(data), got["height"], got["tracking"]))


if __name__ == "__main__":
    main()
