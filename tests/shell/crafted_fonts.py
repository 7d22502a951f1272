"""Font files that claim far more than they hold, each a few KiB, made
into the folder given: what FreeType would render or allocate from them
is far past what the tool allows.

  box.ttf     a TrueType of a 16-unit em whose A is a box 32,000 units
              square: 32,000 pixels at 16 pixels an em
  tall.ttf    the same of a box 16 units wide and 32,767 tall
  sbix.ttf    a TrueType whose A is also an embedded PNG (sbix) at 8
              pixels an em that claims 32,767 x 32,767 pixels
  cbdt.ttf    a TrueType whose A is also a colour bitmap (CBDT) at 8
              pixels an em, 255 x 255 pixels by its metrics (the most
              they hold: a byte each), whose PNG claims 32,767 x 32,767:
              FreeType checks the PNG's header against the metrics and
              decodes none of it
  huge.bdf.gz a gzip'd BDF of 100,000 glyphs, each declaring a bitmap of
              the most FreeType takes, 64 KB (256 x 2040 pixels), and
              giving one row of it: 6.5 GB in all
  table.woff  a WOFF whose one extra table claims to inflate to 1 GiB
  table.woff2 the same as WOFF2 (its tables in Brotli's stored blocks,
              written here, so that no Brotli encoder is needed), which
              FreeType refuses as an invalid table without asking for
              the memory

  crafted_fonts.py FOLDER
"""
import gzip
import os
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box_font(em, width, height):
    """A TrueType font whose A is a box width x height font units."""
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, height)); pen.lineTo((width, height))
    pen.lineTo((width, 0)); pen.closePath()
    fb = FontBuilder(em, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({65: "A"})
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
    fb.setupHorizontalMetrics({".notdef": (em, 0), "A": (em, 0)})
    fb.setupHorizontalHeader(ascent=em, descent=0)
    fb.setupNameTable({"familyName": "Box", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=em, sTypoDescender=0, usWinAscent=em, usWinDescent=0)
    fb.setupPost()
    return fb.font


def png_head(width, height):
    """A PNG's signature and header, and a token image: only the header
    is read for its size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def sbix_font(path):
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables.sbixGlyph import Glyph
    from fontTools.ttLib.tables.sbixStrike import Strike
    font = box_font(16, 8, 8)
    sbix = newTable("sbix")
    strike = Strike(ppem=8, resolution=72)
    strike.glyphs["A"] = Glyph(glyphName="A", graphicType="png ", originOffsetX=0, originOffsetY=0,
                               imageData=png_head(32767, 32767))
    sbix.strikes[8] = strike
    font["sbix"] = sbix
    font.save(path)


def cbdt_font(path):
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    font = box_font(16, 8, 8)
    glyph = font.getGlyphID("A")
    side, ppem = 255, 8
    png = png_head(32767, 32767)
    # CBDT: its version, then A's image in format 17: small metrics
    # (height, width, bearing x and y, advance), the PNG's length, the PNG.
    cbdt = struct.pack(">HH", 3, 0) + struct.pack(">BBbbBI", side, side, 0, 127, side, len(png)) + png
    # CBLC: its version and one strike of A alone: the strike's offset of
    # its index, the index's length, one subtable, no colour reference;
    # line metrics across and down; the glyphs, ppem, 32 bits a pixel,
    # horizontal. Its index: the glyphs of the subtable and its offset,
    # then the subtable, format 1 of images in format 17, at offset 4 of
    # CBDT, the offsets of A and of its end.
    line = struct.pack(">bbBbbbbbbbbb", ppem, 0, side, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    index = struct.pack(">HHI", glyph, glyph, 8) + struct.pack(">HHIII", 1, 17, 4, 0, len(cbdt) - 4)
    strike = (struct.pack(">IIII", 8 + 48, len(index), 1, 0) + line + line +
              struct.pack(">HHBBBb", glyph, glyph, ppem, ppem, 32, 1))
    for tag, data in (("CBDT", cbdt), ("CBLC", struct.pack(">HHI", 3, 0, 1) + strike + index)):
        font[tag] = DefaultTable(tag)
        font[tag].data = data
    font.save(path)


def huge_bdf(path, glyphs=100000):
    lines = ["STARTFONT 2.1", "FONT huge", "SIZE 8 75 75", "FONTBOUNDINGBOX 256 2040 0 0",
             "CHARS %d" % glyphs]
    for c in range(glyphs):
        lines += ["STARTCHAR c", "ENCODING %d" % c, "SWIDTH 500 0", "DWIDTH 8 0", "BBX 256 2040 0 0",
                  "BITMAP", "FF", "ENDCHAR"]
    lines.append("ENDFONT")
    with gzip.open(path, "wb", 9) as f:
        f.write(("\n".join(lines) + "\n").encode())


def sfnt_tables(font):
    """The font's tables as its TrueType file holds them: tag, checksum,
    bytes, in the file's order."""
    import io
    buf = io.BytesIO()
    font.save(buf)
    sfnt = buf.getvalue()
    count = struct.unpack(">H", sfnt[4:6])[0]
    tables = []
    for i in range(count):
        tag, check, off, n = struct.unpack(">4sIII", sfnt[12 + 16 * i:28 + 16 * i])
        tables.append((tag, check, sfnt[off:off + n]))
    return tables


def woff_claiming(font, path, claim):
    """The font as WOFF, its tables stored as they are, and one more of
    a few bytes of zlib whose length inflated is said to be `claim`."""
    tables = [(tag, check, data, len(data)) for tag, check, data in sfnt_tables(font)]
    tables.append((b"zzzz", 0, zlib.compress(b"\0" * 1024), claim))
    tables.sort()
    head = 44 + 20 * len(tables)
    body, entries, at, total = b"", b"", head, 12 + 16 * len(tables)
    for tag, check, data, orig in tables:
        entries += struct.pack(">4sIIII", tag, at, len(data), orig, check)
        pad = b"\0" * (-len(data) % 4)
        body += data + pad
        at += len(data) + len(pad)
        total += (orig + 3) & ~3
    header = struct.pack(">4sIIHHIHHIIIII", b"wOFF", 0x00010000, head + len(body), len(tables), 0,
                         total, 1, 0, 0, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + entries + body)


def base128(n):
    """WOFF2's UIntBase128: 7 bits a byte, the most significant first."""
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7f))
        n >>= 7
    return bytes(reversed(out))


def brotli_stored(data):
    """A Brotli stream that holds data as it is, in stored meta-blocks of
    at most 16 MiB, and its empty last one."""
    out = b""
    bits, nbits = 0, 1  # the stream's window: 0, 16 bits
    for at in range(0, len(data), 1 << 24):
        part = data[at:at + (1 << 24)]
        # not last; the nibbles of its length less one, the fewest that
        # hold it (4 to 6); that length; stored. Then to a whole byte.
        nibbles = max(4, ((len(part) - 1).bit_length() + 3) // 4)
        for value, n in ((0, 1), (nibbles - 4, 2), (len(part) - 1, 4 * nibbles), (1, 1)):
            bits |= value << nbits
            nbits += n
        out += bits.to_bytes((nbits + 7) // 8, "little") + part
        bits, nbits = 0, 0
    return out + b"\x03"  # last, and empty


def woff2_claiming(font, path, claim):
    """The font as WOFF2, its tables untransformed, and one more of 1 KiB
    whose length is said to be `claim`."""
    tables = [(tag, data, len(data)) for tag, _, data in sfnt_tables(font)]
    tables.append((b"zzzz", b"\0" * 1024, claim))
    entries, data, total = b"", b"", 12 + 16 * len(tables)
    for tag, held, orig in tables:
        # The tag given in full (63); glyf and loca untransformed (3).
        flags = 63 | (3 << 6 if tag in (b"glyf", b"loca") else 0)
        entries += bytes([flags]) + tag + base128(orig)
        data += held
        total += (orig + 3) & ~3
    stream = brotli_stored(data)
    length = 48 + len(entries) + len(stream)
    pad = b"\0" * (-length % 4)
    header = struct.pack(">4sIIHHIIHHIIIII", b"wOF2", 0x00010000, length + len(pad), len(tables), 0, total,
                         len(stream), 1, 0, 0, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + entries + stream + pad)


def main():
    out = sys.argv[1]
    box_font(16, 32000, 32000).save(os.path.join(out, "box.ttf"))
    box_font(16, 16, 32767).save(os.path.join(out, "tall.ttf"))
    sbix_font(os.path.join(out, "sbix.ttf"))
    cbdt_font(os.path.join(out, "cbdt.ttf"))
    huge_bdf(os.path.join(out, "huge.bdf.gz"))
    woff_claiming(box_font(16, 8, 8), os.path.join(out, "table.woff"), 1 << 30)
    woff2_claiming(box_font(16, 8, 8), os.path.join(out, "table.woff2"), 1 << 30)


main()
