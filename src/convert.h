// One conversion of a font: what the driver (and the tests) give it and
// what they get back.
#ifndef CONVERT_H
#define CONVERT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// How to convert: filled from the command line, read by every stage.
// The mode that writes an FZX font (fzx_font.h), beside 32 and 64.
constexpr int mode_fzx = 0;

struct settings {
	int mode = 32;        // 32: 8 rows a character; 64: 6 rows a pair of
	                      // characters; mode_fzx: a proportional FZX font
	int tracking = -1;    // mode_fzx: pixels after every character; -1:
	                      // the font's own
	int first = -1;       // the code the first group's comment names; -1: the mode's own
	bool invert = false;  // flip every pixel inside the image's width
	bool quiet = false;   // give no warnings
	bool strict = false;  // a warning fails the run
	uint64_t png_pixels = 16u << 20;  // the most pixels a PNG may hold
	                                  // (the fuzz target lowers it)
	bool grid = false;    // the image is a sheet: characters side by side in
	                      // rows, each 8 pixels wide, read row by row
	int codes_from = 0;   // only the characters with codes from codes_from
	int codes_to = -1;    // to codes_to are written; -1: all of them
	bool draw = false;    // draw each character in comment lines below its DEFB line
	bool binary = false;  // write the bytes themselves, no assembler text
	bool png = false;     // write the characters as a PNG sheet
	int cell_w = 0;       // with grid, the pixels from a cell to the next
	int cell_h = 0;       // across and the rows down; 0: the character's own
	bool charset = false;   // --charset was given: it goes with font files only
	bool spectrum = false;  // a font file's 94, 96 and 127 are the Spectrum's
	                        // up arrow, pound and copyright signs
	int size = 0;         // a font file's size in pixels an em; 0: the largest
	                      // exact size whose characters fit the cell
	int ascent = -1;      // a font file's rows above the baseline; -1: placed by ink
	bool raw = false;     // the input is the bytes themselves, a row a byte,
	                      // the leftmost pixel the high bit
	int driver_warnings = 0;  // warnings the driver gave before the run,
	                          // which count for strict
};

// Where the font comes from.
struct font_input {
	const char *name;   // the font in messages: its path, or "standard input"
	bool is_stdin;      // it is standard input (named for the header "font")
	void *ctx;
	ssize_t (*read)(void *ctx, char *p, size_t n);  // as read(2)
	FILE *(*keep)(void *ctx);  // a scratch file for a long header line,
	                           // as tmpfile(); null: tmpfile() itself
	int (*descriptor)(void *ctx);  // the file descriptor read, so that a font
	                               // file can be read by offset; null: none
};

// Where the assembler source goes.
struct font_output {
	const char *name;   // the output in messages: "standard output", or a path
	void *ctx;
	ssize_t (*write)(void *ctx, const char *p, size_t n);  // as write(2)
};

// Where messages go: one whole line, newline included, at a time.
struct font_messages {
	void *ctx;
	void (*say)(void *ctx, const char *line);
};

// What the font's header says of the image; 0 where it says nothing.
struct image_size {
	int width;
	int height;
};

// How a conversion ended.
struct conversion {
	int status;       // the exit status: 0, or 1 when the input was refused,
	                  // reading or writing failed, or (strict) a warning was given
	image_size size;  // what the header said of the image
	bool options_misfit;  // the options do not go with this kind of input,
	                      // as told: the syntax lines may follow
};

// Converts the whole font from in to out, reporting failures and warnings
// to msg.
conversion convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg);

#endif
