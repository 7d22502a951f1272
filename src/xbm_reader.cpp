// XBM font reader.
//
// An XBM file is C source:
//   #define font_width 8
//   #define font_height 16
//   static unsigned char font_bits[] = {
//      0x00, 0x18, 0x24, ...
//      0x3c };
// The first three lines are the header, whatever they hold: they are echoed
// as comments, and the width and height are taken from the first two. Every
// later line is a data line of byte literals.
//
// Input is streamed through one fixed block; every state below survives a
// block boundary, so lines of any length cost no memory. A file of fewer
// than three lines echoes its last line again for each missing one, so each
// of the first two lines is kept until the next begins: 4 KiB of it in
// memory, the rest in a scratch file.

#include "xbm_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "defb_writer.h"
#include "messages.h"

// The run settings live with the reader so that tests can link it without main.
int mode;
int width;
int height;

static char buf[1 << 17];          // input block

static const font_input *input;
static const font_messages *messages;

static inline bool is_space(unsigned char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// The atoi reading of a number, a character at a time, so that a number
// cut by a block boundary reads as one: white space, a sign, digits. The
// magnitude stops growing past INT_MAX + 1, so it never overflows, and the
// value saturates.
struct atoi_state {
	enum { SPACE, DIGITS, DONE } at;
	bool neg;
	long long n;
};

static void start_number(atoi_state *a)
{
	*a = { atoi_state::SPACE, false, 0 };
}

// Takes c; false once the number has ended before it.
static bool feed_number(atoi_state *a, unsigned char c)
{
	if (a->at == atoi_state::SPACE) {
		if (is_space(c))
			return true;
		a->at = atoi_state::DIGITS;
		if (c == '-' || c == '+') {
			a->neg = c == '-';
			return true;
		}
	}
	if (a->at == atoi_state::DIGITS && is_digit(c)) {
		if (a->n <= (long long)INT_MAX + 1)
			a->n = a->n * 10 + (c - '0');
		return true;
	}
	a->at = atoi_state::DONE;
	return false;
}

static int number_value(const atoi_state *a)
{
	if (a->neg)
		return a->n > (long long)INT_MAX + 1 ? INT_MIN : (int)-a->n;
	return a->n > INT_MAX ? INT_MAX : (int)a->n;
}

int read_int(const char *s)
{
	atoi_state a;
	start_number(&a);
	while (*s && feed_number(&a, (unsigned char)*s))
		s++;
	return number_value(&a);
}

// Header state.
static int lines;                  // header lines read so far; 3 from then on
static bool in_line;               // part of the current header line has been read

// The number after a header key. It is read from seven characters after
// the start of the key's first occurrence in the line: for "_width" that
// passes the key and one character more, for "_height" the key alone. A
// number that would start past the end of the line is 0.
enum { K_NONE, K_MATCH, K_SKIP, K_NUMBER };
static const char *key;            // "_width", "_height", or null on line 3
static int *target;
static int kstate, kmatch, kskip;
static atoi_state knum;

// The current header line, kept for a file that ends before line 3.
static char held[4096];            // its first bytes
static size_t held_len;
static FILE *spill;                // the rest, once it outgrows held
static bool spilled;               // some of the line is in spill
static int keep_err;               // errno of a failure to keep it, 0 if none

static void start_key(void)
{
	key = lines == 0 ? "_width" : lines == 1 ? "_height" : nullptr;
	target = lines == 0 ? &width : &height;
	kstate = key ? K_MATCH : K_NONE;
	kmatch = 0;
}

static void scan_key(const char *p, size_t n)
{
	for (size_t i = 0; i < n && kstate != K_NONE; i++) {
		unsigned char c = (unsigned char)p[i];
		switch (kstate) {
		case K_MATCH:
			// No proper prefix of either key recurs inside it, so a
			// mismatch only has to check for a fresh start.
			if (c == (unsigned char)key[kmatch])
				kmatch++;
			else
				kmatch = c == (unsigned char)key[0];
			if (key[kmatch] == '\0') {
				start_number(&knum);
				kskip = 7 - kmatch;
				kstate = kskip > 0 ? K_SKIP : K_NUMBER;
			}
			break;
		case K_SKIP:
			if (--kskip == 0)
				kstate = K_NUMBER;
			break;
		case K_NUMBER:
			if (!feed_number(&knum, c))
				return;
			break;
		}
	}
}

static void end_key(void)
{
	if (kstate == K_SKIP || kstate == K_NUMBER)
		*target = number_value(&knum);
}

// Keeps the part p of the current header line, for repeat_header.
static void hold(const char *p, size_t n)
{
	size_t k = n < sizeof held - held_len ? n : sizeof held - held_len;
	memcpy(held + held_len, p, k);
	held_len += k;
	if (k == n || keep_err)
		return;
	spilled = true;
	if (!spill) {
		errno = 0;
		spill = input->keep ? input->keep(input->ctx) : tmpfile();
		if (!spill) {
			keep_err = errno ? errno : EIO;
			return;
		}
	}
	errno = 0;
	if (fwrite(p + k, 1, n - k, spill) != n - k)
		keep_err = errno ? errno : EIO;
}

static void forget_held(void)
{
	held_len = 0;
	spilled = false;
	keep_err = 0;
	if (spill)
		fclose(spill);
	spill = nullptr;
}

// One header line, or the part of it in this block; returns the bytes used.
static size_t read_header(const char *p, size_t n)
{
	if (!in_line) {
		in_line = true;
		forget_held();
		open_comment();
		start_key();
	}
	const char *nl = (const char *)memchr(p, '\n', n);
	size_t k = nl ? (size_t)(nl - p) + 1 : n;
	echo_header(p, k);
	scan_key(p, k);
	if (lines < 2)
		hold(p, k);
	if (nl) {
		end_key();
		in_line = false;
		lines++;
	}
	return k;
}

// A header read that finds the end of the file: the last line read is
// echoed and searched again, as if it had been read once more. Returns 0
// or the errno of a failure to read back what was kept.
static int repeat_header(void)
{
	if (keep_err)
		return keep_err;
	open_comment();
	start_key();
	echo_header(held, held_len);
	scan_key(held, held_len);
	if (spilled) {
		errno = 0;
		if (fflush(spill) != 0 || fseek(spill, 0, SEEK_SET) != 0)
			return errno ? errno : EIO;
		size_t r;
		while ((r = fread(buf, 1, sizeof buf, spill)) > 0) {
			echo_header(buf, r);
			scan_key(buf, r);
		}
		if (ferror(spill))
			return errno ? errno : EIO;
	}
	end_key();
	lines++;
	return 0;
}

// Data state: where the scan stands within the current segment, the text
// between two separators (',' or '}') or between one and the line's end.
// A segment reads as a value the way sscanf(" 0x%02x,") reads it; the
// first segment that does not ends the harvest of its line.
enum { S_SPACE, S_ZERO, S_X, S_SIGN, S_DIGIT, S_VALUE, S_DEAD };
static int seg;
static int val;
static bool neg;

// Values found in the current block, handed to the writer in batches.
static unsigned char byte[4096];
static size_t nbyte;

static void pass_bytes(void)
{
	put_bytes(byte, nbyte);
	nbyte = 0;
}

static inline void take(int v)
{
	byte[nbyte++] = (unsigned char)v;
	if (nbyte == sizeof byte)
		pass_bytes();
}

static void end_data_line(void)
{
	if (seg == S_DIGIT || seg == S_VALUE)
		take(val);
	seg = S_SPACE;
}

// The value of each character as a hex digit, -1 if it is none.
struct hex_table {
	signed char v[256];
};

static constexpr hex_table make_hexval(void)
{
	hex_table t = {};
	for (int c = 0; c < 256; c++)
		t.v[c] = -1;
	for (int c = 0; c < 10; c++)
		t.v['0' + c] = (signed char)c;
	for (int c = 0; c < 6; c++)
		t.v['a' + c] = t.v['A' + c] = (signed char)(10 + c);
	return t;
}

static constexpr hex_table hexval = make_hexval();

static inline int hex_digit(char c)
{
	return hexval.v[(unsigned char)c];
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !FONTDEFB_PORTABLE
#define FONTDEFB_WORDWISE 1

// The value of two hex digits as they lie in a little-endian 16-bit word,
// -1 if they are not both digits: one load for the literal's two digits.
struct pair_table {
	int16_t v[1 << 16];
};

static constexpr pair_table make_pairval(void)
{
	pair_table t = {};
	for (int i = 0; i < 1 << 16; i++) {
		int hi = hexval.v[i & 0xff], lo = hexval.v[i >> 8];
		t.v[i] = (int16_t)((hi | lo) < 0 ? -1 : hi << 4 | lo);
	}
	return t;
}

static constexpr pair_table pairval = make_pairval();
#endif

// Nearly every literal is "0xHH, " or "0xHH," (or "0xH,") in one piece,
// after blanks: those are taken a word at a time, and the first thing that
// is not hands the scan back to the character-by-character state machine.
// The words are read as little-endian; elsewhere, or when the build asks
// for the portable scanner, the machine does it all.
#if FONTDEFB_WORDWISE

// How many of the first bytes of the little-endian word x are blanks or
// line ends, 0 to 8; without a branch, since where a line ends and how it
// is indented is what a predictor guesses worst.
static inline size_t blank_run(uint64_t x)
{
	const uint64_t low7 = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
	uint64_t s = x ^ 0x2020202020202020ull;     // zero bytes: ' '
	uint64_t n = x ^ 0x0a0a0a0a0a0a0a0aull;     // zero bytes: '\n'
	uint64_t other = ((((s & low7) + low7) | s) & (((n & low7) + low7) | n)) & high;
	return other ? (size_t)__builtin_ctzll(other) / 8 : 8;
}

// A step looks at most this far ahead of p: "0xHH," and then the word
// after it, for the blanks that follow the last literal of a line.
static const size_t lookahead = 5 + 8;
// The shortest literal the loop takes, "0xH,".
static const size_t shortest = 4;

static const char *scan_plain(const char *p, const char *e)
{
	// "0x" and ", " or "," where they stand in a little-endian word; the
	// masks drop the digits between.
	const uint64_t mask6 = 0xffff0000ffffull, want6 = 0x202c00007830ull;
	const uint64_t mask5 = 0x00ff0000ffffull, want5 = 0x002c00007830ull;
	const uint64_t mask4 = 0xff00ffffull, want4 = 0x2c007830ull;
	while ((size_t)(e - p) > lookahead) {
		if (nbyte == sizeof byte)
			pass_bytes();
		// Stopping short of `shortest` bytes for each free slot keeps
		// byte[] from filling inside the loop.
		size_t room = sizeof byte - nbyte;
		const char *lim = e - lookahead;
		if ((size_t)(lim - p) > shortest * room)
			lim = p + shortest * room;
		unsigned char *b = byte + nbyte;
		while (p < lim) {
			uint64_t w;
			uint16_t digits;
			memcpy(&w, p, 8);
			memcpy(&digits, p + 2, 2);
			int v;
			if ((w & mask6) == want6) {
				if ((v = pairval.v[digits]) < 0)
					break;
				p += 6;
			} else if ((w & mask5) == want5) {
				// The last literal of a line: the line end and the
				// next line's indent follow.
				if ((v = pairval.v[digits]) < 0)
					break;
				p += 5;
				memcpy(&w, p, 8);
				p += blank_run(w);
			} else if ((w & mask4) == want4 && (v = hex_digit(p[2])) >= 0) {
				// Written by hand, a literal may have one digit.
				p += 4;
			} else {
				// Between literals a line end ends nothing: no value
				// is pending.
				size_t k = blank_run(w);
				if (k == 0)
					break;
				p += k;
				continue;
			}
			*b++ = (unsigned char)v;
		}
		nbyte = (size_t)(b - byte);
		if (p < lim)
			break;
	}
	return p;
}

#else

static const char *scan_plain(const char *p, const char *)
{
	return p;
}

#endif

// Data lines: every value read goes to the writer. A value closed by the
// end of its line counts as if a comma followed it.
static void scan_values(const char *p, size_t n)
{
	const char *e = p + n;
	while (p < e) {
		unsigned char c;
		int h;
		switch (seg) {
		case S_SPACE:
			p = scan_plain(p, e);
			if (p == e)
				break;
			c = (unsigned char)*p++;
			if (c == '0')
				seg = S_ZERO;
			else if (!is_space(c))
				seg = S_DEAD;
			break;
		case S_ZERO:
			c = (unsigned char)*p++;
			if (c == 'x')
				seg = S_X;
			else if (c == '\n')
				end_data_line();
			else
				seg = S_DEAD;
			break;
		case S_X:
			c = (unsigned char)*p++;
			if (c == '\n') {
				end_data_line();
			} else if (is_space(c)) {
			} else if (c == '+' || c == '-') {
				neg = c == '-';
				seg = S_SIGN;
			} else if ((h = hex_digit((char)c)) >= 0) {
				val = h;
				seg = S_DIGIT;
			} else {
				seg = S_DEAD;
			}
			break;
		case S_SIGN:
			// The sign takes one of the two characters of the field.
			c = (unsigned char)*p++;
			if ((h = hex_digit((char)c)) >= 0) {
				val = neg ? -h : h;
				seg = S_VALUE;
			} else if (c == '\n') {
				end_data_line();
			} else {
				seg = S_DEAD;
			}
			break;
		case S_DIGIT:
			if ((h = hex_digit(*p)) >= 0) {
				val = val << 4 | h;
				p++;
			}
			seg = S_VALUE;
			break;
		case S_VALUE:
			// Whatever follows the number up to its separator is passed over.
			c = (unsigned char)*p++;
			if (c == ',' || c == '}') {
				take(val);
				seg = S_SPACE;
			} else if (c == '\n') {
				end_data_line();
			}
			break;
		case S_DEAD: {
			const char *nl = (const char *)memchr(p, '\n', (size_t)(e - p));
			if (!nl)
				return;
			p = nl + 1;
			seg = S_SPACE;
			break;
		}
		}
	}
}

static void scan_commas(const char *p, size_t n)
{
	scan_values(p, n);
	pass_bytes();
}

static void scan_block(const char *p, size_t n)
{
	while (n > 0 && lines < 3) {
		size_t k = read_header(p, n);
		p += k;
		n -= k;
	}
	if (n > 0)
		scan_commas(p, n);
}

static void start_reading(const font_input *in, const font_messages *msg)
{
	input = in;
	messages = msg;
	width = 0;
	height = 0;
	lines = 0;
	in_line = false;
	forget_held();
	seg = S_SPACE;
	nbyte = 0;
}

// End of input: a header line without its newline is still a line, the
// reads for missing header lines fail, and a last data line without its
// newline ends here.
static int finish_reading(void)
{
	if (lines < 3 && in_line) {
		end_key();
		in_line = false;
		lines++;
	}
	while (lines < 3) {
		if (int err = repeat_header()) {
			char what[64];
			snprintf(what, sizeof what, "cannot keep header line %d to repeat it", lines);
			report(messages, input->name, what, err);
			forget_held();
			return 1;
		}
	}
	forget_held();
	end_data_line();
	pass_bytes();
	return 0;
}

int read_font(const font_input *in, const font_messages *msg)
{
	start_reading(in, msg);
	for (;;) {
		ssize_t r = in->read(in->ctx, buf, sizeof buf);
		if (r < 0) {
			if (errno == EINTR)
				continue;
			report(msg, in->name, nullptr, errno);
			forget_held();
			return 1;
		}
		if (r == 0)
			break;
		scan_block(buf, (size_t)r);
		if (output_error()) {
			forget_held();
			return 0;
		}
	}
	return finish_reading();
}
