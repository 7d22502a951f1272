// The literal scanner: every data line's values go to the layout.
//
// A segment is the text between two separators (is_separator), or between
// one and the line's end, which closes the last segment of its line; it
// reads by the value rule (xbm_parts.h). The first segment of a line that
// does not read ends the harvest of that line.
// What is passed over is told to passed_over.cpp at the note_ points.

#include <cstdint>

#include "source.h"
#include "xbm_parts.h"

namespace {

enum class seg_at { space, zero, x, sign, digit, value, dead };

}  // namespace

// Values found in the current block are handed to the layout in batches.
static const size_t batch_size = 4096;

struct scanner_state {
	bool going = true;             // the layout takes more
	seg_at seg = seg_at::space;
	int val = 0;
	unsigned char sign = 0;        // the literal's sign, 0 if none
	unsigned char byte[batch_size];  // the batch
	size_t nbyte = 0;              // values in it
};

// Nearly every literal is "0xHH, " or "0xHH," (or "0xH,") in one piece,
// after blanks: those are taken a word at a time, and the first thing that is not hands the scan back to the
// character-by-character state machine. A word is put together from its
// bytes, the first the lowest, whatever the machine's byte order: where it
// is little-endian the compiler makes that one load.

bool start_scanner(run *r)
{
	return make_state(&r->scanner);
}

void end_scanner(run *r)
{
	free_state(&r->scanner);
}

static void hand_on(run *r)
{
	scanner_state &ss = *r->scanner;
	if (ss.going && ss.nbyte)
		ss.going = take_rows(r, ss.byte, ss.nbyte);
	ss.nbyte = 0;
}

static inline void take(run *r, int v)
{
	scanner_state &ss = *r->scanner;
	ss.byte[ss.nbyte++] = (unsigned char)v;
	if (ss.nbyte == batch_size)
		hand_on(r);
}

// The value, if any, that a segment cut by the end of its line holds.
static void end_data_line(run *r)
{
	scanner_state &ss = *r->scanner;
	if (ss.seg == seg_at::digit || ss.seg == seg_at::value)
		take(r, ss.val);
	ss.seg = seg_at::space;
	end_text_line(r);
}

// The segment does not read as a value: the rest of its line, from the
// text the segment has shown, is passed over.
static void go_dead(run *r, const char *shown, size_t n, unsigned char c)
{
	scanner_state &ss = *r->scanner;
	pass_over(r, shown, n, lost_at::line);
	pass_over(r, (const char *)&c, 1, lost_at::line);
	ss.seg = seg_at::dead;
}

// The 8 bytes from p as a number, p[0] in its lowest byte.
static inline uint64_t load_word(const char *p)
{
	const unsigned char *b = (const unsigned char *)p;
	return (uint64_t)b[0] | (uint64_t)b[1] << 8 | (uint64_t)b[2] << 16 | (uint64_t)b[3] << 24 |
	       (uint64_t)b[4] << 32 | (uint64_t)b[5] << 40 | (uint64_t)b[6] << 48 | (uint64_t)b[7] << 56;
}

// The 2 bytes from p, p[0] the lower.
static inline unsigned load_pair(const char *p)
{
	return (unsigned)(unsigned char)p[0] | (unsigned)(unsigned char)p[1] << 8;
}

// Byte c at place i of a word from load_word.
static constexpr uint64_t byte_at(unsigned char c, int i)
{
	return (uint64_t)c << (8 * i);
}

namespace {

// The value of two hex digits as they lie in a 16-bit word from load_pair,
// -1 if they are not both digits: one load for the literal's two digits.
struct pair_table {
	int16_t v[1 << 16];
};

}  // namespace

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

// How many of the first bytes of the word x (from load_word) are spaces or
// line ends, 0 to 8: the blanks of the common layout, the rest of is_space
// left to the character path, adding the line ends among them to *lines; without a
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

static const char *scan_plain(run *r, const char *p, const char *e)
{
	scanner_state &ss = *r->scanner;
	// The literal's start and ", " or "," (the common separator) where they
	// stand in a word from load_word; the masks drop the digits between.
	const uint64_t start = byte_at(literal_zero, 0) | byte_at(literal_x, 1);
	const uint64_t mask6 = 0xffff0000ffffull, want6 = start | byte_at(',', 4) | byte_at(' ', 5);
	const uint64_t mask5 = 0x00ff0000ffffull, want5 = start | byte_at(',', 4);
	const uint64_t mask4 = 0xff00ffffull, want4 = start | byte_at(',', 3);
	// Counted here, not in the state, which the stores to the batch could
	// otherwise reach and so force to memory at every step.
	uint64_t lines = 0;
	while ((size_t)(e - p) > lookahead) {
		// Stopping short of `shortest` bytes for each free slot keeps
		// the batch from filling inside the loop.
		size_t room = batch_size - ss.nbyte;
		const char *lim = e - lookahead;
		if ((size_t)(lim - p) > shortest * room)
			lim = p + shortest * room;
		unsigned char *b = ss.byte + ss.nbyte;
		while (p < lim) {
			uint64_t w = load_word(p);
			const unsigned digits = load_pair(p + 2);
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
				p += blank_run(load_word(p), &lines);
			} else if ((w & mask4) == want4 && (v = hex_digit((unsigned char)p[2])) >= 0) {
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
		ss.nbyte = (size_t)(b - ss.byte);
		// A full batch goes on before anything else can add to it.
		if (ss.nbyte == batch_size)
			hand_on(r);
		if (p < lim)
			break;
	}
	// The line ends passed here end a comment in passed-over text as the
	// character path's do.
	if (lines)
		end_text_lines(r, lines);
	return p;
}


// The data text, a character at a time by the value rule above, and a word
// at a time where scan_plain can.
static void scan_text(run *r, const char *p, const char *e)
{
	scanner_state &ss = *r->scanner;
	while (p < e) {
		unsigned char c;
		int h;
		switch (ss.seg) {
		case seg_at::space:
			p = scan_plain(r, p, e);
			if (p == e)
				break;
			c = (unsigned char)*p++;
			if (c == literal_zero)
				ss.seg = seg_at::zero;
			else if (c == '\n')
				end_data_line(r);
			else if (!is_space(c))
				go_dead(r, "", 0, c);
			break;
		case seg_at::zero:
			c = (unsigned char)*p++;
			if (c == literal_x)
				ss.seg = seg_at::x;
			else if (c == '\n')
				end_data_line(r);
			else
				go_dead(r, (const char *)&literal_zero, 1, c);
			break;
		case seg_at::x:
			c = (unsigned char)*p++;
			if (c == '\n') {
				end_data_line(r);
			} else if (is_space(c)) {
			} else if (c == '+' || c == '-') {
				ss.sign = c;
				note_literal(r, c);
				ss.seg = seg_at::sign;
			} else if ((h = hex_digit(c)) >= 0) {
				ss.val = h;
				note_literal(r, c);
				ss.seg = seg_at::digit;
			} else {
				const char shown[2] = { (char)literal_zero, (char)literal_x };
				go_dead(r, shown, 2, c);
			}
			break;
		case seg_at::sign:
			// The sign takes one of the literal_digits characters of the field.
			c = (unsigned char)*p++;
			if ((h = hex_digit(c)) >= 0) {
				ss.val = ss.sign == '-' ? -h : h;
				note_digit(r, c);
				note_value(r, ss.val);
				ss.seg = seg_at::value;
			} else if (c == '\n') {
				end_data_line(r);
			} else {
				const char shown[3] = { (char)literal_zero, (char)literal_x, (char)ss.sign };
				go_dead(r, shown, 3, c);
			}
			break;
		case seg_at::digit:
			if ((h = hex_digit((unsigned char)*p)) >= 0) {
				ss.val = ss.val << 4 | h;
				note_digit(r, (unsigned char)*p++);
			}
			note_value(r, ss.val);
			ss.seg = seg_at::value;
			break;
		case seg_at::value:
			c = (unsigned char)*p++;
			if (is_separator(c)) {
				note_separator(r);
				take(r, ss.val);
				ss.seg = seg_at::space;
			} else if (c == '\n') {
				end_data_line(r);
			} else {
				note_after_value(r, c);
			}
			break;
		case seg_at::dead:
			c = (unsigned char)*p++;
			if (c == '\n')
				end_data_line(r);
			else
				pass_over(r, (const char *)&c, 1, lost_at::line);
			break;
		}
	}
}

bool scan_values(run *r, const char *p, size_t n)
{
	scan_text(r, p, p + n);
	hand_on(r);
	return r->scanner->going;
}

// A last line without its line end ends here.
void end_values(run *r)
{
	scanner_state &ss = *r->scanner;
	if (ss.seg == seg_at::digit || ss.seg == seg_at::value)
		take(r, ss.val);
	ss.seg = seg_at::space;
	note_separator(r);
	hand_on(r);
}
