// The three header lines: echoed as comments, the width taken from the
// first and the height from the second. A file of fewer than three lines
// echoes its last line again for each missing one, so each of the first
// two lines is kept until the next begins (kept_text.h: its first bytes
// in memory, the rest in a scratch file).

#include <cerrno>
#include <climits>
#include <cstring>

#include "kept_text.h"
#include "messages.h"
#include "xbm_parts.h"
#include "source.h"

namespace {

// The atoi reading of a number, a character at a time, so that a number
// cut by a block boundary reads as one: white space, a sign, digits. The
// magnitude stops growing past INT_MAX + 1, so it never overflows, and the
// value saturates.
struct atoi_state {
	enum class at { space, digits, done } where = at::space;
	bool neg = false;
	long long n = 0;
};

}  // namespace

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

namespace {

// A line such as "#define font_width 8" gives the width when its name ends
// in "_width" and the height when it ends in "_height", on whichever of the
// three lines it stands: blanks, '#', blanks, "define", blanks, the name,
// blanks, decimal digits, then only blanks, CR or a C comment.
enum class form_at {
	start, hash, define, define_blank, name_start, name, name_blank, digits, after, slash, block,
	block_star, line_comment, failed
};

}  // namespace

static inline bool is_blank(unsigned char c)
{
	return c == ' ' || c == '\t';
}

namespace {

struct define_form {
	form_at at = form_at::start;
	int matched = 0;        // letters of "define" so far
	char tail[8] = "";      // the name's last seven characters
	size_t tail_len = 0;
	bool width = false, height = false;  // the name ends in "_width", "_height"
	long long n = 0;        // the number, saturated to INT_MAX
};

}  // namespace

static bool ends_with(const define_form *f, const char *suffix)
{
	size_t k = strlen(suffix);
	return f->tail_len >= k && memcmp(f->tail + f->tail_len - k, suffix, k) == 0;
}

static void feed_form(define_form *f, unsigned char c)
{
	if (c == '\n')   // the line's end, which ends the form too
		return;
	switch (f->at) {
	case form_at::start:
		if (c == '#')
			f->at = form_at::hash;
		else if (!is_blank(c))
			f->at = form_at::failed;
		break;
	case form_at::hash:
		if (c == 'd') {
			f->at = form_at::define;
			f->matched = 1;
		} else if (!is_blank(c)) {
			f->at = form_at::failed;
		}
		break;
	case form_at::define:
		if (c != (unsigned char)"define"[f->matched])
			f->at = form_at::failed;
		else if (++f->matched == 6)
			f->at = form_at::define_blank;
		break;
	case form_at::define_blank:
		f->at = is_blank(c) ? form_at::name_start : form_at::failed;
		break;
	case form_at::name_start:
		if (is_word(c) && !is_digit(c)) {
			f->at = form_at::name;
			f->tail[0] = (char)c;
			f->tail_len = 1;
		} else if (!is_blank(c)) {
			f->at = form_at::failed;
		}
		break;
	case form_at::name:
		if (is_word(c)) {
			if (f->tail_len == 7)
				memmove(f->tail, f->tail + 1, --f->tail_len);
			f->tail[f->tail_len++] = (char)c;
		} else if (is_blank(c)) {
			f->width = ends_with(f, "_width");
			f->height = ends_with(f, "_height");
			f->at = form_at::name_blank;
		} else {
			f->at = form_at::failed;
		}
		break;
	case form_at::name_blank:
		if (is_digit(c)) {
			f->at = form_at::digits;
			f->n = c - '0';
		} else if (!is_blank(c)) {
			f->at = form_at::failed;
		}
		break;
	case form_at::digits:
		if (is_digit(c)) {
			f->n = f->n * 10 + (c - '0') > INT_MAX ? INT_MAX : f->n * 10 + (c - '0');
			break;
		}
		// The number has ended: what follows is read as after it.
		f->at = form_at::after;
		[[fallthrough]];
	case form_at::after:
		f->at = c == '/' ? form_at::slash : is_blank(c) || c == '\r' ? form_at::after : form_at::failed;
		break;
	case form_at::slash:
		f->at = c == '*' ? form_at::block : c == '/' ? form_at::line_comment : form_at::failed;
		break;
	case form_at::block:
		f->at = c == '*' ? form_at::block_star : form_at::block;
		break;
	case form_at::block_star:
		f->at = c == '/' ? form_at::after : c == '*' ? form_at::block_star : form_at::block;
		break;
	case form_at::line_comment:
	case form_at::failed:
		break;
	}
}

// Whether the whole line had the form.
static bool form_holds(const define_form *f)
{
	switch (f->at) {
	case form_at::digits:
	case form_at::after:
	case form_at::block:
	case form_at::block_star:
	case form_at::line_comment:
		return true;
	default:
		return false;
	}
}

namespace {

// Where no line has that form, a key is read as an older reading did: the
// number after "_width" on line 1 or "_height" on line 2, from seven
// characters after the start of the key's first occurrence in the line.
// For "_width" that passes the key and one character more, for "_height"
// the key alone. A number that would start past the end of the line is 0.
enum class key_at { none, match, skip, number };


// A key's value, and the line it came from.
struct key_value {
	bool found = false;
	int value = 0;
	uint64_t line = 0;
};

}  // namespace

struct header_state {
	int lines = 0;                 // header lines read so far
	bool quiet_keys = false;       // missing keys are not told of
	bool in_line = false;          // part of the current line has been read

	define_form form;              // the current line's form
	key_value width, height;       // from the first line of the form
	key_value old_width, old_height;  // by the older reading

	word_match key = { "", 0 };    // "_width", "_height", or none on line 3
	key_at kstate = key_at::none;
	int kskip = 0;
	atoi_state knum;

	kept_text line;                // the current line, kept for a file
	                               // that ends before line 3
};

void forget_header(run *r)
{
	drop_text(&r->header->line);
}

bool start_header(run *r)
{
	return make_state(&r->header);
}

void end_header(run *r)
{
	if (!r->header)
		return;
	forget_header(r);
	free_state(&r->header);
}

void skip_key_warnings(run *r)
{
	r->header->quiet_keys = true;
}

int header_lines(run *r)
{
	header_state &hs = *r->header;
	return hs.lines;
}

static key_value choose(const key_value &form, const key_value &old)
{
	return form.found ? form : old;
}

image_info header_info(run *r)
{
	header_state &hs = *r->header;
	key_value w = choose(hs.width, hs.old_width), h = choose(hs.height, hs.old_height);
	image_info info = {};
	info.size = { w.value, h.value };
	info.width_line = w.line;
	info.height_line = h.line;
	return info;
}

static void start_key(run *r)
{
	header_state &hs = *r->header;
	hs.form = define_form{};
	hs.key = { hs.lines == 0 ? "_width" : "_height", 0 };
	hs.kstate = hs.lines < 2 ? key_at::match : key_at::none;
}

static void scan_key(run *r, const char *p, size_t n)
{
	header_state &hs = *r->header;
	for (size_t i = 0; i < n && hs.form.at != form_at::failed; i++)
		feed_form(&hs.form, (unsigned char)p[i]);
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

// The end of a header line, read or repeated.
static void end_key(run *r)
{
	header_state &hs = *r->header;
	const uint64_t line = (uint64_t)hs.lines + 1;
	if (form_holds(&hs.form)) {
		key_value *k = hs.form.width ? &hs.width : hs.form.height ? &hs.height : nullptr;
		if (k && !k->found)
			*k = { true, (int)hs.form.n, line };
	}
	if (hs.kstate == key_at::skip || hs.kstate == key_at::number)
		*(hs.lines == 0 ? &hs.old_width : &hs.old_height) = { true, number_value(&hs.knum), line };
}

// Once the three lines are read: a key that none of them gives.
static void warn_missing_keys(run *r)
{
	header_state &hs = *r->header;
	static const char advice[] = "is this an XBM file? Its first three lines must define the width and "
				     "the height";
	if (!hs.width.found && !hs.old_width.found)
		warn(r, W_NO_WIDTH, 0, "no \"#define NAME_width N\" on lines 1 to 3, so the width is not known; %s",
		     advice);
	if (!hs.height.found && !hs.old_height.found)
		warn(r, W_NO_HEIGHT, 0, "no \"#define NAME_height N\" on lines 1 to 3, so the height is not known; %s",
		     advice);
}

// A header line has ended, read or repeated: a comment in it ends too.
static void end_header_line(run *r)
{
	header_state &hs = *r->header;
	end_key(r);
	end_text_line(r);
	hs.in_line = false;
	if (++hs.lines == header_line_count && !hs.quiet_keys)
		warn_missing_keys(r);
}

size_t read_header(run *r, const char *p, size_t n)
{
	header_state &hs = *r->header;
	const bool line_start = !hs.in_line;
	if (line_start) {
		hs.in_line = true;
		forget_header(r);
		start_key(r);
	}
	const char *nl = (const char *)memchr(p, '\n', n);
	size_t k = nl ? (size_t)(nl - p) + 1 : n;
	take_header(r, p, k, line_start);
	scan_key(r, p, k);
	pass_over(r, p, nl ? k - 1 : k, lost_at::header);
	if (hs.lines < 2)
		keep_text(&hs.line, r->in, p, k);
	if (nl)
		end_header_line(r);
	return k;
}

void end_header_input(run *r)
{
	header_state &hs = *r->header;
	if (hs.lines < header_line_count && hs.in_line)
		end_header_line(r);
}

// A piece of the kept line, echoed and searched again.
static void take_line(void *ctx, const char *p, size_t n, bool first)
{
	run *r = static_cast<run *>(ctx);
	take_header(r, p, n, first);
	scan_key(r, p, n);
}

// A header read that finds the end of the file: the last line read is
// echoed and searched again, as if it had been read once more.
int repeat_header(run *r)
{
	start_key(r);
	if (int err = give_back(&r->header->line, take_line, r))
		return err;
	end_header_line(r);
	return 0;
}
