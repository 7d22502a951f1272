"""The pixels of TrueType outlines, read here with fontTools, for the font
fit tests: an independent reading of what fontdefb draws from a font file.

  outline_pixels.py column FONT MODE PPEM FROM TO [ASCENT]
      the bytes --binary writes for codes FROM to TO: each glyph's outline
      filled at PPEM pixels an em (a pixel is ink where its centre lies
      inside, by the non-zero rule), the pen at column 0 and the baseline
      at the font's ascent, both moved as little as they must for the ink
      of the codes judged (32 to 127 and FROM to TO) to fit the cell; an
      ASCENT given sets the baseline as it is.
  outline_pixels.py psf PSF FROM TO
      the bytes of codes FROM to TO of the gzip'd PSF 1 console font PSF
      in mode 32, 94, 96 and 127 as the Spectrum's signs where it has them.
  outline_pixels.py console PSF OUT ASCENT DESCENT
      a TrueType font whose outlines are the pixels of the gzip'd PSF 1
      console font PSF, a square of 128 units a pixel, 1024 units an em,
      the baseline under its row 6; its line ASCENT pixels above the
      baseline and DESCENT below.
  outline_pixels.py shape OUT UNITS ADVANCE X,Y...
      a TrueType font of UNITS units an em whose one glyph, A, is the
      polygon of the points given, in font units, its advance ADVANCE.
"""
import math
import sys

from fontTools.ttLib import TTFont
import psf1_file


def glyph_pixels(font, name, ppem):
    """The ink pixels of a glyph as (column, row above the baseline)."""
    upem = font["head"].unitsPerEm
    g = font["glyf"][name]
    if g.numberOfContours == 0:
        return set()
    coords, ends, _ = g.getCoordinates(font["glyf"])
    contours, start = [], 0
    for end in ends:
        contours.append([(x * ppem / upem, y * ppem / upem) for x, y in coords[start:end + 1]])
        start = end + 1
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    ink = set()
    for px in range(math.floor(min(xs)), math.ceil(max(xs))):
        for py in range(math.floor(min(ys)), math.ceil(max(ys))):
            cx, cy, wind = px + 0.5, py + 0.5, 0
            for c in contours:
                for (x0, y0), (x1, y1) in zip(c, c[1:] + c[:1]):
                    if y0 <= cy < y1 and (x1 - x0) * (cy - y0) - (cx - x0) * (y1 - y0) > 0:
                        wind += 1
                    elif y1 <= cy < y0 and (x1 - x0) * (cy - y0) - (cx - x0) * (y1 - y0) < 0:
                        wind -= 1
            if wind:
                ink.add((px, py + 1))
    return ink


def place(want, lo, hi, size):
    a, b = sorted((-lo, size - hi))
    return min(max(want, a), b)


def column(path, mode, ppem, lo, hi, ascent=None):
    font = TTFont(path)
    cmap = font.getBestCmap()
    width, height = (4, 6) if mode == 64 else (8, 8)
    if mode == 64:
        lo, hi = lo & ~1, hi | 1
    judged = set(range(32, 128)) | set(range(lo, hi + 1))
    pixels = {c: glyph_pixels(font, cmap[c], ppem) for c in judged if c in cmap}
    ink = [p for s in pixels.values() for p in s]
    want = ascent if ascent is not None else math.ceil(font["hhea"].ascent * ppem / font["head"].unitsPerEm)
    origin, base = 0, want
    if ink:
        origin = place(0, min(x for x, _ in ink), max(x for x, _ in ink) + 1, width)
        if ascent is None:
            base = place(want, min(-t for _, t in ink), max(-t for _, t in ink) + 1, height)
    cells = []
    for c in range(lo, hi + 1):
        rows = [0] * height
        for x, t in pixels.get(c, ()):
            cx, cy = origin + x, base - t
            if 0 <= cx < width and 0 <= cy < height:
                rows[cy] |= 0x80 >> cx
        cells.append(rows)
    if mode == 64:
        return bytes(a | b >> 4 for l, r in zip(cells[::2], cells[1::2]) for a, b in zip(l, r))
    return bytes(v for rows in cells for v in rows)


def psf_column(psf, lo, hi):
    """Codes lo to hi of a console font in mode 32, as --charset spectrum
    looks them up: 94, 96 and 127 as the up arrow, pound and copyright."""
    table = psf1_file.glyphs(psf)[0]
    signs = {94: 0x2191, 96: 0xA3, 127: 0xA9}
    return b"".join(table.get(signs.get(c, c), table.get(c, bytes(8))) for c in range(lo, hi + 1))


def console(psf, out, ascent, descent):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    table = psf1_file.glyphs(psf)[0]
    points = [u for u in list(range(32, 127)) + [0xA3, 0xA9, 0x2191] if u in table]
    names = [".notdef"] + ["u%04x" % u for u in points]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (1024, 0)}
    for u in points:
        rows = table[u]
        pen, left = TTGlyphPen(None), 1024
        for r, v in enumerate(rows):
            for x in range(8):
                if v & 0x80 >> x:
                    x0, y0 = x * 128, (5 - r) * 128
                    pen.moveTo((x0, y0)); pen.lineTo((x0, y0 + 128)); pen.lineTo((x0 + 128, y0 + 128))
                    pen.lineTo((x0 + 128, y0)); pen.closePath()
                    left = min(left, x0)
        glyphs["u%04x" % u] = pen.glyph()
        metrics["u%04x" % u] = (1024, left if left < 1024 else 0)
    fb = FontBuilder(1024, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({u: "u%04x" % u for u in points})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent * 128, descent=-descent * 128)
    fb.setupNameTable({"familyName": "Console", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent * 128, sTypoDescender=-descent * 128, usWinAscent=ascent * 128,
                usWinDescent=descent * 128)
    fb.setupPost()
    fb.save(out)


def shape(out, units, advance, points):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    fb = FontBuilder(units, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
    fb.setupHorizontalMetrics({".notdef": (advance, 0), "A": (advance, min(x for x, _ in points))})
    fb.setupHorizontalHeader(ascent=units, descent=0)
    fb.setupNameTable({"familyName": "Shape", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=units, sTypoDescender=0, usWinAscent=units, usWinDescent=0)
    fb.setupPost()
    fb.save(out)


def main():
    if sys.argv[1:2] == ["column"]:
        a = sys.argv[2:]
        ascent = int(a[5]) if len(a) > 5 else None
        sys.stdout.buffer.write(column(a[0], int(a[1]), int(a[2]), int(a[3]), int(a[4]), ascent))
    elif sys.argv[1:2] == ["psf"]:
        sys.stdout.buffer.write(psf_column(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
    elif sys.argv[1:2] == ["console"]:
        console(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1:2] == ["shape"]:
        points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[5:]]
        shape(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), points)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
