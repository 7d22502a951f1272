#!/usr/bin/env python3
"""Writes a large XBM font for the benchmark, the same bytes every time.

  make_input.py SIZE_BYTES lines|oneline|sheet > big.xbm

"lines": the common layout, 12 literals a line, three blanks of indent and
", " between them. "oneline": the same literals with the whole array on one
line. The image is 8 pixels wide, a column of 8x8 characters; the values
come from a fixed seed. "sheet": the same characters laid out 16 to a row
in an image 128 pixels wide, for --grid, in the common layout; a last row
of cells that the characters do not fill is blank.
"""
import itertools
import random
import sys


def write_lines(out, literals, n):
    """n literals from an iterator, 12 a line."""
    for i in range(0, n, 12):
        k = min(12, n - i)
        line = ", ".join(itertools.islice(literals, k))
        out.write("   " + line + ("," if i + k < n else "};") + "\n")


def main():
    size, layout = int(sys.argv[1]), sys.argv[2]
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
