// The three header lines: echoed as comments, the width taken from the
// first and the height from the second. A file of fewer than three lines
// echoes its last line again for each missing one, so each of the first
// two lines is kept until the next begins: the first hold_size bytes in
// memory, the rest in a scratch file.

#include <cerrno>
#include <climits>
#include <cstring>

#include "defb_writer.h"
#include "messages.h"
#include "xbm_parts.h"
#include "xbm_reader.h"

// The atoi reading of a number, a character at a time, so that a number
// cut by a block boundary reads as one: white space, a sign, digits. The
// magnitude stops growing past INT_MAX + 1, so it never overflows, and the
// value saturates.
struct atoi_state {
	enum class at { space, digits, done } where = at::space;
	bool neg = false;
	long long n = 0;
};

// Takes c; false once the number has ended before it.
static bool feed_number(atoi_state *a, unsigned char c)
{
	if (a->where == atoi_state::at::space) {
		if (is_space(c))
			return true;
		a->where = atoi_state::at::digits;
		if (c == '-' || c == '+') {
			a->neg = c == '-';
			return true;
		}
	}
	if (a->where == atoi_state::at::digits && is_digit(c)) {
		if (a->n <= (long long)INT_MAX + 1)
			a->n = a->n * 10 + (c - '0');
		return true;
	}
	a->where = atoi_state::at::done;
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
	while (*s && feed_number(&a, (unsigned char)*s))
		s++;
	return number_value(&a);
}

// The number after a header key. It is read from seven characters after
// the start of the key's first occurrence in the line: for "_width" that
// passes the key and one character more, for "_height" the key alone. A
// number that would start past the end of the line is 0.
enum class key_at { none, match, skip, number };

// Of a header line, what memory holds; the rest goes to a scratch file.
static const size_t hold_size = 4096;

struct header_state {
	int mode = 32;
	const font_input *in = nullptr;
	int lines = 0;                 // header lines read so far
	bool in_line = false;          // part of the current line has been read
	image_size size = { 0, 0 };

	word_match key = { "", 0 };    // "_width", "_height", or none on line 3
	key_at kstate = key_at::none;
	int kskip = 0;
	atoi_state knum;

	// The current line, kept for a file that ends before line 3.
	size_t held_len = 0;
	FILE *spill = nullptr;         // the rest, once it outgrows held
	int keep_err = 0;              // errno of a failure to keep it, 0 if none
};
static header_state hs;
static char held[hold_size];        // the first bytes of the current line
static char reread[1 << 16];        // what the scratch file gives back

void forget_header(void)
{
	hs.held_len = 0;
	hs.keep_err = 0;
	if (hs.spill)
		fclose(hs.spill);
	hs.spill = nullptr;
}

void start_header(const settings *s, const font_input *in)
{
	forget_header();
	hs = header_state{};
	hs.mode = s->mode;
	hs.in = in;
}

int header_lines(void)
{
	return hs.lines;
}

image_size header_size(void)
{
	return hs.size;
}

static void start_key(void)
{
	hs.key = { hs.lines == 0 ? "_width" : "_height", 0 };
	hs.kstate = hs.lines < 2 ? key_at::match : key_at::none;
}

static void scan_key(const char *p, size_t n)
{
	for (size_t i = 0; i < n && hs.kstate != key_at::none; i++) {
		unsigned char c = (unsigned char)p[i];
		switch (hs.kstate) {
		case key_at::match:
			if (match_word(&hs.key, c)) {
				hs.knum = atoi_state{};
				hs.kskip = 7 - (int)strlen(hs.key.word);
				hs.kstate = hs.kskip > 0 ? key_at::skip : key_at::number;
			}
			break;
		case key_at::skip:
			if (--hs.kskip == 0)
				hs.kstate = key_at::number;
			break;
		case key_at::number:
			if (!feed_number(&hs.knum, c))
				return;
			break;
		case key_at::none:
			break;
		}
	}
}

// At the end of line 1 or 2: what the width or height means for the font.
static void warn_header(void)
{
	const int step = group_size(hs.mode);
	const int width = hs.size.width, height = hs.size.height;
	static const char where[] = "is this an XBM file? The width must be defined on line 1 and the "
				    "height on line 2, with nothing before them";
	if (hs.kstate == key_at::match && hs.lines == 0)
		warn(W_NO_WIDTH, 1, "line 1 has no _width, so the width is not known; %s", where);
	else if (hs.kstate == key_at::match)
		warn(W_NO_HEIGHT, 2, "line 2 has no _height, so the height is not known; %s", where);
	else if (hs.lines == 0 && width > 8)
		warn(W_WIDE, 1, "the image is %d pixels wide, but a font is drawn 8 pixels wide, one byte a row: "
		     "the %d bytes of each row land in different characters; draw the characters one below "
		     "the other in a column 8 pixels wide", width, (int)(((int64_t)width + 7) / 8));
	else if (hs.lines == 1 && height > 0 && height % step != 0)
		warn(W_RAGGED, 2, "the image is %d rows high, not a multiple of %d: the last %s gets only %d "
		     "row%s; make the image %lld rows high", height, step, hs.mode == 64 ? "pair of characters" : "character",
		     height % step, height % step == 1 ? "" : "s", (long long)height / step * step + step);
}

// The end of a header line, read or repeated.
static void end_key(void)
{
	if (hs.kstate == key_at::skip || hs.kstate == key_at::number)
		*(hs.lines == 0 ? &hs.size.width : &hs.size.height) = number_value(&hs.knum);
	if (hs.kstate != key_at::none)
		warn_header();
}

// Keeps the part p of the current header line, for repeat_header.
static void hold(const char *p, size_t n)
{
	size_t k = n < hold_size - hs.held_len ? n : hold_size - hs.held_len;
	memcpy(held + hs.held_len, p, k);
	hs.held_len += k;
	if (k == n || hs.keep_err)
		return;
	if (!hs.spill) {
		errno = 0;
		hs.spill = hs.in->keep ? hs.in->keep(hs.in->ctx) : tmpfile();
		if (!hs.spill) {
			hs.keep_err = errno_or_eio();
			return;
		}
	}
	errno = 0;
	if (fwrite(p + k, 1, n - k, hs.spill) != n - k)
		hs.keep_err = errno_or_eio();
}

size_t read_header(const char *p, size_t n)
{
	if (!hs.in_line) {
		hs.in_line = true;
		forget_header();
		open_comment();
		start_key();
	}
	const char *nl = (const char *)memchr(p, '\n', n);
	size_t k = nl ? (size_t)(nl - p) + 1 : n;
	echo_header(p, k);
	scan_key(p, k);
	pass_over(p, nl ? k - 1 : k, lost_at::header);
	if (hs.lines < 2)
		hold(p, k);
	if (nl) {
		end_key();
		end_text_line();
		hs.in_line = false;
		hs.lines++;
	}
	return k;
}

void end_header_input(void)
{
	if (hs.lines < header_line_count && hs.in_line) {
		end_key();
		end_text_line();
		hs.in_line = false;
		hs.lines++;
	}
}

// A header read that finds the end of the file: the last line read is
// echoed and searched again, as if it had been read once more.
int repeat_header(void)
{
	if (hs.keep_err)
		return hs.keep_err;
	open_comment();
	start_key();
	echo_header(held, hs.held_len);
	scan_key(held, hs.held_len);
	// Kept past held: in spill, or keep_err has answered already.
	if (hs.spill) {
		errno = 0;
		if (fflush(hs.spill) != 0 || fseek(hs.spill, 0, SEEK_SET) != 0)
			return errno_or_eio();
		size_t r;
		while ((r = fread(reread, 1, sizeof reread, hs.spill)) > 0) {
			echo_header(reread, r);
			scan_key(reread, r);
		}
		if (ferror(hs.spill))
			return errno_or_eio();
	}
	end_key();
	hs.lines++;
	return 0;
}
