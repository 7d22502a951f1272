// DEFB writer.
//
// XBM keeps the leftmost pixel of a byte in its least significant bit; the
// Z80 screen and every font routine for it want it in the most significant
// bit, so each value is bit-reversed before it is written as 0NNh.
//
// Values are cut into groups of `step` bytes, one DEFB line a group, each
// line ending in a comment naming the character code(s) the group draws:
//   mode 32: 8 rows of an 8x8 character, one code a group, from code 0;
//   mode 64: 6 rows of two 4-pixel-wide characters packed side by side in
//            one byte (left character in the high nibble), two codes a
//            group, from code 32.
// A DEFB line is opened only when a value is there to go on it, so a short
// last group, blank data lines or a wrong header never leave an empty or
// dangling line behind.

#include "defb_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "fontdefb.h"

static bool write_stdout(const char *p, size_t n);

static char out[1 << 17];       // output is built here and written in blocks
static size_t used;             // bytes of out in use
static int out_err;             // errno of the first failed write; later output is dropped
static sink_fn sink = write_stdout;

static char lit[256][4];        // "0NNh" for every value, already mirrored
static uint64_t ch;             // code the next group's comment names (first of two in mode 64)
static int step;                // bytes a group
static int lc;                  // 0 before the first value; then step at a group end,
                                // counting up towards 2 * step within a group

static bool write_stdout(const char *p, size_t n)
{
	while (n > 0) {
		ssize_t w = write(STDOUT_FILENO, p, n);
		if (w < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		p += w;
		n -= (size_t)w;
	}
	return true;
}

void set_sink(sink_fn s)
{
	sink = s ? s : write_stdout;
}

void flush_output(void)
{
	if (used > 0 && out_err == 0 && !sink(out, used))
		out_err = errno ? errno : EIO;
	used = 0;
}

int output_error(void)
{
	return out_err;
}

// Make room for k more bytes; k never exceeds the size of out.
static inline void reserve(size_t k)
{
	if (used + k > sizeof out)
		flush_output();
}

static inline void put(const char *s, size_t n)
{
	memcpy(out + used, s, n);
	used += n;
}

static inline void put_hex(uint64_t v)
{
	char tmp[16];
	int n = 0;
	do {
		tmp[n++] = "0123456789abcdef"[v & 15];
		v >>= 4;
	} while (v != 0);
	if (n < 2)
		tmp[n++] = '0';
	while (n > 0)
		out[used++] = tmp[--n];
}

int mirror(int c)
{
	int d = 0;
	for (int i = 0; i < 8; i++) {
		d = (d << 1) | (c & 1);
		c >>= 1;
	}
	return d;
}

void start_output(void)
{
	for (int v = 0; v < 256; v++) {
		int m = mirror(v);
		lit[v][0] = '0';
		lit[v][1] = "0123456789abcdef"[m >> 4];
		lit[v][2] = "0123456789abcdef"[m & 15];
		lit[v][3] = 'h';
	}
	if (mode == 64) {
		ch = 32;
		step = 6;
	} else {
		ch = 0;
		step = 8;
	}
	lc = 0;
	used = 0;
	out_err = 0;
}

void open_comment(void)
{
	reserve(1);
	out[used++] = ';';
}

void echo_header(const char *p, size_t n)
{
	while (n > 0) {
		size_t room = sizeof out - used;
		if (room == 0) {
			flush_output();
			room = sizeof out;
		}
		size_t k = n < room ? n : room;
		put(p, k);
		p += k;
		n -= k;
	}
}

// The comment after a group: the code as a character where it prints,
// else as hex; mode 64 decides a pair by its first code alone.
static void put_comment(void)
{
	put("\t;", 2);
	if (mode == 64) {
		if (ch <= 125) {
			out[used++] = (char)ch;
			out[used++] = ' ';
			out[used++] = (char)(ch + 1);
		} else {
			put_hex(ch);
			out[used++] = ' ';
			put_hex(ch + 1);
		}
		ch += 2;
	} else {
		if (ch >= 32 && ch <= 126)
			out[used++] = (char)ch;
		else
			put_hex(ch);
		ch += 1;
	}
}

void put_byte(int v)
{
	reserve(64);
	if (lc == 0)
		put("\tDEFB\t", 6);
	else if (lc == step)
		put("\n\tDEFB\t", 7);
	else
		put(", ", 2);
	put(lit[v & 255], 4);
	lc++;
	if (lc == step || lc == 2 * step) {
		put_comment();
		lc = step;
	}
}

void end_output(void)
{
	reserve(3);
	put("\n;\n", 3);
	flush_output();
}
