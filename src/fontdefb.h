// What the driver and the stages of a conversion share.
#ifndef FONTDEFB_H
#define FONTDEFB_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// How to convert: filled from the command line, read by every stage.
struct settings {
	int mode = 32;        // 32: 8 rows a character; 64: 6 rows a pair of characters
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
};

// Bytes, one a row, in a character (mode 32) or a pair of characters (64).
inline int group_size(int mode)
{
	return mode == 64 ? 6 : 8;
}

// Codes a group names: one character (mode 32) or a pair (64).
inline int group_codes(int mode)
{
	return mode == 64 ? 2 : 1;
}

// The code the first group names.
inline int first_code(const settings *s)
{
	return s->first >= 0 ? s->first : s->mode == 64 ? 32 : 0;
}

// What the font's header says of the image; 0 where it says nothing.
struct image_size {
	int width;
	int height;
};

// Where the font's text comes from.
struct font_input {
	const char *name;   // the font in messages: its path, or "standard input"
	void *ctx;
	ssize_t (*read)(void *ctx, char *p, size_t n);  // as read(2)
	FILE *(*keep)(void *ctx);  // a scratch file for a long header line,
	                           // as tmpfile(); null: tmpfile() itself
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

// Converts the whole font from in to out, reporting failures and warnings
// to msg; where size is given, it gets what the header said. Returns the
// exit status: 0, or 1 when the input was refused, reading or writing
// failed, or (strict) a warning was given.
int convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg,
	    image_size *size = nullptr);

// errno where a failed call set it, else EIO: some report no cause.
int errno_or_eio(void);

#endif
