// PSF console fonts, version 1 and 2, decoded for font_cells.cpp, which
// draws them into the column.
//
// PSF 1: the bytes 36 04, a mode byte (bit 0: 512 glyphs, else 256;
// bits 1 and 2: a Unicode table follows the glyphs) and the glyph size in
// bytes, which is the height: each glyph is 8 pixels wide, a byte a row.
// PSF 2: the bytes 72 b5 4a 86, then seven little-endian 32-bit words:
// version, header size, flags (bit 0: a Unicode table), glyph count,
// glyph size, height and width; the glyphs start at the header size, each
// row (width + 7) / 8 bytes. In both the leftmost pixel of a row is the
// most significant bit of its first byte, as font_cells.cpp takes a
// glyph's rows.
//
// The Unicode table lists, glyph after glyph, the code points each glyph
// draws: PSF 1 in 16-bit little-endian words, ffff ending a glyph's list;
// PSF 2 in UTF-8, the byte ff ending it. A word fffe (PSF 2: the byte fe)
// starts the glyph's sequences of code points (a letter and its accent),
// which name no single code point and are skipped. Where a table is
// there, a code is the first glyph that lists it (the table's points are
// sorted once, then looked up by halving); without one, a code is the
// glyph of that number.
//
// A PSF has one size, its height, and no baseline: its glyphs stand at
// the top left of their cells, all their rows above the baseline, and
// font_cells.cpp places their ink as every font's.

#include "font_cells.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One code point of the Unicode table and the glyph that lists it.
struct psf_point {
	uint32_t u;
	uint32_t glyph;
};

// The parts of a PSF file, each checked to lie inside it, and its table
// as points sorted by code point, then glyph.
struct psf_font {
	const unsigned char *glyphs = nullptr;  // the first glyph
	size_t count = 0;                       // glyphs
	size_t glyph_size = 0;                  // bytes a glyph
	size_t row_size = 0;                    // bytes a row
	uint32_t width = 0, height = 0;         // pixels
	int version = 0;                        // 1 or 2
	const unsigned char *table = nullptr;   // the Unicode table; null where none
	size_t table_size = 0;                  // its bytes, to the end of the file
	psf_point *points = nullptr;            // the table's points, malloc'd
	size_t point_count = 0;
	size_t point_cap = 0;
	cell_size size = {};                    // its one size
};

uint32_t le32(const unsigned char *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads the header and checks that the glyphs lie inside the n bytes.
bool read_header(const unsigned char *p, size_t n, psf_font *f, char *why)
{
	size_t start;
	bool has_table;
	if (n >= 2 && p[0] == 0x36 && p[1] == 0x04) {
		if (n < 4)
			return tell_damaged(why, "the header is cut short");
		f->version = 1;
		f->count = p[2] & 0x01 ? 512 : 256;
		f->glyph_size = p[3];
		f->height = p[3];
		f->width = 8;
		f->row_size = 1;
		has_table = (p[2] & 0x06) != 0;
		start = 4;
		if (f->glyph_size == 0)
			return tell_damaged(why, "its glyphs have no rows");
	} else if (n >= 4 && memcmp(p, "\x72\xb5\x4a\x86", 4) == 0) {
		if (n < 32)
			return tell_damaged(why, "the header is cut short");
		f->version = 2;
		uint32_t header_size = le32(p + 8);
		has_table = (le32(p + 12) & 1) != 0;
		uint32_t count = le32(p + 16), glyph_size = le32(p + 20);
		f->height = le32(p + 24);
		f->width = le32(p + 28);
		if (header_size < 32 || header_size > n)
			return tell_damaged(why, "the header's size is wrong");
		if (count == 0)
			return tell_damaged(why, "it holds no glyphs");
		if (f->width == 0 || f->height == 0)
			return tell_damaged(why, "its glyphs have no pixels");
		f->count = count;
		f->row_size = ((size_t)f->width + 7) / 8;
		// The height times the row, without overflow: both are below 2^32.
		if ((uint64_t)f->height * f->row_size != glyph_size)
			return tell_damaged(why, "the glyph size does not match the width and height");
		f->glyph_size = glyph_size;
		start = header_size;
	} else {
		return tell_damaged(why, "it is not a PSF font");
	}
	if (f->count > (n - start) / f->glyph_size)
		return tell_damaged(why, "the glyphs end past the end of the file");
	f->glyphs = p + start;
	size_t end = start + f->count * f->glyph_size;
	if (has_table) {
		f->table = p + end;
		f->table_size = n - end;
	}
	return true;
}

// Notes that glyph g lists code point u.
bool note_point(psf_font *f, uint32_t u, size_t g, char *why)
{
	if (f->point_count == f->point_cap) {
		size_t cap = f->point_cap ? f->point_cap * 2 : 512;
		psf_point *more = (psf_point *)realloc(f->points, cap * sizeof *more);
		if (!more)
			return tell_no_memory(why);
		f->points = more;
		f->point_cap = cap;
	}
	f->points[f->point_count++] = { u, (uint32_t)g };
	return true;
}

// One code point of a PSF 2 table at t[*at], in UTF-8; false where it is
// cut off by the end or is not UTF-8.
bool read_utf8(const unsigned char *t, size_t n, size_t *at, uint32_t *u)
{
	unsigned char b = t[*at];
	int more;
	if (b < 0x80) {
		*u = b;
		more = 0;
	} else if ((b & 0xe0) == 0xc0) {
		*u = b & 0x1fu;
		more = 1;
	} else if ((b & 0xf0) == 0xe0) {
		*u = b & 0x0fu;
		more = 2;
	} else if ((b & 0xf8) == 0xf0) {
		*u = b & 0x07u;
		more = 3;
	} else {
		return false;
	}
	if ((size_t)more >= n - *at)
		return false;
	for (size_t i = 1; i <= (size_t)more; i++) {
		if ((t[*at + i] & 0xc0) != 0x80)
			return false;
		*u = *u << 6 | (t[*at + i] & 0x3fu);
	}
	*at += 1 + (size_t)more;
	return true;
}

// Reads the Unicode table's points, checking that it holds a list for
// every glyph; bytes after the last list are ignored.
bool read_table(psf_font *f, char *why)
{
	const unsigned char *t = f->table;
	size_t n = f->table_size, at = 0;
	for (size_t g = 0; g < f->count; g++) {
		bool in_sequences = false;
		for (;;) {
			if (f->version == 1) {
				if (n - at < 2)
					return tell_damaged(why, "the Unicode table runs past the end of the file");
				uint32_t u = (uint32_t)t[at] | (uint32_t)t[at + 1] << 8;
				at += 2;
				if (u == 0xffff)
					break;
				if (u == 0xfffe)
					in_sequences = true;
				else if (!in_sequences && !note_point(f, u, g, why))
					return false;
			} else {
				if (at >= n)
					return tell_damaged(why, "the Unicode table runs past the end of the file");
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
					return tell_damaged(why, "the Unicode table holds a code point that is not UTF-8");
				if (!in_sequences && !note_point(f, u, g, why))
					return false;
			}
		}
	}
	return true;
}

int by_point(const void *a, const void *b)
{
	const psf_point *x = (const psf_point *)a, *y = (const psf_point *)b;
	if (x->u != y->u)
		return x->u < y->u ? -1 : 1;
	return x->glyph < y->glyph ? -1 : x->glyph > y->glyph;
}

bool psf_sizes(void *ctx, font_sizes *out, char *)
{
	psf_font *f = (psf_font *)ctx;
	f->size = { f->width > INT32_MAX ? INT32_MAX : (int)f->width, f->height > INT32_MAX ? INT32_MAX : (int)f->height,
		    f->height > INT32_MAX ? INT32_MAX : (int)f->height };
	*out = { &f->size, 1, false, f->table != nullptr };
	return true;
}

bool psf_set_size(void *ctx, int, int, bool, font_at_size *out, char *)
{
	*out = { ((const psf_font *)ctx)->size.height };
	return true;
}

// Where a table is there, a code is the first glyph that lists it;
// without one, the glyph of that number.
long psf_glyph(void *ctx, uint32_t u)
{
	const psf_font *f = (const psf_font *)ctx;
	if (!f->table)
		return u < f->count ? (long)u : -1;
	size_t lo = 0, hi = f->point_count;
	while (lo < hi) {
		size_t mid = lo + (hi - lo) / 2;
		if (f->points[mid].u < u)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo < f->point_count && f->points[lo].u == u ? (long)f->points[lo].glyph : -1;
}

// The lowest code above `after` that has a glyph.
long psf_next_code(void *ctx, long after)
{
	const psf_font *f = (const psf_font *)ctx;
	if (!f->table)
		return after + 1 < (long)f->count ? after + 1 : -1;
	size_t lo = 0, hi = f->point_count;
	while (lo < hi) {
		size_t mid = lo + (hi - lo) / 2;
		if ((long)f->points[mid].u <= after)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo < f->point_count ? (long)f->points[lo].u : -1;
}

// A glyph's metrics are the box of its ink, found in its rows: the
// cell's blank rows and columns are no part of it, as they are none of
// a strike's glyph box in the other bitmap formats.
bool psf_metrics(void *ctx, long glyph, glyph_metrics *m, char *)
{
	const psf_font *f = (const psf_font *)ctx;
	const cell_size *s = &f->size;
	const unsigned char *g = f->glyphs + (size_t)glyph * f->glyph_size;
	int x0 = s->width, x1 = -1, y0 = s->height, y1 = -1;
	for (int y = 0; y < s->height; y++)
		for (int x = 0; x < s->width; x++)
			if (g[(size_t)y * f->row_size + (size_t)(x >> 3)] & (0x80 >> (x & 7))) {
				x0 = x < x0 ? x : x0;
				x1 = x > x1 ? x : x1;
				y0 = y < y0 ? y : y0;
				y1 = y > y1 ? y : y1;
			}
	if (x1 < 0)
		*m = { 0, 0, 0, 0, s->width };
	else
		*m = { x1 - x0 + 1, y1 - y0 + 1, x0, s->height - y0, s->width };
	return true;
}

bool psf_bitmap(void *ctx, long glyph, glyph_bitmap *b, char *)
{
	const psf_font *f = (const psf_font *)ctx;
	*b = { f->glyphs + (size_t)glyph * f->glyph_size, (ptrdiff_t)f->row_size, f->size.width, f->size.height, 0,
	       f->size.height };
	return true;
}

}  // namespace

bool draw_psf(const unsigned char *p, size_t n, const font_request *req, font_column *col)
{
	col->rows = nullptr;
	col->size = 0;
	psf_font f;
	bool ok = read_header(p, n, &f, col->error) && (!f.table || read_table(&f, col->error));
	if (ok) {
		if (f.point_count)
			qsort(f.points, f.point_count, sizeof *f.points, by_point);
		const font_reader rd = { &f, psf_sizes, nullptr, psf_set_size, psf_glyph, psf_metrics, psf_bitmap,
					  psf_next_code };
		ok = draw_cells(&rd, req, col);
	}
	free(f.points);
	return ok;
}
