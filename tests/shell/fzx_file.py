"""FZX fonts for the tests, read and written from the format's layout
alone, apart from the tool's own code.

A font is a dict: height, tracking, and chars, a dict from code to a
dict of width, shift, kern and rows (a list of ints, one a row, the
leftmost pixel the high bit of a width-bit number). Codes run from 32 to
the highest in chars; the ones missing are blank characters of width 1.
"""

import struct


def row_bytes(width):
    return 2 if width > 8 else 1


def write(font):
    """The file's bytes for font."""
    chars = font["chars"]
    last = max(chars)
    table = 3 + 3 * (last - 31) + 2
    head = bytearray([font["height"], font["tracking"], last])
    body = bytearray()
    for code in range(32, last + 1):
        ch = chars.get(code, {"width": 1, "shift": 0, "kern": 0, "rows": []})
        entry = 3 + 3 * (code - 32)
        offset = table + len(body) - entry
        assert offset < 1 << 14, "offset past 16383 at %d" % code
        head += struct.pack("<HB", offset | ch["kern"] << 14, ch["shift"] << 4 | (ch["width"] - 1))
        for r in ch["rows"]:
            v = r << (16 - ch["width"]) if ch["width"] > 8 else r << (8 - ch["width"])
            body += v.to_bytes(row_bytes(ch["width"]), "big")
    closing = len(head)
    head += struct.pack("<H", table + len(body) - closing)
    return bytes(head + body)


class Damaged(Exception):
    pass


def read(data):
    """The font in data, checked whole; Damaged where it is not one."""
    if len(data) < 5 or data[2] < 32:
        raise Damaged("no header")
    height, tracking, last = data[0], data[1], data[2]
    table = 3 + 3 * (last - 31) + 2
    if len(data) < table:
        raise Damaged("table past the end")
    starts = []
    metrics = []
    for code in range(32, last + 2):
        entry = 3 + 3 * (code - 32)
        (word,) = struct.unpack_from("<H", data, entry)
        at = entry + (word if code > last else word & 0x3FFF)
        if code <= last:
            metrics.append((word >> 14, data[entry + 2] >> 4, (data[entry + 2] & 15) + 1))
        if code <= last and at < table:
            raise Damaged("definition of %d inside the table" % code)
        if starts and at < starts[-1]:
            raise Damaged("offsets out of order at %d" % code)
        if at > len(data):
            raise Damaged("definition of %d past the end" % code)
        starts.append(at)
    if starts[-1] != len(data):
        raise Damaged("closing word does not reach the end")
    chars = {}
    for i, (kern, shift, width) in enumerate(metrics):
        n = row_bytes(width)
        d = data[starts[i]:starts[i + 1]]
        if len(d) % n:
            raise Damaged("definition of %d no whole rows" % (32 + i))
        rows = []
        for j in range(0, len(d), n):
            v = int.from_bytes(d[j:j + n], "big")
            rows.append(v >> (8 * n - width))
        while rows and rows[-1] == 0:
            rows.pop()
        chars[32 + i] = {"width": width, "shift": shift, "kern": kern, "rows": rows}
    return {"height": height, "tracking": tracking, "chars": chars}


def ink(ch):
    """The set of (x, y) pixels a character inks, y from the line's top,
    x from its left edge."""
    return {(x, ch["shift"] + y)
            for y, r in enumerate(ch["rows"])
            for x in range(ch["width"]) if r >> (ch["width"] - 1 - x) & 1}
