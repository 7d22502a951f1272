#!/usr/bin/env python3
"""Writes a large XBM font for the benchmark, the same bytes every time.

  make_input.py SIZE_BYTES lines|oneline > big.xbm

"lines": the common layout, 12 literals a line, three blanks of indent and
", " between them. "oneline": the same literals with the whole array on one
line. The image is 8 pixels wide; the values come from a fixed seed.
"""
import random
import sys


def main():
    size, layout = int(sys.argv[1]), sys.argv[2]
    n = size * 12 // 76          # a 12-literal line takes 76 bytes
    n -= n % 8
    rnd = random.Random(1)
    pool = ["0x%02x" % rnd.randrange(256) for _ in range(4096)]
    out = sys.stdout
    out.write("#define big_width 8\n#define big_height %d\n"
              "static unsigned char big_bits[] = {\n" % n)
    if layout == "oneline":
        out.write("   ")
        for i in range(0, n, 4096):
            k = min(4096, n - i)
            out.write(", ".join(pool[:k]) + (", " if i + k < n else "};\n"))
    else:
        for i in range(0, n, 12):
            k = min(12, n - i)
            line = ", ".join(pool[(i + j) % 4096] for j in range(k))
            out.write("   " + line + ("," if i + k < n else "};") + "\n")


if __name__ == "__main__":
    main()
