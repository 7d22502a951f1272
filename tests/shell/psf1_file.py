"""A gzip'd PSF 1 console font's glyphs for the tests, read from the
format alone: by the code points its Unicode table lists."""

import gzip
import struct


def glyphs(path):
    """The glyphs, a byte a row, by code point (the first glyph that lists
    one), and the rows of a glyph."""
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04", "PSF 1 only"
    count, size = (512 if data[2] & 1 else 256), data[3]
    table, i, at = {}, 0, 4 + count * size
    while i < count and at + 1 < len(data):
        (u,) = struct.unpack_from("<H", data, at)
        at += 2
        if u == 0xFFFF:
            i += 1
        elif u == 0xFFFE:
            while struct.unpack_from("<H", data, at)[0] != 0xFFFF:
                at += 2
        else:
            table.setdefault(u, data[4 + i * size:4 + (i + 1) * size])
    return table, size
