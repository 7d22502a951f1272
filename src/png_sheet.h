// The PNG sheet encoder: a font's characters drawn as a sheet of cells,
// the layout --grid reads (see layout.h), saved as a PNG image.
#ifndef PNG_SHEET_H
#define PNG_SHEET_H

#include <cstddef>
#include <cstdint>

#include "convert.h"

// The largest PNG the reader takes, and so the largest sheet written:
// libpng's own limit a side, and the pixels in all that the settings
// allow by default (16 M; the fuzz target lowers its own).
constexpr uint32_t png_most_side = 1000000;
constexpr uint64_t png_most_pixels = settings{}.png_pixels;

// An encoded sheet, or why there is none.
struct png_sheet {
	unsigned char *data;  // the PNG file, malloc'd (the caller frees it); null on failure
	size_t size;          // its bytes
	char error[256];      // why it failed, one line without a newline; "" on success
};

// What a sheet says of itself, so that it is read back as the sheet it
// is: the codes of its cells, first to last, and its mode. It is written
// twice: as the text of a chunk of its own, keyed sheet_key,
//   codes FIRST to LAST, mode MODE
// (decimal numbers, FIRST at most 65535 and no more than LAST), and as the
// Comment, the same after "fontdefb sheet: ", which is what an editor that
// drops other chunks may keep.
struct sheet_note {
	uint64_t first;
	uint64_t last;
	int mode;
};
extern const char sheet_key[];
// Whether the n bytes of text are a sheet's note, as its own chunk holds
// it (comment false) or as the Comment does (true); into *note where so.
bool read_sheet_note(const char *text, size_t n, bool comment, sheet_note *note);

// Draws the n bytes of groups (in XBM's order: one byte a row, the
// leftmost pixel in the lowest bit; group_size(mode) bytes a group, the
// last one possibly short) as a PNG sheet: 16 cells across, each 8 pixels
// wide and one group high, as many rows of cells as needed, black ink on
// white paper as 1-bit grey. A font of fewer than 16 groups is one row as
// wide as its groups; the missing rows of a short last group and the
// cells after it are paper. title, where not null, becomes the Title text
// chunk; the note names the codes from first, one a group (two in mode
// 64). The sheet keeps to what the PNG reader reads. Returns whether out
// holds a sheet; else out->error says why.
bool encode_sheet(const unsigned char *groups, size_t n, int mode, uint64_t first, const char *title,
		  png_sheet *out);

// Whether a sheet of n bytes of groups keeps to the PNG reader's limits;
// where not, why says so (at most size bytes).
bool sheet_fits(uint64_t n, int mode, char *why, size_t size);

#endif
