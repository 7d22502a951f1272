// The layout: the rows of the image, as the source hands them over, become
// the characters in code order, and the groups of them that are written
// go to the writer whole. Everything done to the pixels is done here:
// --invert flips them, the ink is counted, cells are filled out with
// paper, and --codes chooses the groups.
//
// Two ways of drawing a font:
//   the column: one character (mode 32) or one pair (mode 64) wide,
//     stacked from the top, so its bytes in file order are the
//     characters' rows in order;
//   the sheet (--grid): cells 8 pixels wide side by side in rows, read
//     left to right and row by row, so a character's rows are a byte apart
//     by a row's length. A whole row of cells is held until its last image
//     row has come, then handed on a character at a time. Every cell is
//     written whole, filled out with paper where the width, the height or
//     the data stops short of it, so that no later code shifts.
// Mode fzx reads either as rows of cells (a column one cell across),
// each cell trimmed to its ink into an FZX font, written whole at the
// image's end.
// Here too the image as a whole is checked: its size against the mode,
// and its pixels against what a font looks like.
//
// Nothing reaches the writer before the image is taken: where it may be
// refused (a sheet, whose width the header must give), the header an XBM
// text echoes is held until then, its first bytes in memory and the rest
// in a scratch file, so that a refused image writes nothing.

#include "layout.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defb_writer.h"
#include "fzx_font.h"
#include "kept_text.h"
#include "messages.h"
#include "png_sheet.h"
#include "source.h"

namespace {

// Cells whose ink lies outside the character they hold: how many, where,
// and the first few codes, for one warning.
struct cell_spill {
	uint64_t cells = 0;
	size_t from = SIZE_MAX, to = 0;  // the rows (or columns) of the cell with that ink
	uint64_t codes[5] = {};
};

}  // namespace

struct layout_state {
	bool ended = false;         // the source ended the image: its end is told once written
	bool took_font = false;     // mode fzx: a font made whole was taken, in place of an image
	int mode = 32;
	bool invert = false;
	bool grid = false;
	int first = 0;              // the first group's code
	size_t step = 8;            // bytes a group
	image_info info = {};
	layout_result result = {};

	kept_text held;             // the header echoed before the image is taken
	uint64_t held_len = 0;      // bytes of it
	uint64_t *line_at = nullptr;  // where its lines start in it, in order
	size_t lines = 0, line_cap = 0;
	uint64_t given = 0;         // bytes of it given back so far
	size_t lines_given = 0;     // line starts given back so far

	// The pixels as they come, in rows of the image.
	uint64_t bytes = 0;         // bytes of the rows so far
	uint8_t flip = 0;           // with invert, the pixels of a byte that flip
	uint8_t mask = 0xff;        // the bits of a byte that are pixels
	uint64_t row_bytes = 0;     // with a width over 8 that is no multiple of 8:
	                            // bytes a row, of which the last is part blank
	uint64_t row_at = 0;        // the place of the next byte in its row
	uint8_t end_flip = 0;       // and that last byte's flip and pixels
	uint8_t end_mask = 0xff;
	uint64_t ink = 0;           // pixels set, after the flip
	uint64_t pixels = 0;        // pixels counted

	// The sheet, where it is wider than one cell or its cells are not
	// the character's own size.
	size_t row_len = 0;         // bytes an image row; 0: the column layout
	size_t cells_len = 0;       // bytes a row of cells: cell_h image rows
	int width = 0;              // the image's, in pixels
	size_t cell_w = 8;          // pixels from a cell to the next across
	size_t cell_h = 8;          // and rows down
	uint64_t across = 0;        // cells a row of cells
	cell_spill past_rows;       // cells with ink below the character
	cell_spill past_columns;    // and right of it
	unsigned char *cells = nullptr;  // the row of cells coming in, allocated
	size_t cells_cap = 0;       // as data arrives: a header proves nothing
	size_t cells_have = 0;
	uint8_t cut = 0;            // the pixels inside the width of the last
	                            // column's bytes, where its cells are cut
	                            // (in XBM's order, from the lowest bit); 0: none

	// The characters in code order, and the groups of them written.
	uint64_t char_bytes = 0;    // bytes of characters so far
	uint64_t keep_from = 0;     // groups --codes keeps, from and to (past)
	uint64_t keep_to = UINT64_MAX;
	uint64_t kept = 0;          // bytes of characters written
	unsigned char part[8];      // a group begun but not yet whole
	size_t part_len = 0;

	// Mode fzx: the font the cells make, calloc'd when the image begins,
	// written whole at its end.
	fzx_font *fzx = nullptr;
	int fzx_from = 0;           // the first code put; 0: none yet
	int fzx_to = 0;             // and the last
	uint64_t fzx_outside = 0;   // cells whose codes no FZX font holds
	uint64_t fzx_first_outside = 0;
	cell_spill fzx_spill;       // a sheet's cells with ink outside the box its
	                            // metrics give their character, left out
};

// The pixels of a byte whose row has `left` pixels from its first bit, in
// XBM's order (leftmost in the least significant bit): all 8 from 8 on,
// none below 1.
static uint8_t pixel_mask(int64_t left)
{
	return left >= 8 ? 0xff : left <= 0 ? 0 : (uint8_t)((1u << left) - 1);
}

// The groups --codes keeps, by their place in code order: a group is
// kept where any code it names is in the range (in mode 64 a pair for
// either of its codes).
static void keep_codes(layout_state &ls, const settings *s)
{
	if (s->codes_to < 0)
		return;
	const int64_t per = group_codes(ls.mode), first = ls.first;
	const int64_t from = s->codes_from, to = s->codes_to;
	if (to < first) {
		ls.keep_from = ls.keep_to = 0;
		return;
	}
	ls.keep_from = from <= first ? 0 : (uint64_t)((from - first) / per);
	ls.keep_to = (uint64_t)((to - first) / per) + 1;
}


bool start_layout(run *r)
{
	if (!make_state(&r->layout))
		return false;
	layout_state &ls = *r->layout;
	const settings *s = r->set;
	ls.mode = s->mode;
	ls.invert = s->invert;
	ls.grid = s->grid;
	// An FZX font's codes start at the space.
	ls.first = s->mode == mode_fzx && s->first < 0 ? fzx_first : first_code(s);
	ls.step = (size_t)group_size(s->mode);
	ls.cell_w = s->cell_w > 0 ? (size_t)s->cell_w : 8;
	ls.cell_h = s->cell_h > 0 ? (size_t)s->cell_h : ls.step;
	return true;
}

void end_layout(run *r)
{
	if (!r->layout)
		return;
	free(r->layout->cells);
	free(r->layout->line_at);
	free(r->layout->fzx);
	drop_text(&r->layout->held);
	free_state(&r->layout);
}

layout_result layout_ended(const run *r)
{
	layout_result res = r->layout->result;
	res.no_character = r->set->codes_to >= 0 && r->layout->kept == 0 && !r->layout->took_font &&
			   res.fault == layout_fault::none;
	res.size = r->layout->info.size;
	return res;
}

static void fail(layout_state &ls, layout_fault f, int err)
{
	if (ls.result.fault == layout_fault::none)
		ls.result = { f, err, false, { 0, 0 } };
}

void take_header(run *r, const char *p, size_t n, bool line_start)
{
	layout_state &ls = *r->layout;
	if (ls.result.fault != layout_fault::none)
		return;
	// Only a sheet may be refused when its image begins: any other
	// image is taken, so its header goes straight on. The bytes alone
	// and a PNG sheet have no header to hold.
	if (r->set->binary || r->set->png)
		return;
	if (!ls.grid) {
		write_header(r, p, n, line_start);
		return;
	}
	if (line_start) {
		if (ls.lines == ls.line_cap) {
			const size_t cap = ls.line_cap ? 2 * ls.line_cap : 4;
			uint64_t *at = (uint64_t *)realloc(ls.line_at, cap * sizeof *at);
			if (!at) {
				fail(ls, layout_fault::no_keep, ENOMEM);
				return;
			}
			ls.line_at = at;
			ls.line_cap = cap;
		}
		ls.line_at[ls.lines++] = ls.held_len;
	}
	keep_text(&ls.held, r->in, p, n);
	ls.held_len += n;
	if (ls.held.err)
		fail(ls, layout_fault::no_keep, ls.held.err);
}

// The header held so far goes to the writer, cut where its lines start.
static void take_held(void *ctx, const char *p, size_t n, bool)
{
	run *r = static_cast<run *>(ctx);
	layout_state &ls = *r->layout;
	const uint64_t end = ls.given + n;
	while (n > 0) {
		const bool line_start = ls.lines_given < ls.lines && ls.line_at[ls.lines_given] == ls.given;
		if (line_start)
			ls.lines_given++;
		const uint64_t next = ls.lines_given < ls.lines && ls.line_at[ls.lines_given] < end ?
					      ls.line_at[ls.lines_given] : end;
		const size_t k = (size_t)(next - ls.given);
		write_header(r, p, k, line_start);
		p += k;
		n -= k;
		ls.given = next;
	}
}

static bool write_held(run *r, layout_state &ls)
{
	if (int err = give_back(&ls.held, take_held, r)) {
		fail(ls, layout_fault::no_keep, err);
		return false;
	}
	// Lines that start at the end, with nothing in them.
	for (; ls.lines_given < ls.lines; ls.lines_given++)
		write_header(r, "", 0, true);
	drop_text(&ls.held);
	return true;
}

// Whether a sheet's last column of cells is cut: its character has fewer
// than 8 pixels of the image. Only the gap of a wider cell may be missing.
static bool cut_across(const layout_state &ls, int width)
{
	if (width <= 0)
		return false;
	const uint64_t w = (uint64_t)width, last = (w + ls.cell_w - 1) / ls.cell_w - 1;
	// Mode fzx reads the whole cell, gap and all.
	if (ls.mode == mode_fzx)
		return w % ls.cell_w != 0;
	return w - last * ls.cell_w < 8;
}

// What the image's size means for the font.
static void check_size(run *r, layout_state &ls)
{
	const int width = ls.info.size.width, height = ls.info.size.height;
	const int step = group_size(ls.mode);
	const int64_t across = ((int64_t)width + 7) / 8;
	if (width > 8 && !ls.grid) {
		char sheet[64];
		snprintf(sheet, sizeof sheet, ls.mode == 64 ? "%lld cells, %lld characters," : "%lld cells",
			 (long long)across, (long long)across * 2);
		warn(r, W_WIDE, ls.info.width_line, "the image is %d pixels wide, but a font is drawn 8 pixels wide, "
		     "one byte a row: the %lld bytes of each row land in different characters; draw the characters "
		     "one below the other in a column 8 pixels wide, or use --grid to read it as a sheet of %s "
		     "across", width, (long long)across, sheet);
	} else if (ls.mode == 64 && width > 0 && width <= 4)
		warn(r, W_PAIRS, ls.info.width_line, "the image is %d pixel%s wide, but in mode 64 each byte holds two "
		     "4-pixel characters side by side: make the image 8 pixels wide, with the second character of "
		     "each pair on the right", width, width == 1 ? "" : "s");
	else if (ls.grid && ls.row_len && cut_across(ls, width))
		warn(r, W_CUT, ls.info.width_line, "the image is %d pixels wide, not a multiple of %d: the cells of "
		     "the last column are cut, and their missing pixels are paper; make the image %lld pixels wide",
		     width, (int)ls.cell_w, (long long)(((int64_t)width + (int64_t)ls.cell_w - 1) / (int64_t)ls.cell_w *
							(int64_t)ls.cell_w));
	const int down = ls.grid ? (int)ls.cell_h : step;
	if (ls.info.raw && height % step != 0) {
		warn(r, W_RAGGED, 0, "the file holds %d bytes, not a multiple of %d: the last %s gets only %d row%s",
		     height, step, ls.mode == 64 ? "pair of characters" : "character", height % step,
		     height % step == 1 ? "" : "s");
	} else if (height > 0 && height % down != 0 && (height % down < step || ls.mode == mode_fzx)) {
		// A sheet's last row of cells is filled out; a column's last
		// character is left short. Mode fzx reads the whole cell, so
		// any row of it cut is told.
		const char *last = ls.grid ? (ls.mode == 64 ? "row of pairs of characters" : "row of characters")
					   : (ls.mode == 64 ? "pair of characters" : "character");
		// Rows of 8 read as pairs of 6 may be a mode 32 font.
		const bool rows_of_8 = ls.mode == 64 && height % 8 == 0;
		warn(r, W_RAGGED, ls.info.height_line, "the image is %d rows high, not a multiple of %d: the last %s "
		     "gets only %d row%s%s; make the image %lld rows high%s", height, down, last, height % down,
		     height % down == 1 ? "" : "s", ls.grid ? ", and blank ones below them" : "",
		     (long long)height / down * down + down,
		     rows_of_8 ? "; or is this a mode 32 font, 8 rows a character?" : "");
	}
}

// With invert, every pixel of the image flips and the bits past its width
// are left as the file has them: a 6-pixel-wide image keeps its two
// spare columns blank. Where the width is not known, all 8 bits flip. A
// row of several bytes whose last is part blank is followed byte by byte.
static void set_pixels(layout_state &ls, int width)
{
	if (width > 8 && width % 8 != 0) {
		ls.row_bytes = ((uint64_t)width + 7) / 8;
		ls.flip = ls.invert ? 0xff : 0;
		ls.end_mask = pixel_mask(width % 8);
		ls.end_flip = ls.invert ? ls.end_mask : 0;
	} else {
		ls.mask = width > 0 && width < 8 ? pixel_mask(width) : 0xff;
		ls.flip = !ls.invert ? 0 : width > 0 ? pixel_mask(width) : 0xff;
	}
}

// A sheet --png wrote is read as that sheet: in its own mode alone, a
// sheet whatever --grid says, from its first code where --first names
// none, and its codes alone, not the paper cells that fill out its last
// row. False where it is refused, as told.
static bool take_sheet(run *r, layout_state &ls, const image_info *info)
{
	if (info->sheet_mode != ls.mode) {
		const mode_word mode = sheet_mode_word(info->sheet_mode);
		tell(r->msg, "%s: this sheet is drawn in mode %s, as its text says: convert it in mode %s", r->in->name,
		     mode.text, mode.text);
		fail(ls, layout_fault::refused, 0);
		return false;
	}
	// An FZX sheet's cells, codes and characters are those its metrics
	// give, whatever --cell and --first say.
	if (ls.mode == mode_fzx) {
		const fzx_sheet *m = info->fzx_metrics;
		if (!m) {
			tell(r->msg, "%s: this sheet is drawn in mode fzx, but its text lacks the characters' metrics, "
			     "its chunk '%s', or holds them damaged", r->in->name, fzx_sheet_key);
			fail(ls, layout_fault::refused, 0);
			return false;
		}
		ls.grid = true;
		ls.cell_w = (size_t)m->cell_w;
		ls.cell_h = (size_t)m->cell_h;
		ls.first = fzx_first;
		return true;
	}
	// Its cells are those --png draws, whatever --cell says.
	ls.grid = true;
	ls.cell_w = 8;
	ls.cell_h = ls.step;
	if (r->set->first < 0)
		ls.first = info->sheet_first;
	return true;
}

// Mode fzx reads every image as rows of cells, a column as a sheet one
// cell across: each cell is trimmed to its ink, however wide it is.
static void begin_fzx(run *r, layout_state &ls)
{
	const int width = ls.info.size.width;
	ls.fzx = (fzx_font *)calloc(1, sizeof *ls.fzx);
	if (!ls.fzx) {
		fail(ls, layout_fault::no_memory, ENOMEM);
		return;
	}
	const fzx_sheet *m = ls.info.fzx_metrics;
	ls.fzx->height = m ? m->height : (int)ls.cell_h;
	ls.fzx->tracking = r->set->tracking >= 0 ? r->set->tracking : m ? m->tracking : 1;
	ls.width = width > 0 ? width : 8;
	ls.row_len = ((size_t)ls.width + 7) / 8;
	ls.cells_len = ls.row_len * ls.cell_h;
	ls.across = ls.grid ? ((uint64_t)ls.width + ls.cell_w - 1) / ls.cell_w : 1;
	check_size(r, ls);
	set_pixels(ls, width);
}

bool begin_image(run *r, const image_info *info)
{
	layout_state &ls = *r->layout;
	ls.info = *info;
	if (info->by_code)
		ls.first = info->first;
	if (info->sheet && !take_sheet(r, ls, info))
		return true;
	keep_codes(ls, r->set);
	if (info->sheet) {
		ls.keep_to = ls.keep_to < info->sheet_groups ? ls.keep_to : info->sheet_groups;
		ls.keep_from = ls.keep_from < ls.keep_to ? ls.keep_from : ls.keep_to;
	}
	const int width = info->size.width;
	// A sheet's cells are found by the width alone: without it, every
	// character after the first row of cells would be wrong.
	if (ls.grid && width <= 0)
		fail(ls, layout_fault::no_width, 0);
	// Refused, the image is still read to its end, for the source's
	// checks; nothing more is written.
	if (ls.result.fault != layout_fault::none)
		return true;
	if (info->drawing)
		write_drawn_header(r, info->size);
	else if (!write_held(r, ls))
		return true;
	if (ls.mode == mode_fzx) {
		begin_fzx(r, ls);
		return !writer_failed(r);
	}
	// A sheet one cell wide is the column, where the cell is the
	// character's own size.
	const bool own_cells = ls.cell_w == 8 && ls.cell_h == ls.step;
	if (ls.grid && (width > 8 || !own_cells)) {
		ls.width = width;
		ls.row_len = ((size_t)width + 7) / 8;
		ls.cells_len = ls.row_len * ls.cell_h;
		ls.across = ((uint64_t)width + ls.cell_w - 1) / ls.cell_w;
		ls.cut = own_cells ? pixel_mask(width % 8) : 0;
	}
	check_size(r, ls);
	set_pixels(ls, width);
	return !writer_failed(r);
}

// The set bits of v; the compiler's builtin would pull in a library on
// machines without the instruction.
static int count_bits(unsigned v)
{
	int n = 0;
	for (; v; v &= v - 1)
		n++;
	return n;
}

// The pixels set in v[0..n) under mask m, eight bytes at a time.
static uint64_t count_ink(const unsigned char *v, size_t n, uint8_t m)
{
	const uint64_t ones8 = 0x0101010101010101u, mm = m * ones8;
	uint64_t sum = 0;
	size_t i = 0;
	for (; i + 8 <= n; i += 8) {
		uint64_t w;
		memcpy(&w, v + i, 8);
		w &= mm;
		w -= (w >> 1) & 0x5555555555555555u;
		w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
		w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0fu;
		sum += (w * ones8) >> 56;
	}
	for (; i < n; i++)
		sum += (uint64_t)count_bits(v[i] & m);
	return sum;
}

// Flips (with invert) and counts the n bytes of rows at v, in place.
static void take_pixels(layout_state &ls, unsigned char *v, size_t n)
{
	if (!ls.row_bytes) {
		if (ls.flip)
			for (size_t i = 0; i < n; i++)
				v[i] ^= ls.flip;
		ls.ink += count_ink(v, n, ls.mask);
		ls.pixels += n * (uint64_t)count_bits(ls.mask);
		return;
	}
	// Rows whose last byte is part blank: the bytes up to a row's end
	// as a run, then that byte on its own.
	while (n > 0) {
		uint64_t left = ls.row_bytes - ls.row_at;
		size_t k = left - 1 < n ? (size_t)(left - 1) : n;
		if (ls.flip)
			for (size_t i = 0; i < k; i++)
				v[i] ^= ls.flip;
		ls.ink += count_ink(v, k, 0xff);
		ls.pixels += 8 * (uint64_t)k;
		ls.row_at += k;
		v += k;
		n -= k;
		if (n == 0)
			break;
		if (ls.end_flip)
			*v ^= ls.end_flip;
		ls.ink += (uint64_t)count_bits(*v & ls.end_mask);
		ls.pixels += (uint64_t)count_bits(ls.end_mask);
		ls.row_at = 0;
		v++;
		n--;
	}
}

// n bytes of whole groups, and then of a group begun, of those written.
static void hand_kept(run *r, layout_state &ls, const unsigned char *v, size_t n)
{
	const uint64_t per = (uint64_t)group_codes(ls.mode);
	auto code = [&](uint64_t kept) { return (uint64_t)ls.first + (ls.keep_from + kept / ls.step) * per; };
	if (ls.part_len) {
		size_t k = ls.step - ls.part_len < n ? ls.step - ls.part_len : n;
		memcpy(ls.part + ls.part_len, v, k);
		ls.part_len += k;
		v += k;
		n -= k;
		if (ls.part_len < ls.step)
			return;
		write_groups(r, ls.part, ls.step, code(ls.kept));
		ls.kept += ls.step;
		ls.part_len = 0;
	}
	size_t whole = n / ls.step * ls.step;
	if (whole) {
		write_groups(r, v, whole, code(ls.kept));
		ls.kept += whole;
	}
	memcpy(ls.part, v + whole, n - whole);
	ls.part_len = n - whole;
}

// The next n bytes of the characters in code order; those of the groups
// --codes keeps go to the writer.
static void hand_chars(run *r, layout_state &ls, const unsigned char *v, size_t n)
{
	const uint64_t at = ls.char_bytes;
	ls.char_bytes += n;
	const uint64_t step = ls.step;
	const uint64_t lo = ls.keep_from * step;
	const uint64_t hi = ls.keep_to > UINT64_MAX / step ? UINT64_MAX : ls.keep_to * step;
	const uint64_t from = at > lo ? at : lo, to = ls.char_bytes < hi ? ls.char_bytes : hi;
	if (from < to)
		hand_kept(r, ls, v + (from - at), (size_t)(to - from));
}

// One cell's S rows, a row's length apart, in a row of cells that the
// data fills.
template <size_t S>
static inline void gather_cell(unsigned char *o, const unsigned char *p, size_t row_len)
{
	for (size_t r = 0; r < S; r++)
		o[r] = p[r * row_len];
}

// The row of cells, one character after another, in blocks. A row cut
// short by the end of the data is filled out with paper, every cell of it,
// once the data has shown the width true: a whole image row of the sheet
// has come. Before that only the cells the data reaches into are filled
// out, so that a header claiming a huge width gives no more characters
// than the data holds.
static void hand_cells(run *r, layout_state &ls)
{
	unsigned char block[4096];
	const size_t row_len = ls.row_len, step = ls.step, have = ls.cells_have;
	const bool whole = have == ls.cells_len;
	const size_t columns = have >= row_len || ls.char_bytes > 0 ? row_len : have;
	size_t k = 0;
	for (size_t c = 0; c < columns; c++) {
		if (k + step > sizeof block) {
			hand_chars(r, ls, block, k);
			k = 0;
		}
		if (whole && step == 8)
			gather_cell<8>(block + k, ls.cells + c, row_len);
		else if (whole)
			gather_cell<6>(block + k, ls.cells + c, row_len);
		else
			for (size_t y = 0, at = c; y < step; y++, at += row_len)
				block[k + y] = at < have ? ls.cells[at] : 0;
		// A cut cell's missing pixels are paper, whatever the file
		// holds past the width.
		if (c == row_len - 1 && ls.cut)
			for (size_t y = 0; y < step; y++)
				block[k + y] &= ls.cut;
		k += step;
	}
	hand_chars(r, ls, block, k);
	ls.cells_have = 0;
}

// The n pixels (n at most 8) of image row y of the row of cells from
// pixel x, in XBM's order; pixels past the width or the data are paper.
static unsigned pixels_at(const layout_state &ls, size_t y, uint64_t x, size_t n)
{
	if (x >= (uint64_t)ls.width)
		return 0;
	if (x + n > (uint64_t)ls.width)
		n = (size_t)((uint64_t)ls.width - x);
	const size_t at = y * ls.row_len + (size_t)(x / 8), shift = (size_t)(x % 8);
	unsigned v = at < ls.cells_have ? ls.cells[at] : 0;
	if (shift && at + 1 < ls.cells_have && x / 8 + 1 < ls.row_len)
		v |= (unsigned)ls.cells[at + 1] << 8;
	return v >> shift & pixel_mask((int64_t)n);
}

// Whether image row y of a cell holds ink from pixel x0 for n pixels.
static bool ink_in(const layout_state &ls, size_t y, uint64_t x0, size_t n)
{
	for (size_t i = 0; i < n; i += 8)
		if (pixels_at(ls, y, x0 + i, n - i < 8 ? n - i : 8))
			return true;
	return false;
}

static void note_spill(cell_spill *s, size_t from, size_t to, uint64_t code)
{
	if (s->cells < sizeof s->codes / sizeof s->codes[0])
		s->codes[s->cells] = code;
	s->cells++;
	s->from = from < s->from ? from : s->from;
	s->to = to > s->to ? to : s->to;
}

// A row of cells wider or taller than the character: each
// character is the top left of its cell, 8 pixels by the mode's rows;
// ink elsewhere in the cell is noted for its warning.
static void hand_wide_cells(run *r, layout_state &ls)
{
	unsigned char block[4096];
	const size_t step = ls.step;
	const uint64_t per = (uint64_t)group_codes(ls.mode);
	// Before the data has shown a whole image row, only the cells it
	// reaches into.
	uint64_t cells = ls.across;
	if (ls.cells_have < ls.row_len && ls.char_bytes == 0)
		cells = ((uint64_t)ls.cells_have * 8 + ls.cell_w - 1) / ls.cell_w;
	const size_t rows_have = (ls.cells_have + ls.row_len - 1) / ls.row_len;
	size_t k = 0;
	for (uint64_t c = 0; c < cells; c++) {
		if (k + step > sizeof block) {
			hand_chars(r, ls, block, k);
			k = 0;
		}
		const uint64_t x0 = c * ls.cell_w;
		const uint64_t code = (uint64_t)ls.first + (ls.char_bytes + k) / step * per;
		for (size_t y = 0; y < step; y++)
			block[k + y] = (unsigned char)pixels_at(ls, y, x0, 8);
		size_t row_from = SIZE_MAX, row_to = 0, col_from = SIZE_MAX, col_to = 0;
		// Rows the data does not reach are paper: not looked at, so that
		// a header's claims cost no time.
		for (size_t y = 0; y < ls.cell_h && y < rows_have; y++) {
			if (y >= step && ink_in(ls, y, x0, ls.cell_w)) {
				row_from = y < row_from ? y : row_from;
				row_to = y;
			}
			for (size_t x = 8; x < ls.cell_w; x++)
				if (pixels_at(ls, y, x0 + x, 1)) {
					col_from = x < col_from ? x : col_from;
					col_to = x > col_to ? x : col_to;
				}
		}
		if (row_from != SIZE_MAX)
			note_spill(&ls.past_rows, row_from, row_to, code);
		if (col_from != SIZE_MAX)
			note_spill(&ls.past_columns, col_from, col_to, code);
		k += step;
	}
	hand_chars(r, ls, block, k);
	ls.cells_have = 0;
}

// One cell of mode fzx, its code `code`: trimmed to its ink columns and
// rows, the shift counted from the cell's top; a cell with no ink is a
// space as wide as the cell less the tracking.
static void put_fzx_cell(layout_state &ls, uint64_t x0, size_t rows_have, uint64_t code)
{
	fzx_font *f = ls.fzx;
	uint16_t rows[fzx_sheet_rows_most];
	const size_t w = ls.cell_w, h = ls.cell_h;
	uint16_t any = 0;
	size_t top = SIZE_MAX, bottom = 0;
	for (size_t y = 0; y < h; y++) {
		unsigned v = 0;
		if (y < rows_have)
			v = pixels_at(ls, y, x0, w < 8 ? w : 8) | (w > 8 ? pixels_at(ls, y, x0 + 8, w - 8) << 8 : 0);
		// XBM's order, the leftmost pixel lowest, to the model's.
		const uint16_t row = (uint16_t)(mirror((int)(v & 0xff)) << 8 | mirror((int)(v >> 8)));
		rows[y] = row;
		any |= row;
		if (row) {
			top = y < top ? y : top;
			bottom = y;
		}
	}
	const int c = (int)code;
	// A sheet --png wrote: each character as its metrics say, from the
	// cell's left edge and its shift, not trimmed again.
	if (const fzx_sheet *m = ls.info.fzx_metrics) {
		const int i = c - fzx_first, cw = m->width[i], shift = m->shift[i];
		const uint16_t in_width = (uint16_t)(0xffff << (fzx_width_most - cw));
		bool outside = false;
		for (size_t y = 0; y < h; y++) {
			outside |= (rows[y] & ~in_width) != 0 || (y < (size_t)shift && rows[y]);
			rows[y] &= in_width;
		}
		if (outside)
			note_spill(&ls.fzx_spill, 0, 0, code);
		fzx_put(f, c, cw, m->kern[i], shift, rows + shift, (int)h - shift);
		return;
	}
	if (!any) {
		fzx_put_blank(f, c, (int)w);
		return;
	}
	const int left = __builtin_clz((unsigned)any) - 16, right = 15 - __builtin_ctz((unsigned)any);
	for (size_t y = top; y <= bottom; y++)
		rows[y] = (uint16_t)(rows[y] << left);
	// A cell holds at most 270 rows (a sheet's; an image's 255), which the
	// pool has room for in every one of the 224 codes.
	fzx_put(f, c, right - left + 1, 0, (int)top, rows + top, (int)(bottom - top + 1));
}

// A row of cells of mode fzx: each cell whose code an FZX font holds and
// --codes keeps goes into the font; those past its codes are counted for
// the warning.
static void hand_fzx_cells(layout_state &ls)
{
	uint64_t cells = ls.across;
	if (ls.cells_have < ls.row_len && ls.char_bytes == 0)
		cells = ((uint64_t)ls.cells_have * 8 + ls.cell_w - 1) / ls.cell_w;
	const size_t rows_have = (ls.cells_have + ls.row_len - 1) / ls.row_len;
	for (uint64_t c = 0; c < cells; c++) {
		const uint64_t at = ls.char_bytes / ls.step;
		const uint64_t code = (uint64_t)ls.first + at;
		ls.char_bytes += ls.step;
		if (at < ls.keep_from || at >= ls.keep_to)
			continue;
		if (code < (uint64_t)fzx_first || code > (uint64_t)fzx_last_most) {
			if (ls.fzx_outside++ == 0)
				ls.fzx_first_outside = code;
			continue;
		}
		put_fzx_cell(ls, c * ls.cell_w, rows_have, code);
		if (!ls.fzx_from)
			ls.fzx_from = (int)code;
		ls.fzx_to = (int)code;
		ls.kept += ls.step;
	}
	ls.cells_have = 0;
}

// The font the cells made, written whole: the codes from the space to
// the first put (before the image's first code or --codes) are blank
// characters of width 1.
static void end_fzx(run *r, layout_state &ls)
{
	fzx_font *f = ls.fzx;
	if (!f)
		return;
	// Cells there were, but none an FZX font holds: --codes that keeps
	// none is told as for any image.
	if (!ls.fzx_from) {
		if (ls.fzx_outside) {
			tell(r->msg, "%s: no cell has a code from %d to %d, the codes of an FZX font: the first is %" PRIu64,
			     r->in->name, fzx_first, fzx_last_most, ls.fzx_first_outside);
			fail(ls, layout_fault::refused, 0);
		}
		return;
	}
	for (int c = fzx_first; c < ls.fzx_from; c++)
		fzx_put_blank(f, c, f->tracking + 1);
	f->last = ls.fzx_to;
	write_fzx(r, f);
}

static void hand_row_of_cells(run *r, layout_state &ls)
{
	if (ls.mode == mode_fzx)
		hand_fzx_cells(ls);
	else if (ls.cell_w == 8 && ls.cell_h == ls.step)
		hand_cells(r, ls);
	else
		hand_wide_cells(r, ls);
}

// Room for the row of cells to grow to `want` bytes, doubling.
static bool hold_cells(layout_state &ls, size_t want)
{
	if (want <= ls.cells_cap)
		return true;
	size_t cap = ls.cells_cap ? ls.cells_cap : 4096;
	while (cap < want)
		cap *= 2;
	if (cap > ls.cells_len)
		cap = ls.cells_len;
	unsigned char *p = (unsigned char *)realloc(ls.cells, cap);
	if (!p) {
		fail(ls, layout_fault::no_memory, ENOMEM);
		return false;
	}
	ls.cells = p;
	ls.cells_cap = cap;
	return true;
}

// Rows of the image, their pixels taken: characters of the column as
// they stand, or into the row of cells.
static void lay_rows(run *r, layout_state &ls, unsigned char *v, size_t n)
{
	take_pixels(ls, v, n);
	if (!ls.row_len) {
		hand_chars(r, ls, v, n);
		return;
	}
	while (n > 0) {
		size_t k = ls.cells_len - ls.cells_have;
		if (k > n)
			k = n;
		if (!hold_cells(ls, ls.cells_have + k))
			return;
		memcpy(ls.cells + ls.cells_have, v, k);
		ls.cells_have += k;
		if (ls.cells_have == ls.cells_len)
			hand_row_of_cells(r, ls);
		v += k;
		n -= k;
	}
}

bool take_rows(run *r, const unsigned char *v, size_t n)
{
	layout_state &ls = *r->layout;
	if (ls.result.fault != layout_fault::none)
		return true;
	ls.bytes += n;
	// Flipped in a copy; where nothing flips, take_pixels writes nothing
	// and the rows are taken in place.
	if (!ls.flip && !ls.end_flip) {
		lay_rows(r, ls, const_cast<unsigned char *>(v), n);
	} else {
		unsigned char block[4096];
		while (n > 0 && ls.result.fault == layout_fault::none) {
			size_t k = n < sizeof block ? n : sizeof block;
			memcpy(block, v, k);
			lay_rows(r, ls, block, k);
			v += k;
			n -= k;
		}
	}
	return !writer_failed(r);
}

// A font is mostly paper: real ones ink 10% to 30% of their pixels. More
// than half is a drawing read the wrong way round.
static void check_ink(run *r, const layout_state &ls)
{
	// A font file's glyphs are as its maker drew them: nothing here to
	// turn the other way round.
	if (ls.info.by_code || ls.pixels == 0 || ls.ink * 2 <= ls.pixels)
		return;
	int share = (int)(ls.ink * 100 / ls.pixels);
	if (ls.invert)
		warn(r, W_INK, 0, "%d%% of the pixels are ink after --invert: the font is likely drawn black on white "
		     "already, so convert it without --invert", share);
	else if (ls.info.drawing)
		warn(r, W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, so convert it "
		     "with --invert", share);
	else
		warn(r, W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, or saved by "
		     "Pillow (which sets a bit for a white pixel), so convert it with --invert; or a transparent "
		     "background was exported as black, so export it again as the README's recipes do", share);
}

// Ink outside the characters of cells larger than them: a font that does
// not fit the mode's character.
// The first codes of the cells noted, for a warning: "65", "65 and 66",
// "65, 66, 67, 68 and 69", or the first five then ", ...".
static void format_spill_codes(const cell_spill &s, char *codes, size_t size)
{
	size_t n = 0;
	codes[0] = 0;
	const size_t shown = s.cells < 5 ? (size_t)s.cells : 5;
	for (size_t i = 0; i < shown && n < size; i++)
		n += (size_t)snprintf(codes + n, size - n, "%s%llu", i == 0 ? "" : i + 1 == shown && s.cells <= 5 ?
				      " and " : ", ", (unsigned long long)s.codes[i]);
	if (s.cells > 5 && n < size)
		snprintf(codes + n, size - n, ", ...");
}

static void check_spill(run *r, const layout_state &ls, const cell_spill &s, bool rows)
{
	if (s.cells == 0)
		return;
	char codes[96];
	format_spill_codes(s, codes, sizeof codes);
	const bool pairs = ls.mode == 64;
	warn(r, rows ? W_PAST_ROWS : W_PAST_COLUMNS, 0, "%llu cell%s hold%s ink past the %d %s of a mode %d %s, from %s "
	     "%zu to %zu, the first at code%s %s: a mode %d character is %s, so this font does not fit",
	     (unsigned long long)s.cells, s.cells == 1 ? "" : "s", s.cells == 1 ? "s" : "", rows ? (int)ls.step : 8,
	     rows ? "rows" : "columns", ls.mode, pairs ? "pair of characters" : "character", rows ? "row" : "column",
	     s.from, s.to, s.cells == 1 ? "" : "s", codes, ls.mode,
	     pairs ? "4 x 6" : "8 x 8");
}

// A range of codes that reaches past the image's last code may be meant
// for codes the image holds elsewhere: a font drawn from the space, read
// as from code 0, gives the wrong characters for every code.
static void check_codes(run *r, const layout_state &ls)
{
	const settings *s = r->set;
	uint64_t groups = (ls.char_bytes + ls.step - 1) / ls.step;
	if (ls.info.sheet && groups > ls.info.sheet_groups)
		groups = ls.info.sheet_groups;
	const uint64_t last = (uint64_t)ls.first + groups * (uint64_t)group_codes(ls.mode) - 1;
	if (s->codes_to < 0 || ls.kept == 0 || (uint64_t)s->codes_to <= last)
		return;
	warn(r, W_CODES, 0, "--codes %d-%d reaches past the image, which holds codes %d to %llu%s", s->codes_from,
	     s->codes_to, ls.first, (unsigned long long)last,
	     ls.first != 32 ? ": if the font starts at the space, give --first 32" : "");
}

uint64_t end_image(run *r)
{
	layout_state &ls = *r->layout;
	if (ls.result.fault != layout_fault::none)
		return ls.bytes;
	if (ls.cells_have > 0)
		hand_row_of_cells(r, ls);
	if (ls.mode == mode_fzx) {
		end_fzx(r, ls);
		ls.ended = true;
		return ls.bytes;
	}
	// A sheet's last cells are whole, as are all the others: a column
	// read with --grid ends in paper rows where its last character is
	// short.
	const size_t short_by = (size_t)((ls.step - ls.char_bytes % ls.step) % ls.step);
	if (ls.grid && !ls.row_len && short_by) {
		static const unsigned char paper[8] = {};
		hand_chars(r, ls, paper, short_by);
	}
	if (ls.part_len)
		write_groups(r, ls.part, ls.part_len, (uint64_t)ls.first + (ls.keep_from + ls.kept / ls.step) *
			     (uint64_t)group_codes(ls.mode));
	ls.kept += ls.part_len;
	ls.part_len = 0;
	ls.ended = true;
	return ls.bytes;
}

bool take_fzx(run *r, const fzx_font *f)
{
	r->layout->took_font = true;
	write_fzx(r, f);
	return !writer_failed(r);
}

void tell_image_end(run *r)
{
	const layout_state &ls = *r->layout;
	if (!ls.ended || ls.result.fault != layout_fault::none)
		return;
	const image_size size = ls.info.size;
	if (size.width > 0 && size.height > 0) {
		uint64_t want = ((uint64_t)size.width + 7) / 8 * (uint64_t)size.height;
		if (ls.bytes != want)
			warn(r, W_COUNT, 0, "the header gives an image of %d x %d pixels, which is %" PRIu64 " bytes, "
			     "but the data holds %" PRIu64 "; check the _width and _height lines against the drawing",
			     size.width, size.height, want, ls.bytes);
	}
	check_ink(r, ls);
	if (ls.fzx_outside && ls.fzx_from)
		warn(r, W_FZX_CODES, 0, "%" PRIu64 " cell%s of the image, the first at code %" PRIu64 ", lie%s outside "
		     "the codes %d to %d an FZX font holds, and %s left out", ls.fzx_outside, ls.fzx_outside == 1 ? "" : "s",
		     ls.fzx_first_outside, ls.fzx_outside == 1 ? "s" : "", fzx_first, fzx_last_most,
		     ls.fzx_outside == 1 ? "is" : "are");
	check_spill(r, ls, ls.past_rows, true);
	check_spill(r, ls, ls.past_columns, false);
	if (ls.fzx_spill.cells) {
		char codes[96];
		format_spill_codes(ls.fzx_spill, codes, sizeof codes);
		const bool one = ls.fzx_spill.cells == 1;
		warn(r, W_FZX_OUTSIDE, 0, "%llu character%s of the sheet, at code%s %s, hold%s ink outside the box "
		     "%s metrics give (right of the width, or above the shift), which is left out: the widths and "
		     "shifts are those of the sheet's text chunk '%s'", (unsigned long long)ls.fzx_spill.cells,
		     one ? "" : "s", one ? "" : "s", codes, one ? "s" : "", one ? "its" : "their", fzx_sheet_key);
	}
	check_codes(r, ls);
}
