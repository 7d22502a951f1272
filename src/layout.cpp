// The layout: the rows of the image, as the source hands them over, become
// the characters in code order. Two ways of drawing a font:
//   the column: one character (mode 32) or one pair (mode 64) wide,
//     stacked from the top, so its bytes in file order are the
//     characters' rows in order;
//   the sheet (--grid): cells 8 pixels wide side by side in rows, read
//     left to right and row by row, so a character's rows are a byte apart
//     by a row's length. A whole row of cells is held until its last image
//     row has come, then handed on a character at a time. Every cell is
//     written whole, filled out with paper where the width, the height or
//     the data stops short of it, so that no later code shifts.
// Then only the characters of --codes go on to the writer; the others are
// still counted, as read. Here too the image as a whole is checked: its
// size against the mode, and its pixels against what a font looks like.

#include "layout.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defb_writer.h"
#include "messages.h"

struct layout_state {
	int mode = 32;
	bool invert = false;
	bool grid = false;
	int first = 0;              // the first group's code
	int codes_from = 0;         // --codes, or all: from 0, codes_to -1
	int codes_to = -1;
	image_info info = {};
	uint64_t bytes = 0;         // bytes of the rows so far
	size_t step = 8;            // bytes a group

	// The sheet, where it is wider than one cell.
	size_t row_len = 0;         // bytes an image row; 0: the column layout
	size_t cells_len = 0;       // bytes a row of cells: step image rows
	unsigned char *cells = nullptr;  // the row of cells coming in, allocated
	size_t cells_cap = 0;       // as data arrives: a header proves nothing
	size_t cells_have = 0;
	uint8_t cut = 0;            // the pixels inside the width of the last
	                            // column's bytes, where its cells are cut
	                            // (in XBM's order, from the lowest bit); 0: none
	layout_fault fault = layout_fault::none;  // why it takes no more of the image

	// The characters in code order, and those of them written.
	uint64_t char_bytes = 0;    // bytes of characters so far
	uint64_t keep_from = 0;     // bytes of the characters --codes keeps
	uint64_t keep_to = UINT64_MAX;
	bool skipped = false;       // the writer has been told of the groups
	                            // before keep_from
	uint64_t kept = 0;          // bytes of characters written
};
static layout_state ls;

// The groups --codes keeps, as bytes of the characters in code order: a
// group is kept where the first code it names is in the range.
static void keep_codes(void)
{
	if (ls.codes_to < 0)
		return;
	const int64_t per = group_codes(ls.mode), first = ls.first;
	const int64_t from = ls.codes_from, to = ls.codes_to;
	if (to < first) {
		ls.keep_from = ls.keep_to = 0;
		return;
	}
	uint64_t g_from = from <= first ? 0 : (uint64_t)((from - first + per - 1) / per);
	uint64_t g_end = (uint64_t)((to - first) / per) + 1;
	ls.keep_from = g_from * ls.step;
	ls.keep_to = g_end * ls.step;
}

void start_layout(const settings *s)
{
	free(ls.cells);
	ls = layout_state{};
	ls.mode = s->mode;
	ls.invert = s->invert;
	ls.grid = s->grid;
	ls.first = first_code(s);
	ls.codes_from = s->codes_from;
	ls.codes_to = s->codes_to;
	ls.step = (size_t)group_size(s->mode);
	keep_codes();
}

// What the image's size means for the font.
static void check_size(void)
{
	const int width = ls.info.size.width, height = ls.info.size.height;
	const int step = group_size(ls.mode);
	const int64_t across = ((int64_t)width + 7) / 8;
	if (width > 8 && !ls.grid) {
		char sheet[64];
		snprintf(sheet, sizeof sheet, ls.mode == 64 ? "%lld cells, %lld characters," : "%lld cells",
			 (long long)across, (long long)across * 2);
		warn(W_WIDE, ls.info.width_line, "the image is %d pixels wide, but a font is drawn 8 pixels wide, "
		     "one byte a row: the %lld bytes of each row land in different characters; draw the characters "
		     "one below the other in a column 8 pixels wide, or use --grid to read it as a sheet of %s "
		     "across", width, (long long)across, sheet);
	} else if (ls.mode == 64 && width > 0 && width <= 4)
		warn(W_PAIRS, ls.info.width_line, "the image is %d pixel%s wide, but in mode 64 each byte holds two "
		     "4-pixel characters side by side: make the image 8 pixels wide, with the second character of "
		     "each pair on the right", width, width == 1 ? "" : "s");
	else if (ls.grid && width % 8 != 0)
		warn(W_CUT, ls.info.width_line, "the image is %d pixels wide, not a multiple of 8: the cells of "
		     "the last column are cut, and their missing pixels are paper; make the image %lld pixels wide",
		     width, (long long)across * 8);
	if (height > 0 && height % step != 0) {
		// A sheet's last row of cells is filled out; a column's last
		// character is left short.
		const char *last = ls.grid ? (ls.mode == 64 ? "row of pairs of characters" : "row of characters")
					   : (ls.mode == 64 ? "pair of characters" : "character");
		warn(W_RAGGED, ls.info.height_line, "the image is %d rows high, not a multiple of %d: the last %s "
		     "gets only %d row%s%s; make the image %lld rows high", height, step, last, height % step,
		     height % step == 1 ? "" : "s", ls.grid ? ", and blank ones below them" : "",
		     (long long)height / step * step + step);
	}
}

void begin_image(const image_info *info)
{
	ls.info = *info;
	const int width = info->size.width;
	// A sheet's cells are found by the width alone: without it, every
	// character after the first row of cells would be wrong.
	if (ls.grid && width <= 0) {
		ls.fault = layout_fault::no_width;
		discard_output();
		return;
	}
	// A sheet one cell wide is the column.
	if (ls.grid && width > 8) {
		ls.row_len = ((size_t)width + 7) / 8;
		ls.cells_len = ls.row_len * ls.step;
		ls.cut = pixel_mask(width % 8);
	}
	check_size();
	begin_body(ls.row_len ? 8 : width);
}

// The next n bytes of the characters in code order; those --codes keeps
// go to the writer, the others are only counted as read.
static void put_chars(const unsigned char *v, size_t n)
{
	uint64_t at = ls.char_bytes;
	ls.char_bytes += n;
	if (ls.keep_from == 0 && ls.keep_to == UINT64_MAX) {
		put_bytes(v, n);
		ls.kept += n;
		return;
	}
	uint64_t from = at > ls.keep_from ? at : ls.keep_from;
	uint64_t to = ls.char_bytes < ls.keep_to ? ls.char_bytes : ls.keep_to;
	if (from >= to) {
		pass_bytes(v, n);
		return;
	}
	if (!ls.skipped) {
		ls.skipped = true;
		skip_groups(ls.keep_from / ls.step);
	}
	pass_bytes(v, (size_t)(from - at));
	put_bytes(v + (from - at), (size_t)(to - from));
	pass_bytes(v + (to - at), (size_t)(ls.char_bytes - to));
	ls.kept += to - from;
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
static void put_cells(void)
{
	unsigned char block[4096];
	const size_t row_len = ls.row_len, step = ls.step, have = ls.cells_have;
	const bool whole = have == ls.cells_len;
	const size_t columns = have >= row_len || ls.char_bytes > 0 ? row_len : have;
	const unsigned char paper = ls.invert ? 0xff : 0;
	size_t k = 0;
	for (size_t c = 0; c < columns; c++) {
		if (k + step > sizeof block) {
			put_chars(block, k);
			k = 0;
		}
		if (whole && step == 8)
			gather_cell<8>(block + k, ls.cells + c, row_len);
		else if (whole)
			gather_cell<6>(block + k, ls.cells + c, row_len);
		else
			for (size_t r = 0, at = c; r < step; r++, at += row_len)
				block[k + r] = at < have ? ls.cells[at] : paper;
		// A cut cell's missing pixels are paper, whatever the file
		// holds past the width: clear, or set where the writer's flip
		// for --invert clears them.
		if (c == row_len - 1 && ls.cut)
			for (size_t r = 0; r < step; r++)
				block[k + r] = (uint8_t)((block[k + r] & ls.cut) | (paper & ~ls.cut));
		k += step;
	}
	put_chars(block, k);
	ls.cells_have = 0;
}

// Room for the row of cells to grow to `want` bytes, doubling.
static bool hold_cells(size_t want)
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
		ls.fault = layout_fault::no_memory;
		return false;
	}
	ls.cells = p;
	ls.cells_cap = cap;
	return true;
}

void put_rows(const unsigned char *v, size_t n)
{
	if (ls.fault != layout_fault::none)
		return;
	ls.bytes += n;
	if (!ls.row_len) {
		put_chars(v, n);
		return;
	}
	while (n > 0) {
		size_t k = ls.cells_len - ls.cells_have;
		if (k > n)
			k = n;
		if (!hold_cells(ls.cells_have + k))
			return;
		memcpy(ls.cells + ls.cells_have, v, k);
		ls.cells_have += k;
		if (ls.cells_have == ls.cells_len)
			put_cells();
		v += k;
		n -= k;
	}
}

// A font is mostly paper: real ones ink 10% to 30% of their pixels. More
// than half is a drawing read the wrong way round.
static void check_ink(void)
{
	uint64_t ink, pixels;
	count_ink(&ink, &pixels);
	if (pixels == 0 || ink * 2 <= pixels)
		return;
	int share = (int)(ink * 100 / pixels);
	if (ls.invert)
		warn(W_INK, 0, "%d%% of the pixels are ink after --invert: the font is likely drawn black on white "
		     "already, so convert it without --invert", share);
	else if (ls.info.drawing)
		warn(W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, so convert it "
		     "with --invert", share);
	else
		warn(W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, or saved by "
		     "Pillow (which sets a bit for a white pixel), so convert it with --invert; or a transparent "
		     "background was exported as black, so export it again as the README's recipes do", share);
}

// A sheet's last cells are whole, as are all the others: a column read
// with --grid ends in paper rows where its last character is short.
static void pad_column(void)
{
	const size_t short_by = (size_t)((ls.step - ls.char_bytes % ls.step) % ls.step);
	const int width = ls.info.size.width;
	// Paper before the writer's flip, which with invert flips the pixels
	// inside the width.
	unsigned char paper[8];
	memset(paper, !ls.invert ? 0 : width > 0 ? pixel_mask(width) : 0xff, sizeof paper);
	if (ls.grid && short_by)
		put_chars(paper, short_by);
}

uint64_t end_image(void)
{
	if (ls.fault != layout_fault::none)
		return ls.bytes;
	if (ls.cells_have > 0)
		put_cells();
	if (!ls.row_len)
		pad_column();
	free(ls.cells);
	ls.cells = nullptr;
	ls.cells_cap = 0;
	const image_size size = ls.info.size;
	if (size.width > 0 && size.height > 0) {
		uint64_t want = ((uint64_t)size.width + 7) / 8 * (uint64_t)size.height;
		if (ls.bytes != want)
			warn(W_COUNT, 0, "the header gives an image of %d x %d pixels, which is %" PRIu64 " bytes, "
			     "but the data holds %" PRIu64 "; check the _width and _height lines against the drawing",
			     size.width, size.height, want, ls.bytes);
	}
	check_ink();
	return ls.bytes;
}

layout_fault layout_failed(void)
{
	return ls.fault;
}

bool wrote_no_character(void)
{
	return ls.codes_to >= 0 && ls.kept == 0;
}
