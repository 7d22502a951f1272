// The PNG sheet encoder: a font's characters drawn as a sheet of cells,
// the layout --grid reads (see layout.h), saved as a PNG image.
#ifndef PNG_SHEET_H
#define PNG_SHEET_H

#include <cstddef>
#include <cstdint>

// An encoded sheet, or why there is none.
struct png_sheet {
	unsigned char *data;  // the PNG file, malloc'd (the caller frees it); null on failure
	size_t size;          // its bytes
	char error[256];      // why it failed, one line without a newline; "" on success
};

// Draws the n bytes of groups (in XBM's order: one byte a row, the
// leftmost pixel in the lowest bit; group_size(mode) bytes a group, the
// last one possibly short) as a PNG sheet: 16 cells across, each 8 pixels
// wide and one group high, as many rows of cells as needed, black ink on
// white paper as 1-bit grey. A font of fewer than 16 groups is one row as
// wide as its groups; the missing rows of a short last group and the
// cells after it are paper. title and comment, where not null, become the
// Title and Comment text chunks. The sheet keeps to what the PNG reader
// reads. Returns whether out holds a sheet; else out->error says why.
bool encode_sheet(const unsigned char *groups, size_t n, int mode, const char *title, const char *comment,
		  png_sheet *out);

// Whether a sheet of n bytes of groups keeps to the PNG reader's limits;
// where not, why says so (at most size bytes).
bool sheet_fits(uint64_t n, int mode, char *why, size_t size);

#endif
