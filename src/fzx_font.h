// FZX, the Spectrum's proportional bitmap font format: the font as
// fontdefb holds it between its source and its writer, and the file's
// bytes.
//
// A file, with no magic number:
//   3 bytes: the height (pixels from a baseline to the next), the
//     tracking (pixels added after every character) and the last code
//     (32 to 255);
//   for each code from 32 to the last, 3 bytes: a little-endian word,
//     its low 14 bits the offset from the word's own first byte to the
//     character's definition and its top 2 bits the kern (pixels the
//     character moves left, towards the one before); then a byte, the
//     shift (blank rows above the definition) in its high nibble and the
//     width less one in its low nibble;
//   a word: the offset from its own first byte to the byte after the last
//     definition;
//   the definitions, each running to the next one's offset: a byte a row
//     for widths 1 to 8, two for 9 to 16 (the left byte first), the
//     leftmost pixel the high bit, from the first row below the shift
//     down to the last ink row. A blank character has no rows.
#ifndef FZX_FONT_H
#define FZX_FONT_H

#include <cstddef>
#include <cstdint>

constexpr int fzx_first = 32;         // the first code, always
constexpr int fzx_last_most = 255;    // the most the last code can be
constexpr int fzx_chars_most = fzx_last_most - fzx_first + 1;
constexpr int fzx_width_most = 16;    // pixels across a character
constexpr int fzx_shift_most = 15;    // blank rows the shift can give
constexpr int fzx_kern_most = 3;
constexpr int fzx_height_most = 255;
constexpr int fzx_offset_most = 0x3fff;  // from an entry to its definition
// Rows all the definitions of a font may hold: a file's definitions
// lie within the 64 KiB its closing word reaches.
constexpr int fzx_pool_rows = 1 << 16;

// The bytes before the first definition, for a font whose last code is
// last: the header, the table and the closing word.
constexpr int fzx_table_end(int last)
{
	return 3 + 3 * (last - fzx_first + 1) + 2;
}

struct fzx_char {
	int width;     // 1 to 16
	int shift;     // 0 to 15
	int kern;      // 0 to 3
	int rows;      // rows of its definition; 0 for a blank character
	uint32_t at;   // its first row in the font's pool
};

// A font: the characters of codes 32 to last, their rows in one pool,
// each row's leftmost pixel in bit 15 (a width of w uses the top w bits).
struct fzx_font {
	int height;
	int tracking;  // 0 to 255, as the byte holds it
	int last;
	fzx_char chars[fzx_chars_most];
	uint32_t used;  // rows of the pool in use
	uint16_t pool[fzx_pool_rows];
};

// The character of code c (fzx_first to f->last).
inline fzx_char &fzx_of(fzx_font *f, int c)
{
	return f->chars[c - fzx_first];
}
inline const fzx_char &fzx_of(const fzx_font *f, int c)
{
	return f->chars[c - fzx_first];
}

// The bytes a row of a character of width w takes.
inline int fzx_row_bytes(int w)
{
	return w > 8 ? 2 : 1;
}

// Sets the character of code c from its ink, trimmed already to its ink
// columns (width pixels, 1 to 16) and rows: rows of them from p, each the
// leftmost pixel in bit 15; `top` the blank rows above its first ink row
// from the line's top; `kern` 0 to 3. A top past 15 is a shift of 15, and
// the rest blank rows at the head of the definition. False where the pool
// is full.
bool fzx_put(fzx_font *f, int c, int width, int kern, int top, const uint16_t *p, int rows);
// Sets the character of code c blank: `space` the pixels it moves the
// pen, of which the tracking is added after every character anyway, so
// its width is space less the tracking, 1 to 16.
void fzx_put_blank(fzx_font *f, int c, int space);

// The file's bytes: n the bytes it takes. Where a definition lies past
// fzx_offset_most from its entry, false with *far its code.
bool fzx_size(const fzx_font *f, size_t *n, int *far);
// Writes the file's bytes (fzx_size's n of them) into out.
void fzx_encode(const fzx_font *f, unsigned char *out);

// Whether the n bytes at p begin as an FZX file: a last code from 32 to
// 255, and the first entry's offset just past the table that code
// gives. (A file is then checked whole by fzx_decode.)
bool looks_fzx(const unsigned char *p, size_t n);

// Reads the FZX file that is the n bytes at p into f, checked whole:
// every offset inside the file and in order, the closing word reaching
// the file's end exactly. False with why (size bytes) set to what follows
// "PATH: ", such as "a damaged FZX font: the definition of 65 lies past
// the end of the file".
bool fzx_decode(const unsigned char *p, size_t n, fzx_font *f, char *why, size_t size);

#endif
