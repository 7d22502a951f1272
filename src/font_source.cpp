// The sources of font files (font_file.h draws their characters into the
// column; in mode fzx a font file's FZX font, or an FZX font, is handed on
// whole) and of the bytes themselves (--raw, as --binary writes them: a
// byte a row, the leftmost pixel in the high bit). Either hands the layout
// the column as a drawing 8 pixels wide, so that what follows looks the
// same whatever the source.
//
// A font file FreeType reads that is a regular file, not gzip'd, is read
// in place, by offset, FreeType asking for the tables it needs; every
// other input is read whole into memory first: a pipe, a gzip'd file, a
// PSF or FZX font and --raw's bytes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "font_file.h"
#include "fzx_font.h"
#include "messages.h"
#include "source.h"

// A font is kilobytes: more than this is not a font.
static const size_t most_bytes = 64u << 20;

// Tells that the input holds more than most_bytes.
static void tell_too_large(run *r)
{
	tell(r->msg, "%s: the file holds more than %zu MiB; fontdefb reads at most %zu MiB of a "
	     "font file", r->in->name, most_bytes >> 20, most_bytes >> 20);
}

// The whole input, malloc'd, into *p; false where there is no memory for
// it or it holds more than most_bytes, as told, or where a read failed,
// *read_err then its errno.
static bool read_whole(run *r, const input_head *head, unsigned char **p, size_t *n, int *read_err)
{
	size_t cap = head->n + (1 << 16), have = head->n;
	unsigned char *buf = (unsigned char *)malloc(cap);
	if (!buf) {
		report(r->msg, r->in->name, nullptr, ENOMEM);
		return false;
	}
	memcpy(buf, head->p, head->n);
	for (;;) {
		if (have > most_bytes) {
			tell_too_large(r);
			free(buf);
			return false;
		}
		// Room for a byte past the limit at the most, to see it passed.
		if (have == cap) {
			size_t more_cap = cap * 2 < most_bytes + 1 ? cap * 2 : most_bytes + 1;
			unsigned char *more = (unsigned char *)realloc(buf, more_cap);
			if (!more) {
				report(r->msg, r->in->name, nullptr, ENOMEM);
				free(buf);
				return false;
			}
			buf = more;
			cap = more_cap;
		}
		ssize_t k = read_input(r, head, (char *)buf + have, cap - have);
		if (k < 0) {
			*read_err = errno_or_eio();
			free(buf);
			return false;
		}
		if (k == 0)
			break;
		have += (size_t)k;
	}
	*p = buf;
	*n = have;
	return true;
}

// The column to the layout, as a drawing 8 pixels wide whose first group
// names `first`.
static void hand_column(run *r, const unsigned char *rows, size_t n, int first, bool raw)
{
	image_info info = {};
	info.size = { 8, n > (size_t)INT32_MAX ? INT32_MAX : (int)n };
	info.drawing = true;
	info.raw = raw;
	info.by_code = first >= 0;
	info.first = first;
	if (begin_image(r, &info) && take_rows(r, rows, n))
		end_image(r);
}

// Where the input is a regular file read from its descriptor (not
// gzip'd, so the bytes are the file's), the view of it from the font's
// first byte, which lies head->n bytes before where the reads have come
// to; false where it is not.
static bool view_in_place(const run *r, const input_head *head, font_file_view *v)
{
	struct stat st;
	if (r->gzip || !r->in->descriptor || head->err)
		return false;
	const int fd = r->in->descriptor(r->in->ctx);
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	const off_t at = lseek(fd, 0, SEEK_CUR);
	if (at < 0 || (uint64_t)at < head->n || st.st_size < at)
		return false;
	v->fd = fd;
	v->base = at - (off_t)head->n;
	v->size = (uint64_t)(st.st_size - v->base);
	v->head = head->p;
	v->head_n = head->n;
	return true;
}

// What to draw of a font file, from the settings.
static font_request request_of(const settings *s)
{
	font_request req;
	req.mode = s->mode;
	if (s->codes_to >= 0) {
		req.codes_from = s->codes_from;
		req.codes_to = s->codes_to;
	}
	req.spectrum = s->spectrum;
	req.size = s->size;
	req.ascent = s->ascent;
	req.invert = s->invert;
	req.tracking = s->tracking;
	return req;
}

// What a font file's draw gave (drawn: whether it succeeded) told and
// handed on: the column to the layout (in mode fzx, the font whole), or
// why there is none.
static source_end hand_drawn(run *r, const font_request *req, font_column *col, bool drawn)
{
	const settings *s = r->set;
	if (!drawn) {
		tell(r->msg, "%s: %s", r->in->name, col->error);
		free(col->rows);
		free(col->fzx);
		return read_end::failed;
	}
	if (col->none_held) {
		source_end none(read_end::none_held);
		snprintf(none.held, sizeof none.held, "%s", col->held);
		return none;
	}
	// Asked for, blank characters are written as they are; but a font
	// none of whose default characters holds ink (one only of other
	// scripts, that has a space) writes nothing of the font.
	if (col->inkless && s->codes_to < 0) {
		tell(r->msg, "%s: the characters of codes %d to %d hold no ink", r->in->name, req->codes_from,
		     req->codes_to);
		free(col->rows);
		free(col->fzx);
		return read_end::failed;
	}
	// Each slot a kind of its own: a kind is told once a run.
	static const warning_kind kinds[font_warning_slots] = { W_FONT_MISSING, W_FONT_CUT, W_FONT_SIGNS,
								 W_FONT_INEXACT, W_FZX_KERN };
	for (int i = 0; i < font_warning_slots; i++)
		if (col->warnings[i][0])
			warn(r, kinds[i], 0, "%s", col->warnings[i]);
	if (col->fzx)
		take_fzx(r, col->fzx);
	else
		hand_column(r, col->rows, col->size, col->first, false);
	free(col->rows);
	free(col->fzx);
	return read_end::done;
}

static source_end read_font_file(run *r, const input_head *head, font_kind kind)
{
	const font_request req = request_of(r->set);
	font_column col;
	bool drawn;
	font_file_view view;
	if (FONTDEFB_FONTS && kind == font_kind::freetype && view_in_place(r, head, &view)) {
		if (view.size > most_bytes) {
			tell_too_large(r);
			return read_end::failed;
		}
		drawn = draw_font_file(&view, &req, &col);
	} else {
		unsigned char *p;
		size_t n;
		int read_err = 0;
		if (!read_whole(r, head, &p, &n, &read_err))
			return read_failed(read_err);
		drawn = draw_font(kind, p, n, &req, &col);
		free(p);
	}
	return hand_drawn(r, &req, &col, drawn);
}

// In mode fzx an FZX font is written as it is, and only the tracking may
// be given anew: the options that change a font file's characters would
// change these, which are made already.
static bool fzx_options_fit(run *r)
{
	const settings *s = r->set;
	const char *wrong = s->codes_to >= 0 ? "--codes" : s->invert ? "-i" : s->charset ? "--charset"
			  : s->size ? "--size" : s->ascent >= 0 ? "--ascent" : nullptr;
	if (!wrong)
		return true;
	tell(r->msg, "%s: %s does not go with an FZX font in mode fzx, which is written as it is", r->in->name,
	     wrong);
	r->options_misfit = true;
	return false;
}

source_end read_psf(run *r, const input_head *head)
{
	return read_font_file(r, head, font_kind::psf);
}

source_end read_face(run *r, const input_head *head)
{
	return read_font_file(r, head, font_kind::freetype);
}

source_end read_raw(run *r, const input_head *head)
{
	unsigned char *p;
	size_t n;
	int read_err = 0;
	if (!read_whole(r, head, &p, &n, &read_err))
		return read_failed(read_err);
	// The high bit is the leftmost pixel; the layout's rows have it in
	// the lowest.
	for (size_t i = 0; i < n; i++)
		p[i] = (unsigned char)mirror(p[i]);
	hand_column(r, p, n, -1, true);
	free(p);
	return n == 0 ? read_end::empty : read_end::done;
}

source_end read_fzx(run *r, const input_head *head)
{
	if (r->set->mode == mode_fzx && !fzx_options_fit(r))
		return read_end::failed;
	unsigned char *p;
	size_t n;
	int read_err = 0;
	if (!read_whole(r, head, &p, &n, &read_err))
		return read_failed(read_err);
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	if (!f) {
		free(p);
		report(r->msg, r->in->name, nullptr, ENOMEM);
		return read_end::failed;
	}
	char why[font_error_size];
	const bool decoded = fzx_decode(p, n, f, why, sizeof why);
	free(p);
	if (!decoded) {
		free(f);
		tell(r->msg, "%s: %s", r->in->name, why);
		return read_end::failed;
	}
	source_end end(read_end::done);
	if (r->set->mode == mode_fzx) {
		if (r->set->tracking >= 0)
			f->tracking = r->set->tracking;
		take_fzx(r, f);
	} else {
		const font_request req = request_of(r->set);
		font_column col;
		end = hand_drawn(r, &req, &col, draw_fzx(f, &req, &col));
	}
	free(f);
	return end;
}
