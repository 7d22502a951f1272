#!/usr/bin/env python3
"""Writes a large XBM font or PNG sheet for the benchmark, the same bytes
every time.

  make_input.py SIZE_BYTES lines|oneline|sheet > big.xbm
  make_input.py PIXELS png-grey1|png-rgba > sheet.png

"lines": the common layout, 12 literals a line, three blanks of indent and
", " between them. "oneline": the same literals with the whole array on one
line. The image is 8 pixels wide, a column of 8x8 characters; the values
come from a fixed seed. "sheet": the same characters laid out 16 to a row
in an image 128 pixels wide, for --grid, in the common layout; a last row
of cells that the characters do not fill is blank.

"png-grey1", "png-rgba": a sheet of PIXELS pixels, 4096 wide, of 8x8
characters from a fixed seed, 512 across, black ink on white paper, as 1-bit
grey or as 8-bit RGBA, not interlaced, for --grid.
"""
import itertools
import random
import struct
import sys
import zlib


def write_png(out, width, height, depth, color_type, rows):
    """A PNG of the rows (each its filter byte's data), as zlib packs them."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)))
    z = zlib.compressobj(6)
    data = b"".join(z.compress(b"\0" + row) for row in rows) + z.flush()
    for i in range(0, len(data), 1 << 16):
        out.write(chunk(b"IDAT", data[i:i + (1 << 16)]))
    out.write(chunk(b"IEND", b""))


def write_png_sheet(out, pixels, kind, pool):
    """The characters of the pool as a PNG sheet 4096 pixels wide."""
    width, across = 4096, 512
    height = pixels // width
    # A character's byte holds its leftmost pixel in the lowest bit; a
    # PNG's 1-bit row the leftmost in the highest, a set bit white.
    grey1 = [bytes([~int("{:08b}".format(b)[::-1], 2) & 0xff]) for b in range(256)]
    rgba = [b"".join(b"\0\0\0\xff" if b >> i & 1 else b"\xff" * 4 for i in range(8)) for b in range(256)]
    table = grey1 if kind == "png-grey1" else rgba

    def rows():
        for y in range(height):
            top, r = y // 8 * across, y % 8
            yield b"".join(table[pool[((top + c) * 8 + r) % len(pool)]] for c in range(across))
    if kind == "png-grey1":
        write_png(out, width, height, 1, 0, rows())
    else:
        write_png(out, width, height, 8, 6, rows())


def write_lines(out, literals, n):
    """n literals from an iterator, 12 a line."""
    for i in range(0, n, 12):
        k = min(12, n - i)
        line = ", ".join(itertools.islice(literals, k))
        out.write("   " + line + ("," if i + k < n else "};") + "\n")


def main():
    size, layout = int(sys.argv[1]), sys.argv[2]
    if layout.startswith("png-"):
        rnd = random.Random(1)
        # More characters than zlib's window holds, so that the sheet
        # packs as a font's drawing does, not as a repeat.
        write_png_sheet(sys.stdout.buffer, size, layout, [rnd.randrange(256) for _ in range(65537)])
        return
    n = size * 12 // 76          # a 12-literal line takes 76 bytes
    n -= n % 8
    rnd = random.Random(1)
    pool = ["0x%02x" % rnd.randrange(256) for _ in range(4096)]
    out = sys.stdout
    if layout == "sheet":
        chars = n // 8
        rows = (chars + 15) // 16
        out.write("#define big_width 128\n#define big_height %d\n"
                  "static unsigned char big_bits[] = {\n" % (rows * 8))

        # Byte r of character c is byte 8c + r of the column.
        def sheet():
            for top in range(0, rows * 16, 16):
                for r in range(8):
                    for c in range(top, top + 16):
                        yield pool[(c * 8 + r) % 4096] if c < chars else "0x00"
        write_lines(out, sheet(), rows * 128)
        return
    out.write("#define big_width 8\n#define big_height %d\n"
              "static unsigned char big_bits[] = {\n" % n)
    if layout == "oneline":
        out.write("   ")
        for i in range(0, n, 4096):
            k = min(4096, n - i)
            out.write(", ".join(pool[:k]) + (", " if i + k < n else "};\n"))
    else:
        write_lines(out, (pool[i % 4096] for i in range(n)), n)


if __name__ == "__main__":
    main()
