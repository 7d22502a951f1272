"""The shapes of two fonts' characters compared, wherever their ink sits.

  fzx_shapes.py same MODE32A MODE32B FROM: two --binary outputs of mode 32
      (8 bytes a character, from code FROM) hold characters of the same
      shapes, each character's ink moved to the top left of its box;
      prints the first codes that differ and exits 1 where they do not.
"""

import sys


def shapes(data, first):
    out = {}
    for i in range(0, len(data) // 8):
        ink = {(x, y) for y in range(8) for x in range(8) if data[8 * i + y] >> (7 - x) & 1}
        if ink:
            x0 = min(x for x, _ in ink)
            y0 = min(y for _, y in ink)
            ink = frozenset((x - x0, y - y0) for x, y in ink)
        out[first + i] = frozenset(ink)
    return out


def main():
    if len(sys.argv) != 5 or sys.argv[1] != "same":
        sys.exit(__doc__)
    first = int(sys.argv[4])
    a = shapes(open(sys.argv[2], "rb").read(), first)
    b = shapes(open(sys.argv[3], "rb").read(), first)
    if set(a) != set(b):
        sys.exit("codes %d to %d against %d to %d" % (min(a), max(a), min(b), max(b)))
    differ = [c for c in sorted(a) if a[c] != b[c]]
    if differ:
        sys.exit("shapes differ at codes %s" % " ".join(map(str, differ[:8])))


main()
