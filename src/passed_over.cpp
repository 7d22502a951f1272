// What the reader passes over, watched for what it costs: a look-alike in
// it (see below) is a byte of the font lost, and a literal with more hex
// digits than its value takes (the value rule, xbm_parts.h) loses them. The line that opens the array
// (the first that holds "_bits[") tells an X10 bitmap of 16-bit words by
// "short", for the warning about long literals.

#include <cstring>

#include "messages.h"
#include "xbm_parts.h"

namespace {

// A literal's text for a warning, cut short with "..." where it is long.
struct short_name {
	char text[24] = "";
	size_t len = 0;
};

}  // namespace

static void add_to_name(short_name *n, unsigned char c)
{
	const size_t room = sizeof n->text - 4;   // for "..." and the NUL
	if (n->len < room)
		n->text[n->len++] = (char)c;
	else if (n->len == room)
		memcpy(n->text + n->len++, "...", 4);
	n->text[n->len < room ? n->len : sizeof n->text - 1] = '\0';
}

static void start_name(short_name *n, const char *p, size_t k)
{
	*n = short_name{};
	for (size_t i = 0; i < k; i++)
		add_to_name(n, (unsigned char)p[i]);
}

// The look-alike rule: what a reader of the text takes for a literal, where
// the value rule does not read it: a '0' not inside a word (font_10x16
// holds none), "x" or "X", then a hex digit, outside C comments. 0X12
// is one: the value rule reads a lower-case x only.
static bool look_alike_zero(unsigned char prev, unsigned char c)
{
	return c == literal_zero && !is_word(prev);
}

static bool look_alike_x(unsigned char c)
{
	return (c | 0x20) == literal_x;
}

namespace {

// How much of a look-alike the passed-over text has shown.
enum class lost_seen { none, zero, x, digits };

}  // namespace
namespace {

// Where the text stands in a C comment; a comment ends with its line at the
// latest.
enum class comment_at { none, block, star, line };

}  // namespace

struct passed_state {
	lost_seen lost = lost_seen::none;
	lost_at why = lost_at::line;      // where the lost literal stands
	short_name lost_name;
	unsigned char prev = 0;           // the character before, 0 at a piece's start
	comment_at comment = comment_at::none;
	uint64_t line = 1;                // the line the text stands in, from 1

	word_match bits_word = { "_bits[", 0 }, short_word = { "short", 0 };
	bool line_bits = false, line_short = false;  // the current line holds "_bits[", "short"
	bool array_seen = false;          // the array's line has gone by
	bool x10 = false;                 // and it said "short"

	short_name lit_name;              // the literal being read
	size_t lit_used = 0;              // how much of its text the value took
	bool lit_fresh = false;           // nothing has followed the value yet
	bool lit_long = false;            // more hex digits followed it
	bool lit_sign = false;            // it has a sign

	short_name piece;                 // the literal and what follows it
	bool junk = false;                // text that is neither blank nor comment follows
	bool slash = false;               // a '/' that may open a comment follows
	bool piece_lost = false;          // a literal lost in it has been told
};

bool start_passed(run *r)
{
	return make_state(&r->passed);
}

void end_passed(run *r)
{
	free_state(&r->passed);
}

static void tell_lost(run *r)
{
	passed_state &ps = *r->passed;
	static const char *const why[] = {
		"the first three lines are the header, and no literal in them is read",
		("it and the rest of its line are passed over, from the first piece that is not a literal; "
		 "write each byte as 0x and two hex digits, with a comma after it"),
		"it follows another literal with no comma between them; put a comma after each literal",
	};
	warn(r, W_LOST_LITERAL, ps.line, "%s is not converted: %s", ps.lost_name.text, why[(int)ps.why]);
	if (ps.why == lost_at::skipped)
		ps.piece_lost = true;
}

// The end of a piece of passed-over text.
static void end_lost(run *r)
{
	passed_state &ps = *r->passed;
	if (ps.lost == lost_seen::digits)
		tell_lost(r);
	ps.lost = lost_seen::none;
	ps.prev = 0;
}

static void feed_lost(run *r, unsigned char c, lost_at why)
{
	passed_state &ps = *r->passed;
	unsigned char prev = ps.prev;
	ps.prev = c;
	switch (ps.comment) {
	case comment_at::block:
		ps.comment = c == '*' ? comment_at::star : comment_at::block;
		return;
	case comment_at::star:
		ps.comment = c == '/' ? comment_at::none : c == '*' ? comment_at::star : comment_at::block;
		ps.prev = 0;
		return;
	case comment_at::line:
		return;
	case comment_at::none:
		break;
	}
	if (prev == '/' && (c == '*' || c == '/')) {
		end_lost(r);
		ps.comment = c == '*' ? comment_at::block : comment_at::line;
		return;
	}
	switch (ps.lost) {
	case lost_seen::digits:
		if (hex_digit(c) >= 0) {
			add_to_name(&ps.lost_name, c);
			return;
		}
		tell_lost(r);
		break;
	case lost_seen::x:
		if (hex_digit(c) >= 0) {
			ps.lost = lost_seen::digits;
			ps.why = why;
			add_to_name(&ps.lost_name, c);
			return;
		}
		break;
	case lost_seen::zero:
		if (look_alike_x(c)) {
			const char zero_x[2] = { (char)literal_zero, (char)c };
			ps.lost = lost_seen::x;
			start_name(&ps.lost_name, zero_x, 2);
			return;
		}
		break;
	case lost_seen::none:
		break;
	}
	ps.lost = look_alike_zero(prev, c) ? lost_seen::zero : lost_seen::none;
}

static void look_for_array(run *r, unsigned char c)
{
	passed_state &ps = *r->passed;
	ps.line_bits |= match_word(&ps.bits_word, c);
	ps.line_short |= match_word(&ps.short_word, c);
}

static void end_array_line(run *r)
{
	passed_state &ps = *r->passed;
	if (ps.line_bits && !ps.array_seen) {
		ps.array_seen = true;
		ps.x10 = ps.line_short;
	}
	ps.line_bits = ps.line_short = false;
	ps.bits_word.at = ps.short_word.at = 0;
}

// Text that is passed over, up to its line's end or its separator. The
// array's line is looked for where the rest of a line is passed over,
// since only there is the line's end sure to be seen.
void pass_over(run *r, const char *p, size_t n, lost_at why)
{
	passed_state &ps = *r->passed;
	for (size_t i = 0; i < n; i++) {
		feed_lost(r, (unsigned char)p[i], why);
		if (!ps.array_seen && why != lost_at::skipped)
			look_for_array(r, (unsigned char)p[i]);
	}
}

static void end_long(run *r)
{
	passed_state &ps = *r->passed;
	if (!ps.lit_long)
		return;
	ps.lit_long = false;
	const char *name = ps.lit_name.text;
	int used = (int)ps.lit_used;
	if (ps.x10)
		warn(r, W_LONG_LITERAL, ps.line, "%s has more than two hex digits: this is an X10 bitmap of "
		     "16-bit words, which fontdefb does not read (it takes %.*s from this one); save the image "
		     "again with the X10 format option off", name, used, name);
	else
		warn(r, W_LONG_LITERAL, ps.line, "%s has more than two hex digits: fontdefb takes %.*s "
		     "from it and passes over the rest; write each byte as 0x and two hex digits",
		     name, used, name);
}

// The end of a piece that held a value: text in it past the literal, but
// for blanks and comments, is told unless it held a lost literal, told
// already.
static void end_piece(run *r)
{
	passed_state &ps = *r->passed;
	if (ps.slash)
		ps.junk = true;
	if (ps.junk && !ps.piece_lost) {
		size_t n = ps.piece.len;
		while (n > 0 && is_space((unsigned char)ps.piece.text[n - 1]))
			n--;
		warn(r, W_PIECE, ps.line, "in \"%.*s\", the text after %.*s is passed over; write each byte as 0x "
		     "and two hex digits, with a comma after it", (int)n, ps.piece.text, (int)ps.lit_used,
		     ps.lit_name.text);
	}
	ps.junk = ps.slash = ps.piece_lost = false;
}

void end_text_lines(run *r, uint64_t n)
{
	passed_state &ps = *r->passed;
	end_long(r);
	end_lost(r);
	end_piece(r);
	ps.comment = comment_at::none;
	end_array_line(r);
	ps.line += n;
}

void end_text_line(run *r)
{
	end_text_lines(r, 1);
}

void note_literal(run *r, unsigned char c)
{
	passed_state &ps = *r->passed;
	const char start[2] = { (char)literal_zero, (char)literal_x };
	start_name(&ps.lit_name, start, 2);
	add_to_name(&ps.lit_name, c);
	ps.lit_sign = c == '-' || c == '+';
}

void note_digit(run *r, unsigned char c)
{
	passed_state &ps = *r->passed;
	add_to_name(&ps.lit_name, c);
}

void note_value(run *r, int value)
{
	passed_state &ps = *r->passed;
	ps.lit_used = ps.lit_name.len;
	ps.lit_fresh = true;
	ps.piece = ps.lit_name;
	if (ps.lit_sign)
		warn(r, W_SIGN, ps.line, "%s has a sign, so it is read as 0x%02x; write each byte as 0x and two "
		     "hex digits, without a sign", ps.lit_name.text, value & 0xff);
}

// Whatever follows the number up to its separator is passed over: more
// digits make a literal too long.
// Blanks and C comments there are silent; anything else is told.
void note_after_value(run *r, unsigned char c)
{
	passed_state &ps = *r->passed;
	add_to_name(&ps.piece, c);
	if (hex_digit(c) >= 0 && (ps.lit_fresh || ps.lit_long)) {
		ps.lit_long = true;
		add_to_name(&ps.lit_name, c);
	} else {
		end_long(r);
		const comment_at before = ps.comment;
		pass_over(r, (const char *)&c, 1, lost_at::skipped);
		if (before == comment_at::none && ps.comment == comment_at::none) {
			ps.junk |= ps.slash || (c != '/' && !is_space(c));
			ps.slash = c == '/';
		} else {
			ps.slash = false;
		}
	}
	ps.lit_fresh = false;
}

void note_separator(run *r)
{
	end_long(r);
	end_lost(r);
	end_piece(r);
}
