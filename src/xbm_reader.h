// The XBM font reader.
#ifndef XBM_READER_H
#define XBM_READER_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Where the font's bytes come from. `read` behaves like read(2); `pread`,
// if set, reads again from an offset and lets a long header line be echoed
// a second time without keeping it in memory.
struct font_input {
	void *ctx;
	ssize_t (*read)(void *ctx, char *p, size_t n);
	ssize_t (*pread)(void *ctx, char *p, size_t n, uint64_t off);
};

// Reads the whole font, echoing the header and handing each value to the
// writer. Returns 0 at end of input or when output has failed, else the
// errno of the failed read.
int read_font(const font_input *in);

// The atoi reading of s (white space, sign, digits), saturated to int.
int read_int(const char *s);

#endif
