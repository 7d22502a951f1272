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
//
// The work and memory are bounded by the file's size, whatever it claims:
// the glyphs are checked to lie inside it before anything is read; the
// table keeps only a code point's first glyph (at most 0x110000 points,
// 8.5 MiB); and a glyph wider or taller than fold_side pixels, which no
// cell can hold whole, is handed on folded to fold_side + 1 pixels a side,
// each pixel past fold_side the OR of those it stands for, so that the
// cell's pixels and whether ink was cut are those of the whole glyph. A
// glyph is folded once, whatever the number of codes that draw it (the
// folds together are no larger than the glyphs). Mode fzx has no cell:
// there a glyph is its ink, up to 255 rows, and is handed on whole.

#include "font_cells.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"

namespace {

// Past the side of any cell: a mode's cell is at most 8 pixels a side.
const uint32_t fold_side = 32;
const uint32_t most_points = 0x110000;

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
	unsigned char *listed = nullptr;        // a bit a code point: in points
	cell_size size = {};                    // its one size
	// Glyphs larger than fold_side, folded as they are first drawn.
	uint32_t fold_width = 0, fold_rows = 0; // 0: the glyphs are not folded
	size_t fold_row_size = 0, fold_size = 0;
	unsigned char *folds = nullptr;         // count glyphs of fold_size
	unsigned char *folded = nullptr;        // a bit a glyph: folded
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

// Notes that glyph g lists code point u, where no glyph before it did.
bool note_point(psf_font *f, uint32_t u, size_t g, char *why)
{
	if (!f->listed && !(f->listed = (unsigned char *)calloc(most_points / 8, 1)))
		return tell_no_memory(why);
	if (f->listed[u >> 3] & (1u << (u & 7)))
		return true;
	f->listed[u >> 3] = (unsigned char)(f->listed[u >> 3] | 1u << (u & 7));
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
// cut off by the end or is not UTF-8: an overlong form (c1 bf for U+007F)
// or a code point past U+10FFFF is not.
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
	static const uint32_t least[4] = { 0, 0x80, 0x800, 0x10000 };
	if (*u < least[more] || *u > 0x10ffff)
		return false;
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

// The table's order: by code point, then glyph. Sorted with std::sort,
// whose comparison is inlined: qsort's call a comparison was a sixth of
// converting a console font.
bool by_point(const psf_point &x, const psf_point &y)
{
	return x.u != y.u ? x.u < y.u : x.glyph < y.glyph;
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
	const psf_font *f = (const psf_font *)ctx;
	*out = { f->size.height, f->table != nullptr, f->size.height };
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


// Glyph g folded into out (fold_rows rows of fold_row_size bytes, zeroed).
void fold_glyph(const psf_font *f, size_t g, unsigned char *out)
{
	const unsigned char *p = f->glyphs + g * f->glyph_size;
	const size_t whole = fold_side / 8;  // the bytes kept as they are
	for (uint32_t y = 0; y < f->height; y++, p += f->row_size) {
		unsigned char *row = out + (size_t)(y < fold_side ? y : fold_side) * f->fold_row_size;
		const size_t kept = f->row_size < whole ? f->row_size : whole;
		for (size_t i = 0; i < kept; i++)
			row[i] |= p[i];
		// The last byte's bits past the width are padding, not ink.
		const unsigned last = last_byte_pixels((int)f->width);
		bool past = false;
		for (size_t i = kept; i < f->row_size && !past; i++)
			past = (p[i] & (i + 1 == f->row_size ? last : 0xffu)) != 0;
		if (past)
			row[whole] |= 0x80;
	}
}

bool psf_bitmap(void *ctx, long glyph, glyph_bitmap *b, char *why)
{
	psf_font *f = (psf_font *)ctx;
	const size_t g = (size_t)glyph;
	if (!f->fold_width) {
		*b = { f->glyphs + g * f->glyph_size, (ptrdiff_t)f->row_size, f->size.width, f->size.height, 0,
		       f->size.height };
		return true;
	}
	if (!f->folds) {
		f->folds = (unsigned char *)calloc(f->count, f->fold_size);
		f->folded = (unsigned char *)calloc((f->count + 7) / 8, 1);
		if (!f->folds || !f->folded)
			return tell_no_memory(why);
	}
	unsigned char *fold = f->folds + g * f->fold_size;
	if (!(f->folded[g >> 3] & (1u << (g & 7)))) {
		fold_glyph(f, g, fold);
		f->folded[g >> 3] = (unsigned char)(f->folded[g >> 3] | 1u << (g & 7));
	}
	*b = { fold, (ptrdiff_t)f->fold_row_size, (int)f->fold_width, (int)f->fold_rows, 0, (int)f->fold_rows };
	return true;
}

// A glyph's metrics are the box of its ink, found in its bitmap's rows
// (a fold's, for a glyph no cell holds): the cell's blank rows and
// columns are no part of it, as they are none of a strike's glyph box in
// the other bitmap formats.
bool psf_metrics(void *ctx, long glyph, glyph_metrics *m, char *why)
{
	glyph_bitmap b;
	if (!psf_bitmap(ctx, glyph, &b, why))
		return false;
	*m = ink_metrics(b.width, b.rows, 0, b.rows, ((const psf_font *)ctx)->size.width,
			 [&](int k, int y) { return (unsigned)b.first[y * b.pitch + k]; });
	return true;
}

// Sets the folds' shape where the glyphs are larger than fold_side.
void plan_folds(psf_font *f)
{
	if (f->width <= fold_side && f->height <= fold_side)
		return;
	f->fold_width = f->width < fold_side + 1 ? f->width : fold_side + 1;
	f->fold_rows = f->height < fold_side + 1 ? f->height : fold_side + 1;
	// The byte after the kept ones holds the column past fold_side.
	f->fold_row_size = f->width > fold_side ? fold_side / 8 + 1 : f->row_size;
	f->fold_size = f->fold_row_size * f->fold_rows;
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
			std::sort(f.points, f.points + f.point_count, by_point);
		if (req->mode != mode_fzx)
			plan_folds(&f);
		const font_reader rd = { &f, psf_sizes, nullptr, psf_set_size, psf_glyph, psf_metrics, psf_bitmap,
					  psf_next_code };
		ok = draw_cells(&rd, req, col);
	}
	free(f.points);
	free(f.listed);
	free(f.folds);
	free(f.folded);
	return ok;
}
