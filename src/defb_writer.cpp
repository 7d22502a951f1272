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
static void make_comments(void);

static char out[1 << 17];       // output is built here and written in blocks
static const size_t out_size = sizeof out;
static size_t used;             // bytes of out in use
static int out_err;             // errno of the first failed write; later output is dropped
static sink_fn sink = write_stdout;

static char lit[256][8];        // ", 0NNh" for every value, already mirrored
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
	if (used > 0 && !out_err && !sink(out, used))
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
	if (used + k > out_size)
		flush_output();
}

static inline void put(const char *s, size_t n)
{
	memcpy(out + used, s, n);
	used += n;
}

static char *put_hex(char *o, uint64_t v)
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
		*o++ = tmp[--n];
	return o;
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
		memcpy(lit[v], ", 0", 3);
		lit[v][3] = "0123456789abcdef"[m >> 4];
		lit[v][4] = "0123456789abcdef"[m & 15];
		lit[v][5] = 'h';
	}
	if (mode == 64) {
		ch = 32;
		step = 6;
	} else {
		ch = 0;
		step = 8;
	}
	make_comments();
	lc = 0;
	used = 0;
	out_err = 0;
}

void open_comment(void)
{
	reserve(1);
	out[used++] = ';';
}

// A header line goes out as it came, but for NUL bytes, written as '?'
// (as ls -q shows what it cannot print): some assemblers read a line up to
// its first NUL and take the rest of it for a line of code.
void echo_header(const char *p, size_t n)
{
	while (n > 0) {
		size_t room = out_size - used;
		if (room == 0) {
			flush_output();
			room = out_size;
		}
		size_t k = n < room ? n : room;
		char *o = out + used;
		memcpy(o, p, k);
		for (char *z = (char *)memchr(o, '\0', k); z; z = (char *)memchr(z, '\0', (size_t)(o + k - z)))
			*z = '?';
		used += k;
		p += k;
		n -= k;
	}
}

// The comment after a group, written at o: the code as a character where
// it prints, else as hex; mode 64 decides a pair by its first code alone.
static char *put_comment_text(char *o, uint64_t c)
{
	*o++ = '\t';
	*o++ = ';';
	if (mode == 64) {
		if (c <= 125) {
			*o++ = (char)c;
			*o++ = ' ';
			*o++ = (char)(c + 1);
		} else {
			o = put_hex(o, c);
			*o++ = ' ';
			o = put_hex(o, c + 1);
		}
	} else {
		if (c >= 32 && c <= 126)
			*o++ = (char)c;
		else
			o = put_hex(o, c);
	}
	return o;
}

// The comments of the first 256 groups, all that a real font has, are
// made once; each is stored in 16 bytes of which comment_len[] count.
static char comment[256][16];
static unsigned char comment_len[256];

static void make_comments(void)
{
	for (uint64_t g = 0; g < 256; g++) {
		char tmp[48] = { 0 };
		char *e = put_comment_text(tmp, ch + g * (mode == 64 ? 2 : 1));
		comment_len[g] = (unsigned char)(e - tmp);
		memcpy(comment[g], tmp, 16);
	}
}

// Past the table, ch is kept as hex text too, counted up in place.
static char chhex[17];          // the digits of ch, at least two
static int chdigits;

static void set_chhex(uint64_t c)
{
	char *e = put_hex(chhex, c);
	chdigits = (int)(e - chhex);
}

static inline int digit_value(char d)
{
	return d <= '9' ? d - '0' : d - 'a' + 10;
}

static void count_chhex(int by)
{
	for (int i = chdigits - 1; i >= 0; i--) {
		int d = digit_value(chhex[i]) + by;
		chhex[i] = "0123456789abcdef"[d & 15];
		if (d < 16)
			return;
		by = 1;
	}
	memmove(chhex + 1, chhex, (size_t)chdigits++);
	chhex[0] = '1';
}

static inline char *put_comment(char *o)
{
	uint64_t g = mode == 64 ? (ch - 32) / 2 : ch;
	int by = mode == 64 ? 2 : 1;
	if (g < 256) {
		memcpy(o, comment[g], 16);
		o += comment_len[g];
		if (g == 255)
			set_chhex(ch + (uint64_t)by);
	} else {
		*o++ = '\t';
		*o++ = ';';
		memcpy(o, chhex, 16);
		o += chdigits;
		if (mode == 64) {
			// ch is even, so ch + 1 differs in its last digit alone.
			*o++ = ' ';
			memcpy(o, chhex, 16);
			o += chdigits;
			o[-1] = "0123456789abcdef"[digit_value(o[-1]) + 1];
		}
		count_chhex(by);
	}
	ch += (uint64_t)by;
	return o;
}

// Values are written in batches: one check for room, then a tight loop.
// A value needs at most 11 bytes ("\n\tDEFB\t0NNh") and a group end 35
// more ("\t;" and two codes of up to 16 digits), so 48 bytes a value is
// always enough. Literals and comments are copied 8 or 16 bytes at a time,
// which may write up to 14 bytes past the end: hence 16 more.
static const size_t batch = (out_size - 16) / 2 / 48;

// A whole group of S values on a line of its own, unrolled.
template <size_t S>
static inline char *put_group(char *o, const unsigned char *v)
{
	memcpy(o, "\n\tDEFB\t", 7);
	memcpy(o + 7, lit[v[0]] + 2, 4);
	for (size_t j = 1; j < S; j++)
		memcpy(o + 11 + 6 * (j - 1), lit[v[j]], 8);
	return put_comment(o + 11 + 6 * (S - 1));
}

void put_bytes(const unsigned char *v, size_t n)
{
	const size_t s = (size_t)step;
	size_t g = (size_t)lc;
	while (n > 0) {
		size_t k = n < batch ? n : batch;
		reserve(k * 48 + 16);
		char *o = out + used;
		size_t i = 0;
		while (i < k) {
			if (g == s && k - i >= s) {
				o = s == 8 ? put_group<8>(o, v + i) : put_group<6>(o, v + i);
				i += s;
				continue;
			}
			if (g == s) {
				memcpy(o, "\n\tDEFB\t", 7);
				memcpy(o + 7, lit[v[i]] + 2, 4);
				o += 11;
			} else if (g == 0) {
				memcpy(o, "\tDEFB\t", 6);
				memcpy(o + 6, lit[v[i]] + 2, 4);
				o += 10;
			} else {
				memcpy(o, lit[v[i]], 8);
				o += 6;
			}
			i++;
			if (++g == 2 * s || g == s) {
				o = put_comment(o);
				g = s;
			}
		}
		used = (size_t)(o - out);
		v += k;
		n -= k;
	}
	lc = (int)g;
}

void put_byte(int v)
{
	unsigned char b = (unsigned char)v;
	put_bytes(&b, 1);
}

void end_output(void)
{
	reserve(3);
	put("\n;\n", 3);
	flush_output();
}
