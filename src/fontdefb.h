// What the driver, the XBM reader and the DEFB writer share.
#ifndef FONTDEFB_H
#define FONTDEFB_H

#include <cstddef>
#include <cstdio>
#include <sys/types.h>

// Run settings.
extern int mode;     // 32: 8 bytes a character; 64: 6 bytes a pair of characters
extern int width;    // image width from the "_width" header line, 0 if absent
extern int height;   // image height from the "_height" header line, 0 if absent
extern int first;    // the code the first group's comment names; -1: the mode's own
extern bool invert;  // flip every pixel of the image
extern bool quiet;   // no warnings
extern bool strict;  // a warning fails the run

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
// to msg. Returns the exit status: 0, or 1 when the input was refused,
// reading or writing failed, or (strict) a warning was given.
int convert(const font_input *in, const font_output *out, const font_messages *msg);

#endif
