// What a file is, from the magic number at its start: the formats a user
// may hand the tool by mistake for an XBM file.
#ifndef FILE_KIND_H
#define FILE_KIND_H

#include <cstddef>

enum class file_kind {
	text,     // none of the others: XBM text, or so it may be
	png,
	gif,
	jpeg,
	bmp,
	pnm,      // raw PBM, PGM or PPM
	gzip,
	psf,      // a Linux console font, PSF 1 or 2
	utf16,    // UTF-16 text with a byte-order mark
};

// The kind of the file whose first n bytes are p.
file_kind sniff_kind(const unsigned char *p, size_t n);

// What a refused file looks like and what to do, as in "it looks like a
// GIF image (save it as PNG or export it as XBM)"; null for text and for
// a PNG image, which is read.
const char *describe_kind(file_kind k);

#endif
