// PSF console fonts, version 1 and 2, drawn into the column.
//
// PSF 1: the bytes 36 04, a mode byte (bit 0: 512 glyphs, else 256;
// bits 1 and 2: a Unicode table follows the glyphs) and the glyph size in
// bytes, which is the height: each glyph is 8 pixels wide, a byte a row.
// PSF 2: the bytes 72 b5 4a 86, then seven little-endian 32-bit words:
// version, header size, flags (bit 0: a Unicode table), glyph count,
// glyph size, height and width; the glyphs start at the header size, each
// row (width + 7) / 8 bytes. In both the leftmost pixel of a row is the
// most significant bit of its first byte, the reverse of the column's
// order, so every byte is mirrored.
//
// The Unicode table lists, glyph after glyph, the code points each glyph
// draws: PSF 1 in 16-bit little-endian words, ffff ending a glyph's list;
// PSF 2 in UTF-8, the byte ff ending it. A word fffe (PSF 2: the byte fe)
// starts the glyph's sequences of code points (a letter and its accent),
// which name no single code point and are skipped. Where a table is
// there, a code is the first glyph that lists it; without one, a code is
// the glyph of that number.
//
// A PSF has one size: its height must fit the cell, and what is wider
// than the cell is cut at its right edge.

#include "font_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The parts of a PSF file, each checked to lie inside it.
struct psf_font {
	const unsigned char *glyphs = nullptr;  // the first glyph
	size_t count = 0;                       // glyphs
	size_t glyph_size = 0;                  // bytes a glyph
	size_t row_size = 0;                    // bytes a row
	uint32_t width = 0, height = 0;         // pixels
	int version = 0;                        // 1 or 2
	const unsigned char *table = nullptr;   // the Unicode table; null where none
	size_t table_size = 0;                  // its bytes, to the end of the file
};

// The cell of a mode and the codes wanted, with the glyph each is drawn
// from.
struct psf_draw {
	int cell_w = 8, cell_h = 8;   // pixels a character
	int group_rows = 8;           // rows a group: one code, or a pair in mode 64
	int lo = 0, hi = 0;           // the codes looked up
	long *glyph = nullptr;        // the glyph of each code lo..hi; -1: none
	long special[3] = { -1, -1, -1 };  // the glyphs of U+2191, U+00A3, U+00A9
};

// The three code points the Spectrum draws at 94, 96 and 127.
static const int spectrum_codes[3] = { 94, 96, 127 };
static const uint32_t spectrum_points[3] = { 0x2191, 0x00a3, 0x00a9 };

static uint32_t le32(const unsigned char *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static bool fail(font_column *col, const char *reason)
{
	snprintf(col->error, sizeof col->error, "not a valid font file: %s", reason);
	return false;
}

// Reads the header and checks that the glyphs lie inside the n bytes.
static bool read_header(const unsigned char *p, size_t n, psf_font *f, font_column *col)
{
	size_t start;
	bool has_table;
	if (n >= 2 && p[0] == 0x36 && p[1] == 0x04) {
		if (n < 4)
			return fail(col, "the header is cut short");
		f->version = 1;
		f->count = p[2] & 0x01 ? 512 : 256;
		f->glyph_size = p[3];
		f->height = p[3];
		f->width = 8;
		f->row_size = 1;
		has_table = (p[2] & 0x06) != 0;
		start = 4;
		if (f->glyph_size == 0)
			return fail(col, "its glyphs have no rows");
	} else if (n >= 4 && memcmp(p, "\x72\xb5\x4a\x86", 4) == 0) {
		if (n < 32)
			return fail(col, "the header is cut short");
		f->version = 2;
		uint32_t header_size = le32(p + 8);
		has_table = (le32(p + 12) & 1) != 0;
		uint32_t count = le32(p + 16), glyph_size = le32(p + 20);
		f->height = le32(p + 24);
		f->width = le32(p + 28);
		if (header_size < 32 || header_size > n)
			return fail(col, "the header's size is wrong");
		if (count == 0)
			return fail(col, "it holds no glyphs");
		if (f->width == 0 || f->height == 0)
			return fail(col, "its glyphs have no pixels");
		f->count = count;
		f->row_size = ((size_t)f->width + 7) / 8;
		// The height times the row, without overflow: both are below 2^32.
		if ((uint64_t)f->height * f->row_size != glyph_size)
			return fail(col, "the glyph size does not match the width and height");
		f->glyph_size = glyph_size;
		start = header_size;
	} else {
		return fail(col, "it is not a PSF font");
	}
	if (f->count > (n - start) / f->glyph_size)
		return fail(col, "the glyphs end past the end of the file");
	f->glyphs = p + start;
	size_t end = start + f->count * f->glyph_size;
	if (has_table) {
		f->table = p + end;
		f->table_size = n - end;
	}
	return true;
}

// Notes that glyph g lists code point u: the first glyph to list it wins.
static void note_point(psf_draw *d, uint32_t u, long g)
{
	if (u >= (uint32_t)d->lo && u <= (uint32_t)d->hi && d->glyph[u - d->lo] < 0)
		d->glyph[u - d->lo] = g;
	for (int i = 0; i < 3; i++)
		if (u == spectrum_points[i] && d->special[i] < 0)
			d->special[i] = g;
}

// One code point of a PSF 2 table at t[*at], in UTF-8; false where it is
// cut off by the end or is not UTF-8.
static bool read_utf8(const unsigned char *t, size_t n, size_t *at, uint32_t *u)
{
	unsigned char b = t[*at];
	int more;
	if (b < 0x80) {
		*u = b;
		more = 0;
	} else if ((b & 0xe0) == 0xc0) {
		*u = b & 0x1f;
		more = 1;
	} else if ((b & 0xf0) == 0xe0) {
		*u = b & 0x0f;
		more = 2;
	} else if ((b & 0xf8) == 0xf0) {
		*u = b & 0x07;
		more = 3;
	} else {
		return false;
	}
	if ((size_t)more >= n - *at)
		return false;
	for (int i = 1; i <= more; i++) {
		if ((t[*at + i] & 0xc0) != 0x80)
			return false;
		*u = *u << 6 | (t[*at + i] & 0x3f);
	}
	*at += 1 + more;
	return true;
}

// Reads the Unicode table into d, checking that it holds a list for every
// glyph; bytes after the last list are ignored.
static bool read_table(const psf_font *f, psf_draw *d, font_column *col)
{
	const unsigned char *t = f->table;
	size_t n = f->table_size, at = 0;
	for (size_t g = 0; g < f->count; g++) {
		bool in_sequences = false;
		for (;;) {
			if (f->version == 1) {
				if (n - at < 2)
					return fail(col, "the Unicode table runs past the end of the file");
				uint32_t u = (uint32_t)t[at] | (uint32_t)t[at + 1] << 8;
				at += 2;
				if (u == 0xffff)
					break;
				if (u == 0xfffe)
					in_sequences = true;
				else if (!in_sequences)
					note_point(d, u, (long)g);
			} else {
				if (at >= n)
					return fail(col, "the Unicode table runs past the end of the file");
				if (t[at] == 0xff) {
					at++;
					break;
				}
				if (t[at] == 0xfe) {
					at++;
					in_sequences = true;
					continue;
				}
				uint32_t u;
				if (!read_utf8(t, n, &at, &u))
					return fail(col, "the Unicode table holds a code point that is not UTF-8");
				if (!in_sequences)
					note_point(d, u, (long)g);
			}
		}
	}
	return true;
}

// Whether glyph g has ink at pixel x of row y.
static bool ink_at(const psf_font *f, size_t g, uint32_t x, uint32_t y)
{
	const unsigned char *row = f->glyphs + g * f->glyph_size + (size_t)y * f->row_size;
	return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

// Draws glyph g into its cell of the column, whose top left pixel is pixel
// x0 of row at; true where ink past the cell's right edge is cut.
static bool draw_glyph(const psf_font *f, size_t g, const psf_draw *d, unsigned char *rows, int x0)
{
	bool cut = false;
	for (uint32_t y = 0; y < f->height; y++)
		for (uint32_t x = 0; x < f->width; x++) {
			if (!ink_at(f, g, x, y))
				continue;
			if (x >= (uint32_t)d->cell_w || y >= (uint32_t)d->cell_h)
				cut = true;
			else
				rows[y] |= (unsigned char)(1u << (x0 + x));
		}
	return cut;
}

// A list of codes for a warning: the first five, each in decimal and, where
// printable, as its character, then ", ..." where there are more.
struct code_list {
	int count = 0;     // codes in it
	char text[96] = "";  // the first five
};

static void add_code(code_list *l, int code)
{
	if (l->count < 5) {
		size_t len = strlen(l->text);
		const char *sep = l->count ? ", " : "";
		if (code >= 33 && code <= 126)
			snprintf(l->text + len, sizeof l->text - len, "%s%d %c", sep, code, code);
		else
			snprintf(l->text + len, sizeof l->text - len, "%s%d", sep, code);
	}
	l->count++;
}

static const char *more_codes(const code_list *l)
{
	return l->count > 5 ? ", ..." : "";
}

bool draw_psf(const unsigned char *p, size_t n, const font_request *req, font_column *col)
{
	psf_font f;
	if (!read_header(p, n, &f, col))
		return false;
	if ((req->mode != 32 && req->mode != 64) || req->codes_from < 0 || req->codes_to < req->codes_from ||
	    req->codes_to > 0x10ffff) {
		snprintf(col->error, sizeof col->error, "mode %d with the codes %d to %d cannot be drawn", req->mode,
		         req->codes_from, req->codes_to);
		return false;
	}
	psf_draw d;
	bool pairs = req->mode == 64;
	if (pairs) {
		d.cell_w = 4;
		d.cell_h = 6;
		d.group_rows = 6;
	}
	// In mode 64 a pair is written whole: the even code at or below
	// FROM and the odd one at or above TO are drawn too.
	d.lo = pairs ? req->codes_from & ~1 : req->codes_from;
	d.hi = pairs ? req->codes_to | 1 : req->codes_to;
	size_t codes = (size_t)(d.hi - d.lo) + 1;
	d.glyph = (long *)malloc(codes * sizeof *d.glyph);
	if (!d.glyph) {
		snprintf(col->error, sizeof col->error, "out of memory");
		return false;
	}
	for (size_t i = 0; i < codes; i++)
		d.glyph[i] = f.table ? -1 : (i + (size_t)d.lo < f.count ? (long)i + d.lo : -1);
	if (f.table && !read_table(&f, &d, col)) {
		free(d.glyph);
		return false;
	}
	// One size, its height: --size may only name it.
	if (req->size > 0 && (uint32_t)req->size != f.height) {
		snprintf(col->error, sizeof col->error, "this font has no size of %d pixels; its sizes are %u pixels",
			 req->size, (unsigned)f.height);
		free(d.glyph);
		return false;
	}
	if (f.height > (uint32_t)d.cell_h) {
		snprintf(col->error, sizeof col->error,
		         "the smallest size of this font is %u x %u pixels; a mode %d character is %d x %d pixels: "
		         "choose a font %d pixels high or less",
		         (unsigned)f.width, (unsigned)f.height, req->mode, d.cell_w, d.cell_h, d.cell_h);
		free(d.glyph);
		return false;
	}
	size_t groups = pairs ? codes / 2 : codes;
	col->size = groups * (size_t)d.group_rows;
	col->rows = (unsigned char *)calloc(col->size, 1);
	if (!col->rows) {
		col->size = 0;
		free(d.glyph);
		snprintf(col->error, sizeof col->error, "out of memory");
		return false;
	}
	col->first = d.lo;
	bool wants_signs = false;
	code_list missing, cut;
	for (int code = d.lo; code <= d.hi; code++) {
		long g = d.glyph[code - d.lo];
		if (req->spectrum)
			for (int i = 0; i < 3; i++)
				if (code == spectrum_codes[i]) {
					wants_signs = true;
					if (d.special[i] >= 0)
						g = d.special[i];
				}
		if (g < 0) {
			add_code(&missing, code);
			continue;
		}
		size_t at = (size_t)(code - d.lo);
		unsigned char *cell = col->rows + (pairs ? at / 2 * 6 : at * 8);
		if (draw_glyph(&f, (size_t)g, &d, cell, pairs ? (code & 1) * 4 : 0))
			add_code(&cut, code);
	}
	free(d.glyph);
	if (missing.count)
		snprintf(col->warnings[0], sizeof col->warnings[0], "%d %s not in the font and %s left blank: %s%s",
		         missing.count, missing.count == 1 ? "character is" : "characters are",
		         missing.count == 1 ? "is" : "are", missing.text, more_codes(&missing));
	if (cut.count)
		snprintf(col->warnings[1], sizeof col->warnings[1], "%d %s past %s %d x %d cell and %s cut: %s%s",
		         cut.count, cut.count == 1 ? "character reaches" : "characters reach",
		         cut.count == 1 ? "its" : "their", d.cell_w, d.cell_h, cut.count == 1 ? "is" : "are", cut.text,
		         more_codes(&cut));
	if (wants_signs && !f.table)
		snprintf(col->warnings[2], sizeof col->warnings[2],
			 "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, pound and "
			 "copyright signs: 94, 96 and 127 are the font's own glyphs of those codes");
	return true;
}
