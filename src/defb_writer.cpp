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
//
// With --draw a group is a comment line naming its code(s), then a DEFB
// line a row, whose comment draws the row: "#" for ink, "." for paper,
// leftmost pixel first. With --binary the output is the values themselves,
// reversed (and inverted) as they would be written, and nothing else: no
// header, no comments.

#include "defb_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

static constexpr char hex_digits[] = "0123456789abcdef";

// Every byte as two hex digits, so that a number goes out a byte at a time.
struct hex_pair_table {
	char at[256][2];
	constexpr hex_pair_table() : at()
	{
		for (int v = 0; v < 256; v++) {
			at[v][0] = hex_digits[v >> 4];
			at[v][1] = hex_digits[v & 15];
		}
	}
};
static constexpr hex_pair_table hex_pairs;

// Every value's literal after its separator, ", 0NNh": a value that
// begins a line is written from lit_at, one that follows another whole.
static const size_t sep_len = 2;        // ", "
static const size_t lit_len = 4;        // "0NNh"
static const size_t lit_at = sep_len;
static const size_t entry_len = sep_len + lit_len;

static char out[1 << 17];       // output is built here and written in blocks
static const size_t out_size = sizeof out;
static char lit[256][8];        // ", 0NNh" for every value, already mirrored (and
                                // inverted), padded for 8-byte copies
static unsigned char raw[256];  // and the byte itself, for --binary

// The writer's state in one run.
struct writer_state {
	const font_output *sink = nullptr;
	int mode = 32;
	bool invert = false;
	size_t used = 0;            // bytes of out in use
	int err = 0;                // errno of the first failed write; later output is dropped
	int width = 0;              // the image's, 0 if not known
	uint64_t row_bytes = 0;     // with a width over 8 that is no multiple of 8:
	                            // bytes a row, of which the last is part blank
	uint64_t row_at = 0;        // the place of the next byte in its row
	uint8_t row_flip = 0;       // with invert, the pixels of the other bytes
	uint8_t row_end_flip = 0;   // and those of that last byte
	uint8_t flip = 0;           // otherwise, the pixels invert flips in each byte
	uint8_t mask = 0xff;        // the bits of a byte that are pixels (all but in
	                            // an image narrower than 8)
	uint64_t values = 0;        // values written
	uint64_t ones = 0;          // their set pixels, after the flip
	uint64_t seen_last[256] = {};  // how often each value ended a row of row_bytes
	uint64_t ch = 0;            // code the next group's comment names (first of two in mode 64)
	size_t step = 8;            // bytes a group
	bool started = false;       // the first DEFB line is open
	size_t at = 0;              // values on the current group so far, 0 to step - 1
	bool binary = false;        // the bytes alone
	bool draw = false;          // a name line a group, a DEFB line a row
	bool discard = false;       // the run writes nothing at all
};
static writer_state ws;

// Writes out whole, through short writes and interruptions; stops at the
// first failure, after which nothing more is written.
void flush_output(void)
{
	const char *p = out;
	size_t n = ws.used;
	ws.used = 0;
	while (n > 0 && !ws.err && !ws.discard) {
		errno = 0;
		ssize_t w = ws.sink->write(ws.sink->ctx, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		// A write that takes nothing and says nothing would be tried
		// for ever.
		if (w <= 0) {
			ws.err = w < 0 ? errno_or_eio() : EIO;
			break;
		}
		p += w;
		n -= (size_t)w;
	}
}

void discard_output(void)
{
	ws.discard = true;
	ws.used = 0;
}

int output_error(void)
{
	return ws.err;
}

// Make room for k more bytes; k never exceeds the size of out.
static inline void reserve(size_t k)
{
	if (ws.used + k > out_size)
		flush_output();
}

// v in lower-case hex, at least two digits.
static char *put_hex(char *o, uint64_t v)
{
	int n = v < 256 ? 2 : (67 - __builtin_clzll(v)) / 4;
	int i = n;
	for (; i >= 2; i -= 2, v >>= 8)
		memcpy(o + i - 2, hex_pairs.at[v & 255], 2);
	if (i)
		o[0] = hex_digits[v & 15];
	return o + n;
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

void start_output(const settings *s, const font_output *o)
{
	ws = writer_state{};
	ws.sink = o;
	ws.mode = s->mode;
	ws.invert = s->invert;
	ws.step = (size_t)group_size(s->mode);
	ws.ch = (uint64_t)first_code(s);
	ws.binary = s->binary;
	ws.draw = s->draw && !s->binary;
	begin_body(0);
}

void skip_groups(uint64_t n)
{
	ws.ch += n * (uint64_t)group_codes(ws.mode);
}

void open_comment(void)
{
	if (ws.binary)
		return;
	reserve(1);
	out[ws.used++] = ';';
}

uint8_t pixel_mask(int64_t left)
{
	return left >= 8 ? 0xff : left <= 0 ? 0 : (uint8_t)((1u << left) - 1);
}

// With invert, every pixel of the image flips and the bits past its width
// are left as the file has them: a 6-pixel-wide image keeps its two
// spare columns blank.
// Where the width is not known, all 8 bits flip. A row of several bytes
// whose last is part blank is followed byte by byte.
void begin_body(int width)
{
	ws.width = width;
	ws.flip = 0;
	ws.row_bytes = 0;
	if (width > 8 && width % 8 != 0) {
		ws.row_bytes = ((uint64_t)width + 7) / 8;
		ws.row_flip = ws.invert ? 0xff : 0;
		ws.row_end_flip = ws.invert ? pixel_mask(width % 8) : 0;
	} else if (ws.invert) {
		ws.flip = width > 0 ? pixel_mask(width) : 0xff;
	}
	ws.row_at = 0;
	ws.mask = width > 0 && width < 8 ? pixel_mask(width) : 0xff;
	for (int v = 0; v < 256; v++) {
		raw[v] = (unsigned char)mirror(v ^ ws.flip);
		memcpy(lit[v], ", 0", 3);
		put_hex(lit[v] + 3, raw[v]);
		lit[v][5] = 'h';
	}
}

// The set bits of v; the compiler's builtin would pull in a library on
// machines without the instruction.
static int count_bits(unsigned v)
{
	int n = 0;
	for (; v; v &= v - 1)
		n++;
	return n;
}

void count_ink(uint64_t *ink, uint64_t *pixels)
{
	// The last byte of a longer row counted all its bits; take off those
	// past the width.
	const uint8_t last_mask = pixel_mask(ws.width % 8);
	*ink = ws.ones;
	*pixels = ws.values * (uint64_t)count_bits(ws.mask);
	if (ws.row_bytes)
		for (int v = 0; v < 256; v++) {
			*ink -= ws.seen_last[v] * (uint64_t)count_bits(v & ~last_mask & 0xff);
			*pixels -= ws.seen_last[v] * (uint64_t)(8 - count_bits(last_mask));
		}
}

// Adds up the pixels set in v[0..n) after the flip, eight bytes at a time.
static void count_ones(const unsigned char *v, size_t n)
{
	const uint64_t ones8 = 0x0101010101010101u;
	const uint64_t f = ws.flip * ones8, m = ws.mask * ones8;
	uint64_t sum = 0;
	size_t i = 0;
	for (; i + 8 <= n; i += 8) {
		uint64_t w;
		memcpy(&w, v + i, 8);
		w = (w ^ f) & m;
		w -= (w >> 1) & 0x5555555555555555u;
		w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
		w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0fu;
		sum += (w * ones8) >> 56;
	}
	for (; i < n; i++)
		sum += (uint64_t)count_bits((v[i] ^ ws.flip) & ws.mask);
	ws.ones += sum;
	ws.values += n;
}

// A header line goes out as it came, but for NUL bytes, written as '?'
// (as ls -q shows what it cannot print): some assemblers read a line up to
// its first NUL and take the rest of it for a line of code.
void echo_header(const char *p, size_t n)
{
	if (ws.binary)
		return;
	while (n > 0) {
		size_t room = out_size - ws.used;
		if (room == 0) {
			flush_output();
			room = out_size;
		}
		size_t k = n < room ? n : room;
		char *o = out + ws.used;
		memcpy(o, p, k);
		for (char *z = (char *)memchr(o, '\0', k); z; z = (char *)memchr(z, '\0', (size_t)(o + k - z)))
			*z = '?';
		ws.used += k;
		p += k;
		n -= k;
	}
}

// The comment after a group, naming the code(s) of ch as characters where
// they print, else as hex; mode 64 decides a pair by its first code alone,
// so no control character ever reaches a comment.
static char *put_comment(char *o)
{
	uint64_t ch = ws.ch;
	*o++ = '\t';
	*o++ = ';';
	if (ws.mode == 64) {
		if (ch >= 32 && ch <= 125) {
			*o++ = (char)ch;
			*o++ = ' ';
			*o++ = (char)(ch + 1);
		} else {
			o = put_hex(o, ch);
			*o++ = ' ';
			o = put_hex(o, ch + 1);
		}
		ws.ch = ch + 2;
	} else {
		if (ch >= 32 && ch <= 126)
			*o++ = (char)ch;
		else
			o = put_hex(o, ch);
		ws.ch = ch + 1;
	}
	return o;
}

// "\tDEFB\t" before the first value of the output, a line end before it
// at the start of every later line.
static inline char *open_line(char *o, bool first_line)
{
	// Always 7 bytes: for the first line the terminating NUL comes last,
	// and the literal that follows writes over it.
	memcpy(o, &"\n\tDEFB\t"[first_line], 7);
	return o + 7 - first_line;
}

// The most one value can add: a line opener and its literal, "\n\tDEFB\t0NNh",
// then a group's comment, "\t;" and two codes of up to 16 hex digits.
static const size_t value_max = 7 + lit_len + 2 + 16 + 1 + 16;
// A literal is copied from lit[] 8 bytes at a time, 2 more than it holds.
static const size_t copy_over = sizeof lit[0] - entry_len;
// A batch fills at most half of out, so out is written in blocks of at
// least half its size.
static const size_t batch = (out_size / 2 - copy_over) / value_max;

// A whole group of S values on a line of its own, unrolled.
template <size_t S>
static inline char *put_group(char *o, const unsigned char *v)
{
	o = open_line(o, false);
	memcpy(o, lit[v[0]] + lit_at, lit_len);
	for (size_t j = 1; j < S; j++)
		memcpy(o + lit_len + entry_len * (j - 1), lit[v[j]], 8);
	return put_comment(o + lit_len + entry_len * (S - 1));
}

// k values as DEFB lines, k at most a batch.
static inline void put_text(const unsigned char *b, size_t k)
{
	const size_t s = ws.step;
	size_t at = ws.at;
	reserve(k * value_max + copy_over);
	char *o = out + ws.used;
	size_t i = 0;
	if (!ws.started) {
		o = open_line(o, true);
		memcpy(o, lit[b[i++]] + lit_at, lit_len);
		o += lit_len;
		ws.started = true;
		if (++at == s) {
			o = put_comment(o);
			at = 0;
		}
	}
	while (i < k) {
		if (at == 0 && k - i >= s) {
			o = s == 8 ? put_group<8>(o, b + i) : put_group<6>(o, b + i);
			i += s;
			continue;
		}
		if (at == 0) {
			o = open_line(o, false);
			memcpy(o, lit[b[i]] + lit_at, lit_len);
			o += lit_len;
		} else {
			memcpy(o, lit[b[i]], 8);
			o += entry_len;
		}
		i++;
		if (++at == s) {
			o = put_comment(o);
			at = 0;
		}
	}
	ws.used = (size_t)(o - out);
	ws.at = at;
}

// v in decimal.
static char *put_decimal(char *o, uint64_t v)
{
	char d[20];
	int n = 0;
	do
		d[n++] = (char)('0' + v % 10);
	while (v /= 10);
	while (n > 0)
		*o++ = d[--n];
	return o;
}

// What a drawn group's name line calls a code after its number: the
// character where it prints, "space" for the blank, nothing otherwise.
static char *put_char_name(char *o, uint64_t ch)
{
	if (ch == 32) {
		memcpy(o, " space", 6);
		return o + 6;
	}
	if (ch >= 33 && ch <= 126) {
		*o++ = ' ';
		*o++ = (char)ch;
	}
	return o;
}

// A drawn group's name line: "; 33 !", "; 32 space", "; 1"; in mode 64
// both codes, then both names ("; 34 35 \" #").
static const size_t name_line_max = 3 + 20 + 1 + 20 + 12;
static char *put_name_line(char *o, bool first_line)
{
	const uint64_t ch = ws.ch;
	if (!first_line)
		*o++ = '\n';
	*o++ = ';';
	*o++ = ' ';
	o = put_decimal(o, ch);
	if (ws.mode == 64) {
		*o++ = ' ';
		o = put_decimal(o, ch + 1);
		o = put_char_name(put_char_name(o, ch), ch + 1);
	} else {
		o = put_char_name(o, ch);
	}
	ws.ch = ch + (uint64_t)group_codes(ws.mode);
	return o;
}

// A drawn row: its DEFB line, then the row in its comment; in mode 64 the
// two characters' pixels apart.
static const size_t drawn_row_max = 7 + lit_len + 3 + 9;
static char *put_drawn_row(char *o, unsigned char b)
{
	const uint8_t v = (uint8_t)(b ^ ws.flip);
	o = open_line(o, false);
	memcpy(o, lit[b] + lit_at, lit_len);
	o += lit_len;
	memcpy(o, "\t; ", 3);
	o += 3;
	for (int x = 0; x < 8; x++) {
		if (x == 4 && ws.mode == 64)
			*o++ = ' ';
		*o++ = v >> x & 1 ? '#' : '.';
	}
	return o;
}

// k values drawn, a group's name line before its first row.
static void put_drawn(const unsigned char *b, size_t k)
{
	for (size_t i = 0; i < k; i++) {
		reserve(name_line_max + drawn_row_max);
		char *o = out + ws.used;
		if (ws.at == 0)
			o = put_name_line(o, !ws.started);
		ws.started = true;
		o = put_drawn_row(o, b[i]);
		if (++ws.at == ws.step)
			ws.at = 0;
		ws.used = (size_t)(o - out);
	}
}

// k values as bytes.
static void put_binary(const unsigned char *b, size_t k)
{
	reserve(k);
	unsigned char *o = (unsigned char *)out + ws.used;
	for (size_t i = 0; i < k; i++)
		o[i] = raw[b[i]];
	ws.used += k;
}

// n values: flipped as their places in the row say and counted, then
// written, or (write false) only counted, as the characters --codes
// passes over are.
static inline void take_bytes(const unsigned char *v, size_t n, bool write)
{
	unsigned char flipped[batch];
	while (n > 0) {
		size_t k = n < batch ? n : batch;
		const unsigned char *b = v;
		if (ws.row_bytes) {
			// Each byte flips as its place in the row says.
			for (size_t i = 0; i < k; i++) {
				bool end = ++ws.row_at == ws.row_bytes;
				flipped[i] = v[i] ^ (end ? ws.row_end_flip : ws.row_flip);
				if (end) {
					ws.seen_last[flipped[i]]++;
					ws.row_at = 0;
				}
			}
			b = flipped;
		}
		count_ones(b, k);
		if (write && ws.binary)
			put_binary(b, k);
		else if (write && ws.draw)
			put_drawn(b, k);
		else if (write)
			put_text(b, k);
		v += k;
		n -= k;
	}
}

void put_bytes(const unsigned char *v, size_t n)
{
	take_bytes(v, n, true);
}

void pass_bytes(const unsigned char *v, size_t n)
{
	take_bytes(v, n, false);
}

void put_byte(int v)
{
	unsigned char b = (unsigned char)v;
	put_bytes(&b, 1);
}

void end_output(void)
{
	if (!ws.binary) {
		reserve(3);
		memcpy(out + ws.used, "\n;\n", 3);
		ws.used += 3;
	}
	flush_output();
}
