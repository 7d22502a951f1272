// The literal scanner: every data line's values go to the layout.
//
// A segment is the text between two separators (',' or '}'), or between
// one and the line's end, which closes the last segment of its line. A
// segment reads as sscanf(" 0x%02x,") would read it: blanks, "0x", then
// at most two characters of a hex number, of which an optional sign takes
// one; whatever follows, up to the separator, is passed over. The first
// segment of a line that does not read ends the harvest of that line.
// What is passed over is told to passed_over.cpp at the note_ points.

#include <cstdint>
#include <cstring>

#include "cpu_has.h"
#include "source.h"
#include "xbm_parts.h"

enum class seg_at { space, zero, x, sign, digit, value, dead };

// Values found in the current block, handed to the layout in batches; a
// chunk of the vector path stores 64 bytes, whatever it found, past the
// values it adds.
static const size_t batch_size = 4096;
static unsigned char byte[batch_size + 64];

struct scanner_state {
	bool going = true;             // the layout takes more
	seg_at seg = seg_at::space;
	int val = 0;
	unsigned char sign = 0;        // the literal's sign, 0 if none
	size_t nbyte = 0;              // values in byte[]
	uint64_t newlines = 0;         // line ends passed among the data lines
	bool vectors = false;          // the machine has what the vector path needs
};

// Nearly every literal is "0xHH, " or "0xHH," (or "0xH,") in one piece,
// after blanks: those are taken a word at a time (and on x86-64 64 bytes
// at a time), and the first thing that is not hands the scan back to the
// character-by-character state machine. The words are read as
// little-endian; elsewhere, or when the build asks for the portable
// scanner, the machine does it all.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !FONTDEFB_PORTABLE
#define WORD_AT_A_TIME 1
static bool has_vectors(void);
#else
#define WORD_AT_A_TIME 0
#endif

bool start_scanner(run *r)
{
	if (!make_state(&r->scanner))
		return false;
#if WORD_AT_A_TIME
	r->scanner->vectors = has_vectors();
#endif
	return true;
}

void end_scanner(run *r)
{
	free_state(&r->scanner);
}

uint64_t data_line_ends(run *r)
{
	scanner_state &ss = *r->scanner;
	return ss.newlines;
}

static void hand_on(run *r)
{
	scanner_state &ss = *r->scanner;
	if (ss.going && ss.nbyte)
		ss.going = put_rows(r, byte, ss.nbyte);
	ss.nbyte = 0;
}

static inline void take(run *r, int v)
{
	scanner_state &ss = *r->scanner;
	byte[ss.nbyte++] = (unsigned char)v;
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
	ss.newlines++;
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

#if WORD_AT_A_TIME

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

// On x86-64 with AVX-512 (BW for the masks, VBMI to look up the digits,
// VBMI2 to pack the values), and unless the build leaves it out
// (FONTDEFB_VECTOR 0), the vector path takes 64 bytes a step.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && FONTDEFB_VECTOR
#include <immintrin.h>

// A chunk of 64 bytes as masks, bit i for its byte i: where the byte is a
// '0', a blank (as is_space has them: tabs and CRs too) or a line end, and
// where the byte one on is an 'x', two and three on hex digits, four on a
// comma. A literal "0xHH," starting at byte i sets bit i of zero, x, high,
// low and comma alike.
struct chunk_masks {
	uint64_t zero, x, high, low, comma, blank, nl;
};

// The bytes a chunk reads: its 64 and the four after them, for a literal
// that starts in its last bytes.
static const size_t chunk_read = 64 + 4;
// The most values a chunk adds: a literal "0xHH," starts every 5 bytes at
// most.
static const size_t chunk_values = 64 / 5 + 1;

// The literals "0xHH," that start in the chunk, a bit at each one's "0",
// and the bytes they cover.
static inline uint64_t chunk_literals(const chunk_masks &m)
{
	return m.zero & m.x & m.high & m.low & m.comma;
}

static inline uint64_t covered_by(uint64_t lit)
{
	return lit | lit << 1 | lit << 2 | lit << 3 | lit << 4;
}

// The first bytes of a chunk that a literal started in the last four of
// the chunk before covers: one for a literal at its byte 60, four for one
// at 63 (literals are five bytes apart, so there is one at most).
static inline uint64_t covered_from(uint64_t before)
{
	const uint64_t t = before >> 60;
	return (t << 1) - (t != 0);
}

// Past the chunks: p is where the next chunk would start, and the last
// one's literals may run on past it.
static inline const char *past_chunks(const char *p, uint64_t last)
{
	return last >> 60 ? p + (63 - __builtin_clzll(last)) + 5 - 64 : p;
}

// A hex digit's value (times `scale`), by the low six bits of the
// character, which tell the digits apart: '0' to '9' are 48 to 57, 'a' to
// 'f' 33 to 38, 'A' to 'F' 1 to 6. Other bytes get 0 or a digit's value
// ('p' that of '0'); they are never taken, as hex_512 finds them no digits.
struct digit_table {
	unsigned char v[64];
	constexpr digit_table(int scale) : v()
	{
		for (int c = 0; c < 128; c++)
			if (hexval.v[c] >= 0)
				v[c & 63] = (unsigned char)(hexval.v[c] * scale);
	}
};
static constexpr digit_table high_digit(16), low_digit(1);

// Hex digits: '0' to '9', or 'a' to 'f' in either case.
__attribute__((target("avx512bw")))
static inline uint64_t hex_512(__m512i c)
{
	const __m512i lower = _mm512_or_si512(c, _mm512_set1_epi8(0x20));
	return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(c, _mm512_set1_epi8('0')), _mm512_set1_epi8(10)) |
	       _mm512_cmplt_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('a')), _mm512_set1_epi8(6));
}

// Chunks, in steps of 64 bytes, while every byte of them is a literal
// "0xHH,", a blank or a line end, and while a batch has room; where one
// holds anything else, the values before it are taken and the scan stops
// there. A literal's "0" then follows a blank, a line end, another
// literal's comma or the text's start, as the scanner requires. The values
// go to *b on, *b moves past them, and line ends are counted to *lines.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,popcnt")))
static const char *scan_chunks_512(const char *p, const char *e, unsigned char **b, const unsigned char *full,
				   uint64_t *lines)
{
	unsigned char *o = *b;
	uint64_t last = 0;
	const __m512i high_of = _mm512_loadu_si512(high_digit.v), low_of = _mm512_loadu_si512(low_digit.v);
	while ((size_t)(e - p) >= chunk_read && o < full) {
		const __m512i c = _mm512_loadu_si512(p);
		const __m512i high = _mm512_loadu_si512(p + 2), low = _mm512_loadu_si512(p + 3);
		chunk_masks m;
		m.zero = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('0'));
		m.x = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 1), _mm512_set1_epi8('x'));
		m.high = hex_512(high);
		m.low = hex_512(low);
		m.comma = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 4), _mm512_set1_epi8(','));
		// Blanks as is_space has them: ' ', and '\t' to '\r' (line
		// ends among them).
		m.blank = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8(' ')) |
			  _mm512_cmplt_epu8_mask(_mm512_sub_epi8(c, _mm512_set1_epi8('\t')), _mm512_set1_epi8(5));
		m.nl = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('\n'));
		uint64_t lit = chunk_literals(m);
		const uint64_t other = ~(m.blank | m.nl | covered_by(lit) | covered_from(last));
		uint64_t nl = m.nl;
		if (other) {
			const uint64_t before = ((other & (0 - other)) - 1);
			lit &= before;
			nl &= before;
		}
		// The value of the literal that starts at byte i, at byte i (the
		// table is both halves of the two-table lookup, which bit 6
		// chooses between).
		const __m512i v = _mm512_or_si512(_mm512_permutex2var_epi8(high_of, high, high_of),
						  _mm512_permutex2var_epi8(low_of, low, low_of));
		_mm512_storeu_si512(o, _mm512_maskz_compress_epi8(lit, v));
		o += __builtin_popcountll(lit);
		*lines += (uint64_t)__builtin_popcountll(nl);
		if (other) {
			*b = o;
			return p + __builtin_ctzll(other);
		}
		p += 64;
		last = lit;
	}
	*b = o;
	return past_chunks(p, last);
}

static bool has_vectors(void)
{
	return CPU_HAS(AVX512BW, "avx512bw") && CPU_HAS(AVX512_VBMI, "avx512vbmi") &&
	       CPU_HAS(AVX512_VBMI2, "avx512vbmi2") && CPU_HAS(POPCNT, "popcnt");
}

// Chunks from p, as far as they go: the values to byte[], the batch handed
// on as it fills.
static const char *scan_chunks(run *r, const char *p, const char *e, uint64_t *lines)
{
	scanner_state &ss = *r->scanner;
	if (!ss.vectors)
		return p;
	const unsigned char *full = byte + batch_size - chunk_values;
	for (;;) {
		unsigned char *b = byte + ss.nbyte;
		const char *q = scan_chunks_512(p, e, &b, full, lines);
		ss.nbyte = (size_t)(b - byte);
		const bool filled = b >= full;
		if (filled)
			hand_on(r);
		if (!filled || q == p)
			return q;
		p = q;
	}
}

#else

static bool has_vectors(void)
{
	return false;
}

static const char *scan_chunks(run *, const char *p, const char *, uint64_t *)
{
	return p;
}

#endif

static const char *scan_plain(run *r, const char *p, const char *e)
{
	scanner_state &ss = *r->scanner;
	// "0x" and ", " or "," where they stand in a little-endian word; the
	// masks drop the digits between.
	const uint64_t mask6 = 0xffff0000ffffull, want6 = 0x202c00007830ull;
	const uint64_t mask5 = 0x00ff0000ffffull, want5 = 0x002c00007830ull;
	const uint64_t mask4 = 0xff00ffffull, want4 = 0x2c007830ull;
	// Counted here, not in the state, which the stores to byte[] could
	// otherwise reach and so force to memory at every step.
	uint64_t lines = 0;
	const bool vector = ss.vectors;
	while ((size_t)(e - p) > lookahead) {
		p = scan_chunks(r, p, e, &lines);
		if ((size_t)(e - p) <= lookahead)
			break;
		// Stopping short of `shortest` bytes for each free slot keeps
		// byte[] from filling inside the loop.
		size_t room = batch_size - ss.nbyte;
		const char *lim = e - lookahead;
		if ((size_t)(lim - p) > shortest * room)
			lim = p + shortest * room;
		// Past what stopped the vector path, back to it within a chunk.
		if (vector && (size_t)(lim - p) > 64)
			lim = p + 64;
		unsigned char *b = byte + ss.nbyte;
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
		ss.nbyte = (size_t)(b - byte);
		// A full batch goes on before anything else can add to it.
		if (ss.nbyte == batch_size)
			hand_on(r);
		if (p < lim)
			break;
	}
	// The line ends passed here end a comment in passed-over text as the
	// character path's do.
	if (lines) {
		ss.newlines += lines;
		end_text_line(r);
	}
	return p;
}

#else

static const char *scan_plain(run *, const char *p, const char *)
{
	return p;
}

#endif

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
			if (c == '0')
				ss.seg = seg_at::zero;
			else if (c == '\n')
				end_data_line(r);
			else if (!is_space(c))
				go_dead(r, "", 0, c);
			break;
		case seg_at::zero:
			c = (unsigned char)*p++;
			if (c == 'x')
				ss.seg = seg_at::x;
			else if (c == '\n')
				end_data_line(r);
			else
				go_dead(r, "0", 1, c);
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
				go_dead(r, "0x", 2, c);
			}
			break;
		case seg_at::sign:
			// The sign takes one of the two characters of the field.
			c = (unsigned char)*p++;
			if ((h = hex_digit(c)) >= 0) {
				ss.val = ss.sign == '-' ? -h : h;
				note_digit(r, c);
				note_value(r, ss.val);
				ss.seg = seg_at::value;
			} else if (c == '\n') {
				end_data_line(r);
			} else {
				const char shown[3] = { '0', 'x', (char)ss.sign };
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
			if (c == ',' || c == '}') {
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
