// What the input is, from its first bytes: the kinds that are read (XBM
// text, PNG, font files, FZX fonts, gzip'd input) and those a user may
// hand the tool by mistake, each refused with what it looks like and what
// to do.
#ifndef FILE_KIND_H
#define FILE_KIND_H

#include <cstddef>

#include "convert.h"

enum class file_kind {
	text,     // none of the others: XBM text, or so it may be
	png,
	gif,
	jpeg,
	bmp,
	pnm,      // raw PBM, PGM or PPM
	gzip,     // gzip'd: inflated, then told by what it holds
	psf,      // a Linux console font, PSF 1 or 2
	font,     // a font file FreeType reads (font_file.h)
	utf16,    // UTF-16 text with a byte-order mark
	fzx,      // an FZX font, which has no magic number: told by its header
	          // and first entry, after every kind that has one but PSF 1
	binary,   // a NUL byte in the first text_check_size bytes
	cr_only,  // text whose lines end in CR alone (old Mac text)
};

// How much of a text's start is checked: no XBM writer puts a NUL byte in
// its text, while most binary files have one in their first bytes.
static const size_t text_check_size = 4096;

// The kind of the input whose first n bytes are p (all of it where ended).
file_kind sniff_kind(const unsigned char *p, size_t n, bool ended);

// Says why an input of kind k is not read; gzipped: as it was inflated.
void tell_refusal(const font_messages *msg, const font_input *in, file_kind k, bool gzipped);

#endif
