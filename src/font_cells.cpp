#include "font_cells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The cell of a mode and how its codes make groups of the column.
struct cell_shape {
	int width;   // 8 or 4
	int height;  // 8 or 6
	int codes;   // codes a group: 1, or a pair in mode 64
};

// The codes a list in a warning names, at most.
const int listed_codes = 5;

// The codes of one kind a warning tells of: how many, and the first few.
struct code_list {
	int count = 0;
	int codes[listed_codes] = {};
};

// The three codes the Spectrum draws as signs, and their code points:
// the up arrow, the pound and the copyright sign.
const int spectrum_codes[3] = { 94, 96, 127 };
const uint32_t spectrum_points[3] = { 0x2191, 0x00a3, 0x00a9 };

// Where a glyph's top left pixel lands in its cell.
struct cell_point {
	int x, y;
};

// One code of the column: its glyph, and the glyph's metrics.
struct cell_glyph {
	long glyph;  // -1: none
	glyph_metrics m;
};

void add_code(code_list *l, int code)
{
	if (l->count < listed_codes)
		l->codes[l->count] = code;
	l->count++;
}

// "36 $, 64 @, ..." into out: each code in decimal and, where printable,
// as its character.
void format_codes(const code_list *l, char *out, size_t size)
{
	size_t k = 0;
	out[0] = '\0';
	int shown = l->count < listed_codes ? l->count : listed_codes;
	for (int i = 0; i < shown && k < size; i++) {
		int c = l->codes[i];
		const char *sep = i ? ", " : "";
		int w = c >= 33 && c <= 126 ? snprintf(out + k, size - k, "%s%d %c", sep, c, c)
					    : snprintf(out + k, size - k, "%s%d", sep, c);
		k += w > 0 ? (size_t)w : 0;
	}
	if (l->count > listed_codes && k < size)
		snprintf(out + k, size - k, ", ...");
}

// "6, 8 and 13 pixels" into out: the distinct pixels an em of the sizes.
void format_sizes(const cell_size *sizes, int n, char *out, size_t size)
{
	int seen[64];
	int k = 0;
	for (int i = 0; i < n; i++) {
		bool dup = false;
		for (int j = 0; j < k; j++)
			dup = dup || seen[j] == sizes[i].ppem;
		if (!dup && k < 64)
			seen[k++] = sizes[i].ppem;
	}
	size_t used = 0;
	out[0] = '\0';
	for (int i = 0; i < k && used < size; i++) {
		const char *sep = i == 0 ? "" : i == k - 1 ? " and " : ", ";
		int w = snprintf(out + used, size - used, "%s%d", sep, seen[i]);
		used += w > 0 ? (size_t)w : 0;
	}
	if (used < size)
		snprintf(out + used, size - used, " pixels");
}

// The size of a bitmap font: the one of req->size pixels an em (the
// tallest of them), else the tallest whose line fits the cell. Its index
// in the list, or -1 with why set.
int choose_size(const font_sizes *fs, const font_request *req, const cell_shape *cell, char *why)
{
	const cell_size *sizes = fs->list;
	int best = -1;
	if (req->size > 0) {
		for (int i = 0; i < fs->count; i++)
			if (sizes[i].ppem == req->size && (best < 0 || sizes[i].height > sizes[best].height))
				best = i;
		if (best < 0) {
			char list[256];
			format_sizes(sizes, fs->count, list, sizeof list);
			snprintf(why, font_error_size, "this font has no size of %d pixels; its sizes are %s", req->size,
				 list);
		}
		return best;
	}
	int smallest = 0;
	for (int i = 0; i < fs->count; i++) {
		if (sizes[i].height < sizes[smallest].height)
			smallest = i;
		if (sizes[i].height <= cell->height && (best < 0 || sizes[i].height > sizes[best].height))
			best = i;
	}
	if (best < 0)
		snprintf(why, font_error_size,
			 "the smallest size of this font is %d x %d pixels; a mode %d character is %d x %d pixels: "
			 "choose a font %d pixels high or less",
			 sizes[smallest].width, sizes[smallest].height, req->mode, cell->width, cell->height,
			 cell->height);
	return best;
}

// The placement rule, for every glyph of every font: the pen's origin at
// the cell's left edge, the baseline `ascent` rows below the cell's top.
cell_point place_glyph(int ascent, const glyph_metrics *m)
{
	return { m->left, ascent - m->top };
}

// Draws the bitmap into its cell of the column, the cell's pixels from bit
// `shift` of `rows`, its top left pixel at `at`. Whether ink was cut.
bool draw_glyph(const glyph_bitmap *b, cell_point at, const cell_shape *cell, unsigned char *rows, int shift)
{
	bool cut = false;
	for (int y = 0; y < b->rows; y++) {
		const unsigned char *row = b->first + b->pitch * (ptrdiff_t)y;
		int cy = at.y + y;
		for (int x = 0; x < b->width; x++) {
			if (!(row[x >> 3] & (0x80 >> (x & 7))))
				continue;
			int cx = at.x + x;
			if (cx < 0 || cx >= cell->width || cy < 0 || cy >= cell->height) {
				cut = true;
				continue;
			}
			rows[cy] |= (unsigned char)(1u << (cx + shift));
		}
	}
	return cut;
}

// The glyph of a code; with --charset spectrum, three codes as the signs
// the Spectrum draws there, where the font's codes are Unicode and it has
// them. *sign is set where the code is one of those three.
long glyph_of(const font_reader *rd, const font_request *req, bool unicode, int code, bool *sign)
{
	if (req->spectrum)
		for (int i = 0; i < 3; i++)
			if (code == spectrum_codes[i]) {
				*sign = true;
				long g = unicode ? rd->glyph(rd->ctx, spectrum_points[i]) : -1;
				if (g >= 0)
					return g;
			}
	return rd->glyph(rd->ctx, (uint32_t)code);
}

// The warnings of the codes missing and cut.
void tell_lists(const code_list *missing, const code_list *cut, const cell_shape *cell, font_column *col)
{
	char list[256];
	if (missing->count) {
		format_codes(missing, list, sizeof list);
		snprintf(col->warnings[0], sizeof col->warnings[0], "%d %s not in the font and %s left blank: %s",
			 missing->count, missing->count == 1 ? "character is" : "characters are",
			 missing->count == 1 ? "is" : "are", list);
	}
	if (cut->count) {
		format_codes(cut, list, sizeof list);
		snprintf(col->warnings[1], sizeof col->warnings[1], "%d %s past %s %d x %d cell and %s cut: %s",
			 cut->count, cut->count == 1 ? "character reaches" : "characters reach",
			 cut->count == 1 ? "its" : "their", cell->width, cell->height, cut->count == 1 ? "is" : "are",
			 list);
	}
}

// The codes' glyphs and metrics, then their bitmaps into col's rows, from
// the code `from` on; false with col->error set.
bool draw_codes(const font_reader *rd, const font_request *req, const cell_shape *cell, const font_at_size *at,
		int from, int count, font_column *col)
{
	const bool unicode = at->unicode;
	cell_glyph *glyphs = (cell_glyph *)malloc((size_t)count * sizeof *glyphs);
	if (!glyphs)
		return tell_no_memory(col->error);
	code_list missing, cut;
	bool wants_signs = false, ok = true;
	for (int i = 0; i < count && ok; i++) {
		cell_glyph *g = &glyphs[i];
		g->glyph = glyph_of(rd, req, unicode, from + i, &wants_signs);
		if (g->glyph < 0)
			add_code(&missing, from + i);
		else
			ok = rd->metrics(rd->ctx, g->glyph, &g->m, col->error);
	}
	for (int i = 0; i < count && ok; i++) {
		if (glyphs[i].glyph < 0)
			continue;
		glyph_bitmap b;
		ok = rd->bitmap(rd->ctx, glyphs[i].glyph, &b, col->error);
		unsigned char *rows = col->rows + (size_t)(i / cell->codes) * (size_t)cell->height;
		if (ok && draw_glyph(&b, place_glyph(at->ascent, &glyphs[i].m), cell, rows, i % cell->codes * cell->width))
			add_code(&cut, from + i);
	}
	free(glyphs);
	if (!ok)
		return false;
	tell_lists(&missing, &cut, cell, col);
	if (wants_signs && !unicode)
		snprintf(col->warnings[2], sizeof col->warnings[2],
			 "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, pound and "
			 "copyright signs: 94, 96 and 127 are the font's own glyphs of those codes");
	return true;
}

}  // namespace

bool tell_damaged(char *why, const char *reason)
{
	snprintf(why, font_error_size, "not a valid font file: %s", reason);
	return false;
}

bool tell_no_memory(char *why)
{
	snprintf(why, font_error_size, "out of memory");
	return false;
}

bool draw_cells(const font_reader *rd, const font_request *req, font_column *col)
{
	col->rows = nullptr;
	col->size = 0;
	if ((req->mode != 32 && req->mode != 64) || req->codes_from < 0 || req->codes_to < req->codes_from ||
	    req->codes_to > 0x10ffff) {
		snprintf(col->error, sizeof col->error, "mode %d with the codes %d to %d cannot be drawn", req->mode,
			 req->codes_from, req->codes_to);
		return false;
	}
	const cell_shape cell = req->mode == 64 ? cell_shape{ 4, 6, 2 } : cell_shape{ 8, 8, 1 };
	// In mode 64 a pair is written whole: the even code at or below FROM
	// and the odd one at or above TO are drawn too.
	const int from = req->mode == 64 ? req->codes_from & ~1 : req->codes_from;
	const int to = req->mode == 64 ? req->codes_to | 1 : req->codes_to;
	const int count = to - from + 1;
	col->first = from;
	font_sizes fs = {};
	if (!rd->sizes(rd->ctx, &fs, col->error))
		return false;
	int pick = -1, ppem = 0;
	if (fs.count == 0)
		ppem = req->size > 0 ? req->size : cell.height;
	else if ((pick = choose_size(&fs, req, &cell, col->error)) < 0)
		return false;
	font_at_size at = {};
	if (!rd->set_size(rd->ctx, pick, ppem, &at, col->error))
		return false;
	col->size = (size_t)(count / cell.codes) * (size_t)cell.height;
	col->rows = (unsigned char *)calloc(col->size, 1);
	if (!col->rows) {
		col->size = 0;
		return tell_no_memory(col->error);
	}
	if (!draw_codes(rd, req, &cell, &at, from, count, col)) {
		free(col->rows);
		col->rows = nullptr;
		col->size = 0;
		return false;
	}
	return true;
}
