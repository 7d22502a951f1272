// The parts of the XBM reader and what they tell each other: the header
// lines (xbm_header.cpp), the literal scanner (literal_scanner.cpp), the
// passed-over text (passed_over.cpp), and the block loop that drives them
// (xbm_reader.cpp). Each part keeps its own state in the run, made by its
// start_ function and freed by its end_ one.
#ifndef XBM_PARTS_H
#define XBM_PARTS_H

#include <cstddef>
#include <cstdint>

#include "run.h"
#include "source.h"

// The first three lines are the header, whatever they hold.
static const int header_line_count = 3;

// The blanks, the one set of them every part reads by: ' ', and '\t' to
// '\r' (the line end among them), as C's isspace has them.
inline bool is_space(unsigned char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

inline bool is_word(unsigned char c)
{
	return c == '_' || is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The value of each character as a hex digit, -1 if it is none.
struct hex_table {
	signed char v[256];
};

constexpr hex_table make_hexval(void)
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

inline constexpr hex_table hexval = make_hexval();

inline int hex_digit(unsigned char c)
{
	return hexval.v[c];
}

// The value rule: a segment (the text up to a separator) reads as
// sscanf(" 0x%02x,") reads it: blanks, literal_zero and literal_x, then at
// most literal_digits characters of a hex number, of which an optional
// sign takes one; whatever follows, up to the separator, is passed over.
// The literal scanner reads by it; passed_over.cpp tells what it passes
// over and what it cuts short.
static const unsigned char literal_zero = '0', literal_x = 'x';
static const int literal_digits = 2;

inline bool is_separator(unsigned char c)
{
	return c == ',' || c == '}';
}

// Finds a word in text that comes a character at a time. No proper prefix
// of any of the words recurs inside it, so a mismatch only has to check
// for a fresh start.
struct word_match {
	const char *word;
	int at;
};

inline bool match_word(word_match *m, unsigned char c)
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

// The header (xbm_header.cpp).
bool start_header(run *r);
void end_header(run *r);
size_t read_header(run *r, const char *p, size_t n);  // one line or the part of it in p; bytes used
int header_lines(run *r);                       // lines read, 0 to 3
int repeat_header(run *r);      // at the end of input, one missing line; 0 or an errno
void end_header_input(run *r);  // at the end of input, a last line without its newline
void forget_header(run *r);     // drops what is kept of a line
image_info header_info(run *r); // once the three lines are read
void skip_key_warnings(run *r); // an empty file: no key is told of as missing

// The literal scanner (literal_scanner.cpp).
bool start_scanner(run *r);
void end_scanner(run *r);
// Data text; the values go to the layout. Returns whether it takes more.
bool scan_values(run *r, const char *p, size_t n);
void end_values(run *r);        // at the end of input

// The passed-over text (passed_over.cpp): a literal in it is a byte of the
// font lost; a literal with digits past its value loses them.
enum class lost_at {
	header,    // on the three header lines
	line,      // after a piece that is not a literal, to its line's end
	skipped,   // after a value, up to its separator
};
bool start_passed(run *r);
void end_passed(run *r);
void pass_over(run *r, const char *p, size_t n, lost_at why);
// Line ends, n of them at once: a comment ends with the first. The
// header's and the scanner's line ends come here, so that the passed-over
// text knows the line its warnings name.
void end_text_lines(run *r, uint64_t n);
void end_text_line(run *r);        // one line's end
void note_literal(run *r, unsigned char c);   // a literal's first digit or sign after "0x"
void note_digit(run *r, unsigned char c);     // its next digit
void note_value(run *r, int value);           // it holds a value from here
void note_after_value(run *r, unsigned char c);  // text after the value, before its separator
void note_separator(run *r);            // its segment has ended

#endif
