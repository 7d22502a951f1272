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
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstring>

#include "defb_writer.h"
#include "messages.h"

// The run settings live with the reader so that tests can link it without main.
int mode;
int width;
int height;
int first = -1;
bool invert;
bool quiet;
bool strict;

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

// Finds a word in text that comes a character at a time. No proper prefix
// of any of the words recurs inside it, so a mismatch only has to check
// for a fresh start.
struct word_match {
	const char *word;
	int at;
};

static inline bool match_word(word_match *m, unsigned char c)
{
	if (c == (unsigned char)m->word[m->at])
		m->at++;
	else
		m->at = c == (unsigned char)m->word[0];
	if (m->word[m->at] != '\0')
		return false;
	m->at = 0;
	return true;
}

// Where the reading stands: in the header until its three lines are read.
static int lines;                  // header lines read so far; 3 from then on
static bool in_line;               // part of the current header line has been read

// What is passed over, watched for what it costs: a literal in it ("0x"
// or "0X" and a hex digit, not inside a word such as font_10x16 nor in a
// C comment) is a byte of the font lost, and the line that opens the
// array (the first that holds "_bits[") tells an X10 bitmap of 16-bit
// words by "short".
enum { LOST_HEADER, LOST_LINE, LOST_SKIPPED };
enum { L_NONE, L_ZERO, L_X, L_DIGITS };
enum { C_NONE, C_BLOCK, C_STAR, C_LINE };
static int lost;                   // how much of a literal the text has shown
static int lost_why;               // where the literal stands
static char lost_name[24];         // its text, cut short if long
static size_t lost_len;
static unsigned char lost_prev;    // the character before, 0 at a piece's start
static int comment;                // where the text stands in a comment; a
                                   // comment ends with its line at the latest

static word_match bits_word, short_word;
static bool line_bits, line_short; // the current line holds "_bits[", "short"
static bool array_seen;            // the array's line has gone by
static bool x10;                   // and it said "short"

static uint64_t newlines;          // line ends passed among the data lines

static void warn_header(void);

// The line the scan stands in, as an editor counts from 1.
static uint64_t current_line(void)
{
	return lines < 3 ? (uint64_t)lines + 1 : 4 + newlines;
}

static void add_to_name(char *name, size_t *len, size_t size, unsigned char c)
{
	if (*len < size - 4)
		name[(*len)++] = (char)c;
	else if (*len == size - 4)
		memcpy(name + (*len)++, "...", 4);
	name[*len < size - 4 ? *len : size - 1] = '\0';
}

static void tell_lost(void)
{
	static const char *const why[] = {
		"the first three lines are the header, and no literal in them is read",
		("it and the rest of its line are passed over, from the first piece that is not a literal; "
		 "write each byte as 0x and two hex digits, with a comma after it"),
		"it follows another literal with no comma between them; put a comma after each literal",
	};
	warn(W_LOST_LITERAL, current_line(), "%s is not converted: %s", lost_name, why[lost_why]);
}

// The end of a piece of passed-over text.
static void end_lost(void)
{
	if (lost == L_DIGITS)
		tell_lost();
	lost = L_NONE;
	lost_prev = 0;
}

static inline bool is_word(unsigned char c)
{
	return c == '_' || is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

static void feed_lost(unsigned char c, int why)
{
	unsigned char prev = lost_prev;
	lost_prev = c;
	switch (comment) {
	case C_BLOCK:
		comment = c == '*' ? C_STAR : C_BLOCK;
		return;
	case C_STAR:
		comment = c == '/' ? C_NONE : c == '*' ? C_STAR : C_BLOCK;
		lost_prev = 0;
		return;
	case C_LINE:
		return;
	}
	if (prev == '/' && (c == '*' || c == '/')) {
		end_lost();
		comment = c == '*' ? C_BLOCK : C_LINE;
		return;
	}
	switch (lost) {
	case L_DIGITS:
		if (hex_digit((char)c) >= 0) {
			add_to_name(lost_name, &lost_len, sizeof lost_name, c);
			return;
		}
		tell_lost();
		break;
	case L_X:
		if (hex_digit((char)c) >= 0) {
			lost = L_DIGITS;
			lost_why = why;
			add_to_name(lost_name, &lost_len, sizeof lost_name, c);
			return;
		}
		break;
	case L_ZERO:
		if (c == 'x' || c == 'X') {
			lost = L_X;
			lost_name[0] = '0';
			lost_name[1] = (char)c;
			lost_len = 2;
			return;
		}
		break;
	}
	lost = c == '0' && !is_word(prev) ? L_ZERO : L_NONE;
}

// The end of a line: a comment ends with it.
static void end_lost_line(void)
{
	end_lost();
	comment = C_NONE;
}

static void look_for_array(unsigned char c)
{
	line_bits |= match_word(&bits_word, c);
	line_short |= match_word(&short_word, c);
}

static void end_array_line(void)
{
	if (line_bits && !array_seen) {
		array_seen = true;
		x10 = line_short;
	}
	line_bits = line_short = false;
	bits_word = { "_bits[", 0 };
	short_word = { "short", 0 };
}

// Text that is passed over, up to its line's end or its separator. The
// array's line is looked for where the rest of a line is passed over,
// since only there is the line's end sure to be seen.
static void pass_over(const char *p, size_t n, int why)
{
	for (size_t i = 0; i < n; i++) {
		feed_lost((unsigned char)p[i], why);
		if (!array_seen && why != LOST_SKIPPED)
			look_for_array((unsigned char)p[i]);
	}
}

// The number after a header key. It is read from seven characters after
// the start of the key's first occurrence in the line: for "_width" that
// passes the key and one character more, for "_height" the key alone. A
// number that would start past the end of the line is 0.
enum { K_NONE, K_MATCH, K_SKIP, K_NUMBER };
static word_match key;             // "_width", "_height", or none on line 3
static int *target;
static int kstate, kskip;
static atoi_state knum;

// The current header line, kept for a file that ends before line 3.
static char held[4096];            // its first bytes
static size_t held_len;
static FILE *spill;                // the rest, once it outgrows held
static int keep_err;               // errno of a failure to keep it, 0 if none

static void start_key(void)
{
	key = { lines == 0 ? "_width" : "_height", 0 };
	target = lines == 0 ? &width : &height;
	kstate = lines < 2 ? K_MATCH : K_NONE;
}

static void scan_key(const char *p, size_t n)
{
	for (size_t i = 0; i < n && kstate != K_NONE; i++) {
		unsigned char c = (unsigned char)p[i];
		switch (kstate) {
		case K_MATCH:
			if (match_word(&key, c)) {
				start_number(&knum);
				kskip = 7 - (int)strlen(key.word);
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
	if (kstate != K_NONE)
		warn_header();
}

// At the end of line 1 or 2: what the width or height means for the font.
static void warn_header(void)
{
	const int step = mode == 64 ? 6 : 8;
	static const char where[] = "is this an XBM file? The width must be defined on line 1 and the "
				    "height on line 2, with nothing before them";
	if (kstate == K_MATCH && lines == 0)
		warn(W_NO_WIDTH, 1, "line 1 has no _width, so the width is not known; %s", where);
	else if (kstate == K_MATCH)
		warn(W_NO_HEIGHT, 2, "line 2 has no _height, so the height is not known; %s", where);
	else if (lines == 0 && width > 8)
		warn(W_WIDE, 1, "the image is %d pixels wide, but a font is drawn 8 pixels wide, one byte a row: "
		     "the %d bytes of each row land in different characters; draw the characters one below "
		     "the other in a column 8 pixels wide", width, (int)(((int64_t)width + 7) / 8));
	else if (lines == 1 && height > 0 && height % step != 0)
		warn(W_RAGGED, 2, "the image is %d rows high, not a multiple of %d: the last %s gets only %d "
		     "row%s; make the image %lld rows high", height, step, mode == 64 ? "pair of characters" : "character",
		     height % step, height % step == 1 ? "" : "s", (long long)height / step * step + step);
}

// Keeps the part p of the current header line, for repeat_header.
static void hold(const char *p, size_t n)
{
	size_t k = n < sizeof held - held_len ? n : sizeof held - held_len;
	memcpy(held + held_len, p, k);
	held_len += k;
	if (k == n || keep_err)
		return;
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
	pass_over(p, nl ? k - 1 : k, LOST_HEADER);
	if (lines < 2)
		hold(p, k);
	if (nl) {
		end_key();
		end_lost_line();
		end_array_line();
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
	// Kept past held: in spill, or keep_err has answered already.
	if (spill) {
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

// The text of the literal being read, for a warning about it.
static char lit_name[24];
static size_t lit_len, lit_used;   // its length; how much of it the value took
static bool lit_fresh;             // nothing has followed the value yet
static bool lit_long;              // more hex digits followed it

// Values found in the current block, handed to the writer in batches.
static unsigned char byte[4096];
static size_t nbyte;
static uint64_t converted;         // values handed on so far

static void pass_bytes(void)
{
	put_bytes(byte, nbyte);
	converted += nbyte;
	nbyte = 0;
}

static inline void take(int v)
{
	byte[nbyte++] = (unsigned char)v;
	if (nbyte == sizeof byte)
		pass_bytes();
}

static void end_long(void)
{
	if (!lit_long)
		return;
	lit_long = false;
	if (x10)
		warn(W_LONG_LITERAL, current_line(), "%s has more than two hex digits: this is an X10 bitmap of "
		     "16-bit words, which fontdefb does not read (it takes %.*s from this one); save the image "
		     "again with the X10 format option off", lit_name, (int)lit_used, lit_name);
	else
		warn(W_LONG_LITERAL, current_line(), "%s has more than two hex digits: fontdefb takes %.*s "
		     "from it and passes over the rest; write each byte as 0x and two hex digits",
		     lit_name, (int)lit_used, lit_name);
}

// The value, if any, that a segment cut by the end of its line holds.
static void end_segment(void)
{
	end_long();
	end_lost();
	if (seg == S_DIGIT || seg == S_VALUE)
		take(val);
	seg = S_SPACE;
}

static void end_data_line(void)
{
	end_segment();
	end_lost_line();
	if (!array_seen)
		end_array_line();
	newlines++;
}

// The segment does not read as a value: the rest of its line, from the
// text the segment has shown, is passed over.
static void go_dead(const char *shown, size_t n, unsigned char c)
{
	pass_over(shown, n, LOST_LINE);
	pass_over((const char *)&c, 1, LOST_LINE);
	seg = S_DEAD;
}

static void start_literal(unsigned char c)
{
	memcpy(lit_name, "0x", 2);
	lit_len = 2;
	add_to_name(lit_name, &lit_len, sizeof lit_name, c);
}

// Nearly every literal is "0xHH, " or "0xHH," (or "0xH,") in one piece,
// after blanks: those are taken a word at a time, and the first thing that
// is not hands the scan back to the character-by-character state machine.
// The words are read as little-endian; elsewhere, or when the build asks
// for the portable scanner, the machine does it all.
#if FONTDEFB_WORDWISE

// How many of the first bytes of the little-endian word x are blanks or
// line ends, 0 to 8, adding the line ends among them to *lines; without a
// branch, since where a line ends and how it is indented is what a
// predictor guesses worst.
static inline size_t blank_run(uint64_t x, uint64_t *lines)
{
	const uint64_t low7 = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
	uint64_t s = x ^ 0x2020202020202020ull;     // zero bytes: ' '
	uint64_t n = x ^ 0x0a0a0a0a0a0a0a0aull;     // zero bytes: '\n'
	uint64_t not_nl = ((n & low7) + low7) | n;  // high bit set: not '\n'
	uint64_t other = ((((s & low7) + low7) | s) & not_nl) & high;
	// The line ends before the first other byte, one bit each at the
	// bottom of its byte, summed by the multiply into the top byte.
	uint64_t nl = (~not_nl & high & ((other & (0 - other)) - 1)) >> 7;
	*lines += (nl * 0x0101010101010101ull) >> 56;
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
	// Counted here, not in newlines, which the stores to byte[] could
	// otherwise reach and so force to memory at every step.
	uint64_t lines = 0;
	while ((size_t)(e - p) > lookahead) {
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
				p += blank_run(w, &lines);
			} else if ((w & mask4) == want4 && (v = hex_digit(p[2])) >= 0) {
				// Written by hand, a literal may have one digit.
				p += 4;
			} else {
				// Between literals a line end ends nothing: no value
				// is pending.
				size_t k = blank_run(w, &lines);
				if (k == 0)
					break;
				p += k;
				continue;
			}
			*b++ = (unsigned char)v;
		}
		nbyte = (size_t)(b - byte);
		// A full batch goes on before anything else can add to it.
		if (nbyte == sizeof byte)
			pass_bytes();
		if (p < lim)
			break;
	}
	// The line ends passed here end a comment in passed-over text as the
	// character path's do.
	if (lines) {
		newlines += lines;
		end_lost_line();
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
			else if (c == '\n')
				end_data_line();
			else if (!is_space(c))
				go_dead("", 0, c);
			break;
		case S_ZERO:
			c = (unsigned char)*p++;
			if (c == 'x')
				seg = S_X;
			else if (c == '\n')
				end_data_line();
			else
				go_dead("0", 1, c);
			break;
		case S_X:
			c = (unsigned char)*p++;
			if (c == '\n') {
				end_data_line();
			} else if (is_space(c)) {
			} else if (c == '+' || c == '-') {
				neg = c == '-';
				start_literal(c);
				seg = S_SIGN;
			} else if ((h = hex_digit((char)c)) >= 0) {
				val = h;
				start_literal(c);
				seg = S_DIGIT;
			} else {
				go_dead("0x", 2, c);
			}
			break;
		case S_SIGN:
			// The sign takes one of the two characters of the field.
			c = (unsigned char)*p++;
			if ((h = hex_digit((char)c)) >= 0) {
				val = neg ? -h : h;
				add_to_name(lit_name, &lit_len, sizeof lit_name, c);
				lit_used = lit_len;
				lit_fresh = true;
				seg = S_VALUE;
			} else if (c == '\n') {
				end_data_line();
			} else {
				go_dead(lit_name, lit_len, c);
			}
			break;
		case S_DIGIT:
			if ((h = hex_digit(*p)) >= 0) {
				val = val << 4 | h;
				add_to_name(lit_name, &lit_len, sizeof lit_name, (unsigned char)*p++);
			}
			lit_used = lit_len;
			lit_fresh = true;
			seg = S_VALUE;
			break;
		case S_VALUE:
			// Whatever follows the number up to its separator is
			// passed over: more digits make a literal too long.
			c = (unsigned char)*p++;
			if (c == ',' || c == '}') {
				end_long();
				end_lost();
				take(val);
				seg = S_SPACE;
			} else if (c == '\n') {
				end_data_line();
			} else if (hex_digit((char)c) >= 0 && (lit_fresh || lit_long)) {
				lit_long = true;
				add_to_name(lit_name, &lit_len, sizeof lit_name, c);
			} else {
				end_long();
				pass_over((const char *)&c, 1, LOST_SKIPPED);
			}
			lit_fresh = false;
			break;
		case S_DEAD:
			c = (unsigned char)*p++;
			if (c == '\n')
				end_data_line();
			else
				pass_over((const char *)&c, 1, LOST_LINE);
			break;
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
	start_warnings(msg, in->name);
	width = 0;
	height = 0;
	lines = 0;
	in_line = false;
	forget_held();
	lost = L_NONE;
	end_lost_line();
	line_bits = line_short = false;
	end_array_line();
	array_seen = x10 = false;
	newlines = 0;
	seg = S_SPACE;
	lit_long = lit_fresh = false;
	nbyte = 0;
	converted = 0;
}

// End of input: a header line without its newline is still a line, the
// reads for missing header lines fail, and a last data line without its
// newline ends here.
static int finish_reading(void)
{
	if (lines < 3 && in_line) {
		end_key();
		end_lost_line();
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
	end_segment();
	pass_bytes();
	if (width > 0 && height > 0) {
		uint64_t want = ((uint64_t)width + 7) / 8 * (uint64_t)height;
		if (converted != want)
			warn(W_COUNT, 0, "the header gives an image of %d x %d pixels, which is %" PRIu64 " bytes, "
			     "but the data holds %" PRIu64 "; check the _width and _height lines against the drawing",
			     width, height, want, converted);
	}
	end_warnings();
	return 0;
}

// Where the font's text starts, it is read whole before anything is done
// with it. No XBM writer puts a NUL byte in its text, and every image
// format and console font has one in its first bytes.
static const size_t sniff = 4096;

// Reads into buf until it holds at least `want` bytes or the input ends;
// returns how many it holds, or -1 with errno set.
static ssize_t fill(const font_input *in, size_t want, bool *ended)
{
	size_t have = 0;
	while (have < want) {
		ssize_t r = in->read(in->ctx, buf + have, sizeof buf - have);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			return -1;
		if (r == 0) {
			*ended = true;
			break;
		}
		have += (size_t)r;
	}
	return (ssize_t)have;
}

int read_font(const font_input *in, const font_messages *msg)
{
	start_reading(in, msg);
	bool ended = false;
	ssize_t r = fill(in, sniff, &ended);
	if (r >= 0 && memchr(buf, '\0', (size_t)r < sniff ? (size_t)r : sniff)) {
		report(msg, in->name, "not an XBM text file", 0);
		return 1;
	}
	while (r > 0) {
		scan_block(buf, (size_t)r);
		if (output_error()) {
			forget_held();
			return 0;
		}
		r = ended ? 0 : fill(in, 1, &ended);
	}
	if (r < 0) {
		report(msg, in->name, nullptr, errno);
		forget_held();
		return 1;
	}
	return finish_reading();
}
