// Font files (TrueType, OpenType, WOFF, PCF, BDF, FNT/FON through
// FreeType; PSF 1 and 2 read here): their characters looked up by code
// and drawn into the column a run writes, which the layout then takes as
// any image.
//
// The column is 8 pixels wide, one byte a row, in XBM's bit order: the
// leftmost pixel in the least significant bit. Mode 32: 8 rows a code,
// one character a cell of 8 x 8. Mode 64: 6 rows a pair of codes, the
// even code in pixels 0 to 3 (bits 0 to 3), the odd one in pixels 4 to 7,
// each a cell of 4 x 6.
#ifndef FONT_FILE_H
#define FONT_FILE_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The kinds of font file, told by their first bytes.
enum class font_kind {
	none,      // not a font file
	freetype,  // TrueType, OpenType, WOFF, WOFF2, PCF, BDF, FNT or FON
	psf,       // a Linux console font, PSF 1 or PSF 2
};

// The kind of the file whose first n bytes are p.
font_kind sniff_font(const unsigned char *p, size_t n);

// The codes a font file's run draws where --codes names none: the
// printing ASCII and DEL, the 96 characters of a Spectrum font.
const int font_default_from = 32, font_default_to = 127;

// What to draw.
struct font_request {
	int mode = 32;          // 32 or 64, or mode_fzx (0): an FZX font, no cell
	int codes_from = font_default_from;  // the codes drawn, FROM to TO; in mode
	int codes_to = font_default_to;      // 64 the column starts at the even code
	                                     // at or below FROM
	bool spectrum = false;  // --charset spectrum: 94, 96 and 127 are looked
	                        // up as U+2191, U+00A3 and U+00A9 where the font
	                        // has them
	int size = 0;           // --size N: pixels an em; 0: the largest exact size
	                        // whose characters fit the cell
	int ascent = -1;        // --ascent N: rows above the baseline; -1: placed by ink
	bool invert = false;    // -i: a blank cell is written as ink
	int tracking = -1;      // mode fzx: pixels after every character; -1: the
	                        // most common right side bearing of those written
};

struct fzx_font;

// The bytes of a message text, its end included; the warnings a drawing
// may give.
enum { font_error_size = 512, font_warning_slots = 5 };

// How it went. A message text is what follows "PATH: " (an error) or
// "PATH: warning: " (a warning), without a newline.
struct font_column {
	unsigned char *rows = nullptr;  // the column, malloc'd; the caller frees it
	size_t size = 0;                // its bytes
	int first = 0;                  // the code of its first group
	char error[font_error_size] = "";        // why nothing was drawn, where draw_font failed
	fzx_font *fzx = nullptr;        // mode fzx: the font, calloc'd in place of the
	                                // rows; the caller frees it
	char warnings[font_warning_slots][font_error_size] = {};  // each told once where not
	                                // empty: codes not in the font, pixels cut, signs
	                                // not looked up, an outline drawn off its pixel
	                                // grid, (mode fzx) kerns past 3 cut
	bool none_held = false;         // not one code asked for is in the font: no rows
	char held[font_error_size] = "";  // then the first ranges of codes the font holds
	bool inkless = false;           // the codes asked that it holds have no ink:
	                                // the rows are drawn, all blank
};

// Draws the characters of the font file that is the n bytes at p (whole,
// already inflated where it was gzip'd). Returns false with col->error
// set where it is damaged, has no size that fits, or (a build without
// FreeType) cannot be read.
bool draw_font(font_kind kind, const unsigned char *p, size_t n, const font_request *req, font_column *col);

// The two readers draw_font calls: a PSF font (psf_font.cpp) and any
// font FreeType reads (font_face.cpp). Each as draw_font.
bool draw_psf(const unsigned char *p, size_t n, const font_request *req, font_column *col);
bool draw_face(const unsigned char *p, size_t n, const font_request *req, font_column *col);

struct fzx_font;
// An FZX font, decoded and checked already (fzx_font.h), drawn as
// draw_font draws a font file (fzx_reader.cpp).
bool draw_fzx(const fzx_font *f, const font_request *req, font_column *col);

// A regular file that FreeType reads in place, by offset, only the parts
// it asks for: the first bytes, read already, then the rest from the
// descriptor. A file cut while it is read fails the draw with a message.
struct font_file_view {
	int fd;
	off_t base;                 // the file's offset of the font's first byte
	uint64_t size;              // the font's bytes, from base to the file's end
	const unsigned char *head;  // its first head_n bytes
	size_t head_n;
};

// As draw_face, from such a file; draw_font_file is draw_face_file, or in
// a build without FreeType the refusal draw_font gives.
bool draw_face_file(const font_file_view *f, const font_request *req, font_column *col);
bool draw_font_file(const font_file_view *f, const font_request *req, font_column *col);

#endif
