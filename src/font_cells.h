// The characters of a font file put into the cells of the column, for
// every reader of font files alike (psf_font.cpp, font_face.cpp): the
// readers only decode, and this layer chooses the size, looks the codes
// up, places each glyph in its cell, lists what is missing or cut, and
// words every message.
//
// A reader is asked in three steps: the font's sizes (and, for an
// outline font, the points of its outlines in font units, from which its
// pixel grid is worked out); then, at the size chosen, each glyph's
// metrics, with no bitmap made; then the bitmaps of the glyphs that are
// drawn. So the size and where glyphs go are judged from the metrics
// alone, before anything is rendered.
#ifndef FONT_CELLS_H
#define FONT_CELLS_H

#include <cstddef>
#include <cstdint>

#include "font_file.h"

// A size a bitmap font can be drawn at, in pixels.
struct cell_size {
	int width;   // across, as the font gives it
	int height;  // its line, ascender to descender
	int ppem;    // pixels an em
};

// What a font offers, the first step's answer.
struct font_sizes {
	const cell_size *list;  // its strikes, the sizes drawn as bitmaps (the
	int count;              // reader's own array)
	bool outline;           // it has outlines, drawn at any size
	bool unicode;           // its codes are Unicode code points; false:
	                        // numbers of its own (it has no Unicode map)
};

// A glyph's outline in font units: its points, x and y in turn, and its
// advance. The reader's own array, valid until the next call.
struct glyph_outline {
	const long *coords;
	int count;  // coordinates, twice the points
	long advance;
	long units_per_em;
};

// The font once its size is set.
struct font_at_size {
	int ascent;    // rows above the baseline, in whole pixels
	bool unicode;  // the codes of the face set are Unicode (a FON's
	               // fonts each have their own map)
	int line;      // rows from a baseline to the next; 0: unknown (the
	               // ink's own, in mode fzx)
};

// A glyph at the size chosen, in pixels: the box of its ink, `width` by
// `rows` (0 by 0 where it has none), its top left pixel `left` columns
// right of the pen's origin and `top` rows above the baseline, and how far
// it moves the pen.
struct glyph_metrics {
	int width, rows;
	int left, top;
	int advance;
};

// The bits of a 1-bit row's last byte that are pixels of a row `width`
// wide, the leftmost pixel the most significant: the rest are padding.
inline unsigned last_byte_pixels(int width)
{
	return width % 8 ? 0xff00u >> (width % 8) & 0xffu : 0xffu;
}

// For a reader: the metrics of the ink in a bitmap `width` x `rows`
// whose top left pixel lies `left` columns right of the origin and `top`
// rows above the baseline, where ink_byte(k, y) gives pixels 8k to 8k + 7
// of row y, one bit each, the leftmost the most significant, ink set
// (bits past the width are not looked at). A byte at a time, as a row of
// a 1-bit bitmap is stored.
template <class InkByte>
glyph_metrics ink_metrics(int width, int rows, int left, int top, int advance, InkByte ink_byte)
{
	const int row_bytes = (width + 7) / 8;
	const unsigned last = last_byte_pixels(width);
	int x0 = width, x1 = -1, y0 = rows, y1 = -1;
	for (int y = 0; y < rows; y++)
		for (int k = 0; k < row_bytes; k++) {
			const unsigned ink = ink_byte(k, y) & (k == row_bytes - 1 ? last : 0xffu);
			if (!ink)
				continue;
			// The byte's leftmost ink pixel is its highest bit set.
			const int first = 8 * k + __builtin_clz(ink) - 24, final = 8 * k + 7 - __builtin_ctz(ink);
			x0 = first < x0 ? first : x0;
			x1 = final > x1 ? final : x1;
			y0 = y < y0 ? y : y0;
			y1 = y;
		}
	if (x1 < 0)
		return { 0, 0, 0, 0, advance };
	return { x1 - x0 + 1, y1 - y0 + 1, left + x0, top - y0, advance };
}

// A glyph's bitmap, one bit a pixel: a row's leftmost pixel is the most
// significant bit of its first byte. `first` is the top row; `pitch` the
// bytes from a row to the one below it (negative where the rows are
// stored bottom up); its top left pixel `left` columns right of the pen's
// origin and `top` rows above the baseline. No rows where the glyph has
// no ink at all.
struct glyph_bitmap {
	const unsigned char *first;
	ptrdiff_t pitch;
	int width, rows;
	int left, top;
};

// The reader's side. Each call that returns bool returns false with
// `why` (font_error_size bytes) set to what follows "PATH: " where the
// font cannot be read.
struct font_reader {
	void *ctx;
	// The sizes the font has.
	bool (*sizes)(void *ctx, font_sizes *out, char *why);
	// The outline of a glyph, in font units, whatever the size.
	bool (*outline)(void *ctx, long glyph, glyph_outline *o, char *why);
	// Sets the size: `pick` an index into the sizes' list, or for an
	// outline font -1 and `ppem` the pixels an em; `exact`: its outlines
	// fall on whole pixels there, and are drawn as they are, unhinted.
	bool (*set_size)(void *ctx, int pick, int ppem, bool exact, font_at_size *out, char *why);
	// The glyph that draws code point (or the font's own code) u; -1:
	// none.
	long (*glyph)(void *ctx, uint32_t u);
	// Its metrics at the size set, with no bitmap made (a glyph's box
	// past most_glyph_pixels may be given as it is claimed, unjudged).
	bool (*metrics)(void *ctx, long glyph, glyph_metrics *m, char *why);
	// Its bitmap; valid until the next call.
	bool (*bitmap)(void *ctx, long glyph, glyph_bitmap *b, char *why);
	// The lowest code above `after` (-1: the lowest of all) that has a
	// glyph; -1: none.
	long (*next_code)(void *ctx, long after);
};

// Draws the codes asked into col through the reader (in mode fzx, into
// col->fzx, each character trimmed to its ink); false with col->error
// set, and no rows, where it cannot.
bool draw_cells(const font_reader *rd, const font_request *req, font_column *col);

// The largest character drawn, in pixels across and down: a glyph's
// metrics past it fail the run before its bitmap is made.
const int most_glyph_pixels = 256;

// The memory a reader's library may take for one font, in bytes.
const size_t font_memory_budget = (size_t)256 << 20;

// The memory given to a reader's library for one font (font_face.cpp's,
// for FreeType): the bytes it holds, counted against font_memory_budget.
// Each block begins with a header that holds its size, as the library's
// free gives none.
struct counted_memory {
	size_t held = 0;
	bool refused = false;  // an allocation past the budget was refused
};
// `block` (null: a new one) made `size` bytes, what it held kept; null,
// and `block` left as it was, where the bytes held would pass the budget
// (refused then set) or the system has no more.
void *counted_resize(counted_memory *c, void *block, size_t size);
// Gives back a block of counted_resize's (null: none).
void counted_free(counted_memory *c, void *block);

// Sets why (font_error_size bytes) to the message of a damaged font file,
// `reason` saying what is wrong with it; false, for a reader to return.
bool tell_damaged(char *why, const char *reason);
// And of memory that ran out.
bool tell_no_memory(char *why);
// And of a font whose library took font_memory_budget and asked for more.
bool tell_past_budget(char *why);

#endif
