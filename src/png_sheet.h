// The PNG sheet encoder: a font's characters drawn as a sheet of cells,
// the layout --grid reads (see layout.h), saved as a PNG image.
#ifndef PNG_SHEET_H
#define PNG_SHEET_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert.h"
#include "fzx_font.h"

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

// The word a note gives for its mode, as its messages do: the number, or
// fzx for mode_fzx.
struct mode_word {
	char text[8];
};
inline mode_word sheet_mode_word(int mode)
{
	mode_word w = { "fzx" };
	if (mode != mode_fzx)
		snprintf(w.text, sizeof w.text, "%d", mode);
	return w;
}

// What a sheet says of itself, so that it is read back as the sheet it
// is: the codes of its cells, first to last, and its mode. It is written
// twice: as the text of a chunk of its own, keyed sheet_key,
//   codes FIRST to LAST, mode MODE
// (decimal numbers, FIRST at most 65535 and no more than LAST; MODE 32, 64
// or the word fzx, mode_fzx), and as the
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

// A sheet of an FZX font (mode fzx) holds what its pixels cannot say, its
// characters' metrics, in a chunk keyed fzx_sheet_key:
//   height H, tracking T, cells WxC, width shift kern: W S K; W S K; ...
// (decimal numbers; the cells WxC the sheet's, W 1 to 16 and C 1 to
// fzx_sheet_rows_most; a triple a code from 32 to the note's last, each
// width at most the cell's, shift at most 15, kern at most 3). Each
// character is drawn in its cell from the left edge, its first row at
// its shift.
struct fzx_sheet {
	int height, tracking, last;
	int cell_w, cell_h;
	unsigned char width[fzx_chars_most], shift[fzx_chars_most], kern[fzx_chars_most];
};
// The most rows a cell of such a sheet has: the height, or a
// character's shift and rows where they reach further.
constexpr int fzx_sheet_rows_most = fzx_height_most + fzx_shift_most;
inline constexpr char fzx_sheet_key[] = "fontdefb fzx";
// Whether the n bytes of text are the metrics of an FZX sheet whose last
// code is last; into *m where so.
bool read_fzx_sheet(const char *text, size_t n, int last, fzx_sheet *m);
// Draws the FZX font f as such a sheet, 16 cells across, 1-bit grey, its
// note and metrics in its text; title as for encode_sheet.
bool encode_fzx_sheet(const fzx_font *f, const char *title, png_sheet *out);

#endif
