#include "font_cells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "fzx_font.h"

namespace {

// The cell of a mode and how its codes make groups of the column.
struct cell_shape {
	int width;   // 8 or 4
	int height;  // 8 or 6
	int codes;   // codes a group: 1, or a pair in mode 64
};

// The codes a list in a warning names, at most.
const int listed_codes = 5;

// The codes of one kind a warning tells of: how many, and the first few.
struct code_list {
	int count = 0;
	int codes[listed_codes] = {};
};

// The three codes the Spectrum draws as signs, and their code points:
// the up arrow, the pound and the copyright sign.
const int spectrum_codes[3] = { 94, 96, 127 };
const uint32_t spectrum_points[3] = { 0x2191, 0x00a3, 0x00a9 };

// Where a glyph's top left pixel lands in its cell.
struct cell_point {
	int x, y;
};

void add_code(code_list *l, int code)
{
	if (l->count < listed_codes)
		l->codes[l->count] = code;
	l->count++;
}

// "36 $, 64 @, ..." into out: each code in decimal and, where printable,
// as its character.
void format_codes(const code_list *l, char *out, size_t size)
{
	size_t k = 0;
	out[0] = '\0';
	int shown = l->count < listed_codes ? l->count : listed_codes;
	for (int i = 0; i < shown && k < size; i++) {
		int c = l->codes[i];
		const char *sep = i ? ", " : "";
		int w = c >= 33 && c <= 126 ? snprintf(out + k, size - k, "%s%d %c", sep, c, c)
					    : snprintf(out + k, size - k, "%s%d", sep, c);
		k += w > 0 ? (size_t)w : 0;
	}
	if (l->count > listed_codes && k < size)
		snprintf(out + k, size - k, ", ...");
}

// The sizes an em tried for an outline's grid, at most.
const int most_ppem = 256;

// Whether v font units, at ppem pixels an em of `units` units, fall
// within 1/64 of a pixel of a whole pixel: v * ppem / units, taken to the
// nearest whole number, is off by at most units / 64 of a unit.
bool on_grid(long v, int ppem, long units)
{
	long long r = (long long)v * ppem % units;
	if (r < 0)
		r += units;
	long long off = r < units - r ? r : units - r;
	return off * 64 <= units;
}

// The design size of an outline font: the smallest pixels an em, up to
// most_ppem, at which every point of the outlines of the glyphs judged,
// and their advances, falls on a whole pixel; 0 where none does; -1 with
// why set where an outline cannot be read. Arithmetic on the points in
// font units: each coordinate strikes off the sizes it is not whole at.
int design_size(const font_reader *rd, const long *glyphs, int n, char *why)
{
	// The sizes still whole, smallest first.
	int alive[most_ppem];
	int left = most_ppem;
	for (int p = 0; p < most_ppem; p++)
		alive[p] = p + 1;
	// The coordinates checked already: one whole at every size alive is
	// whole at every size still alive later, as sizes only die, so each
	// value is checked once (a pixel font has few of them). A slot keeps
	// the last value that fell in it.
	enum { seen_slots = 1024 };
	long seen[seen_slots];
	bool seen_any[seen_slots] = {};
	for (int i = 0; i < n && left > 0; i++) {
		if (glyphs[i] < 0)
			continue;
		glyph_outline o;
		if (!rd->outline(rd->ctx, glyphs[i], &o, why))
			return -1;
		if (o.units_per_em <= 0)
			return 0;
		for (int k = -1; k < o.count && left > 0; k++) {
			const long v = k < 0 ? o.advance : o.coords[k];
			const size_t slot = (size_t)((unsigned long)v * 2654435761u >> 7) % seen_slots;
			if (seen_any[slot] && seen[slot] == v)
				continue;
			seen_any[slot] = true;
			seen[slot] = v;
			int kept = 0;
			for (int a = 0; a < left; a++)
				if (on_grid(v, alive[a], o.units_per_em))
					alive[kept++] = alive[a];
			left = kept;
		}
	}
	return left > 0 ? alive[0] : 0;
}

// The box of the ink of glyphs, from the pen's origin and the baseline:
// columns x_lo to x_hi - 1, rows y_lo to y_hi - 1 counted down from the
// baseline (above it negative). Empty where x_lo >= x_hi.
struct ink_box {
	int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
};

void add_ink(ink_box *b, const glyph_metrics *m)
{
	if (m->width <= 0 || m->rows <= 0)
		return;
	const int x0 = m->left, x1 = m->left + m->width, y0 = -m->top, y1 = m->rows - m->top;
	if (b->x_lo >= b->x_hi) {
		*b = { x0, x1, y0, y1 };
		return;
	}
	b->x_lo = x0 < b->x_lo ? x0 : b->x_lo;
	b->x_hi = x1 > b->x_hi ? x1 : b->x_hi;
	b->y_lo = y0 < b->y_lo ? y0 : b->y_lo;
	b->y_hi = y1 > b->y_hi ? y1 : b->y_hi;
}

// Where the pen's origin and the baseline go in the cell: the column of
// the origin and the rows above the baseline.
struct placement {
	int origin, baseline;
	bool fits;  // all the ink judged lies inside the cell
};

// One axis of the placement rule: the ink from lo to hi - 1 of an origin
// at `want`, in a cell of `size` pixels. It stays at want where the ink
// fits there, else goes to the nearest place where it does; where the ink
// is longer than the cell, to the nearest place between the two at which
// it fits at one end.
int place_axis(int want, int lo, int hi, int size)
{
	int a = -lo, b = size - hi;
	if (a > b) {
		int t = a;
		a = b;
		b = t;
	}
	return want < a ? a : want > b ? b : want;
}

// The placement rule, for every font alike: the origin at column 0 and
// the baseline at the font's ascent where the ink of every character
// judged fits the cell there, else where it fits nearest to them; an
// --ascent given sets the baseline as it is.
placement place_ink(const ink_box *ink, int ascent, const font_request *req, int width, int height)
{
	placement p = { 0, req->ascent >= 0 ? req->ascent : ascent, true };
	if (ink->x_lo >= ink->x_hi)
		return p;
	p.origin = place_axis(0, ink->x_lo, ink->x_hi, width);
	if (req->ascent < 0)
		p.baseline = place_axis(ascent, ink->y_lo, ink->y_hi, height);
	p.fits = p.origin + ink->x_lo >= 0 && p.origin + ink->x_hi <= width && p.baseline + ink->y_lo >= 0 &&
		 p.baseline + ink->y_hi <= height;
	return p;
}

// Where a glyph's bitmap lands in its cell, its top left pixel `left`
// columns right of the origin and `top` rows above the baseline.
cell_point place_glyph(const placement *p, int left, int top)
{
	return { p->origin + left, p->baseline - top };
}

// Calls put(x, y) for each ink pixel of the bitmap, x and y from its top
// left: byte by byte, and in a byte its ink pixels alone (pixel 7 - i of
// the byte is its bit i).
template <class Put>
void each_ink(const glyph_bitmap *b, Put put)
{
	const int row_bytes = (b->width + 7) / 8;
	const unsigned last = last_byte_pixels(b->width);
	for (int y = 0; y < b->rows; y++) {
		const unsigned char *row = b->first + b->pitch * (ptrdiff_t)y;
		for (int k = 0; k < row_bytes; k++)
			for (unsigned ink = row[k] & (k == row_bytes - 1 ? last : 0xffu); ink; ink &= ink - 1)
				put(8 * k + 7 - __builtin_ctz(ink), y);
	}
}

// Draws the bitmap into its cell of the column, the cell's pixels from bit
// `shift` of `rows`, its top left pixel at `at`; *inked set where it holds
// ink. Whether ink was cut.
bool draw_glyph(const glyph_bitmap *b, cell_point at, const cell_shape *cell, unsigned char *rows, int shift,
		bool *inked)
{
	bool cut = false;
	each_ink(b, [&](int x, int y) {
		*inked = true;
		const int cx = at.x + x, cy = at.y + y;
		if (cx < 0 || cx >= cell->width || cy < 0 || cy >= cell->height)
			cut = true;
		else
			rows[cy] |= (unsigned char)(1u << (cx + shift));
	});
	return cut;
}

// The glyph of a code; with --charset spectrum, three codes as the signs
// the Spectrum draws there, where the font's codes are Unicode and it has
// them. *sign is set where the code is one of those three.
long glyph_of(const font_reader *rd, const font_request *req, bool unicode, int code, bool *sign)
{
	if (req->spectrum)
		for (int i = 0; i < 3; i++)
			if (code == spectrum_codes[i]) {
				*sign = true;
				long g = unicode ? rd->glyph(rd->ctx, spectrum_points[i]) : -1;
				if (g >= 0)
					return g;
			}
	return rd->glyph(rd->ctx, (uint32_t)code);
}

// The codes judged, for the size and for the placement: those asked, then
// those of the default range that are not, so that a character's bytes do
// not depend on which others were asked for.
struct judged {
	int from, count;       // the codes asked (whole pairs in mode 64)
	int codes[96];         // the default codes outside them
	int extra;
	long *glyphs;          // a glyph each, asked first; -1: none
	glyph_metrics *m;      // and its metrics at the size measured
	bool wants_signs;      // a code looked up as a Spectrum sign
	bool asked_held;       // a face looked in held a code asked
};

int judged_code(const judged *j, int i)
{
	return i < j->count ? j->from + i : j->codes[i - j->count];
}

// Looks the glyphs of the codes judged up.
void look_up(const font_reader *rd, const font_request *req, bool unicode, judged *j)
{
	// Only a code asked for that is a sign is told of.
	bool judged_sign = false;
	j->wants_signs = false;
	for (int i = 0; i < j->count + j->extra; i++) {
		j->glyphs[i] = glyph_of(rd, req, unicode, judged_code(j, i), i < j->count ? &j->wants_signs : &judged_sign);
		j->asked_held = j->asked_held || (i < j->count && j->glyphs[i] >= 0);
	}
}

// A size tried: a strike (`pick` its index) or an outline's pixels an em,
// and what the characters judged take there.
struct size_tried {
	int pick, ppem;
	bool exact;
	int ascent;
	bool unicode;
	ink_box ink;
	int line;  // the font's line there, as the reader gives it
};

// Sets the size and measures the glyphs judged there: their metrics and
// the box of their ink. They are looked up again, as each font of a FON
// is a face of its own, with its own codes. False with why set.
bool measure(const font_reader *rd, const font_request *req, size_tried *t, judged *j, char *why)
{
	font_at_size at = {};
	if (!rd->set_size(rd->ctx, t->pick, t->ppem, t->exact, &at, why))
		return false;
	t->ascent = at.ascent;
	t->unicode = at.unicode;
	t->line = at.line;
	look_up(rd, req, at.unicode, j);
	t->ink = ink_box{};
	for (int i = 0; i < j->count + j->extra; i++) {
		if (j->glyphs[i] < 0)
			continue;
		const glyph_metrics *m = &j->m[i];
		if (!rd->metrics(rd->ctx, j->glyphs[i], &j->m[i], why))
			return false;
		if (m->width > most_glyph_pixels || m->rows > most_glyph_pixels) {
			snprintf(why, font_error_size,
				 "a character of this font is %d x %d pixels at %d %s an em; fontdefb draws characters "
				 "of at most %d x %d",
				 m->width, m->rows, t->ppem, t->ppem == 1 ? "pixel" : "pixels", most_glyph_pixels,
				 most_glyph_pixels);
			return false;
		}
		add_ink(&t->ink, m);
	}
	return true;
}

// "8" or "12, 14 and 16" into out: the pixels an em of the sizes tried,
// lowest first (they were tried highest first).
void format_ppems(const size_tried *t, int n, char *out, size_t size, bool takes)
{
	size_t used = 0;
	out[0] = '\0';
	for (int i = n - 1; i >= 0 && used < size; i--) {
		const char *sep = i == n - 1 ? "" : i == 0 ? " and " : ", ";
		int w = takes ? snprintf(out + used, size - used, "%s%d x %d", sep, t[i].ink.x_hi - t[i].ink.x_lo,
					 t[i].ink.y_hi - t[i].ink.y_lo)
			      : snprintf(out + used, size - used, "%s%d", sep, t[i].ppem);
		used += w > 0 ? (size_t)w : 0;
	}
}

// The refusal of a font none of whose exact sizes holds its characters
// in the cell.
void tell_no_fit(const size_tried *t, int n, const font_sizes *fs, const font_request *req, const cell_shape *cell,
		 char *why)
{
	if (n == 0) {
		snprintf(why, font_error_size,
			 "this font's outlines lie on no pixel grid, so FreeType can only approximate it: give "
			 "--size N to have it drawn so");
		return;
	}
	bool fits_32 = false;
	for (int i = 0; i < n; i++)
		fits_32 = fits_32 || place_ink(&t[i].ink, t[i].ascent, req, 8, 8).fits;
	char ppems[96], takes[200];
	format_ppems(t, n, ppems, sizeof ppems, false);
	format_ppems(t, n, takes, sizeof takes, true);
	snprintf(why, font_error_size,
		 "this font is drawn %s pixels an em, where its characters take %s pixels; a mode %d character is "
		 "%d x %d: give --size N to draw it %s%s",
		 ppems, takes, req->mode, cell->width, cell->height,
		 fs->outline ? "at another size" : "cut at one of them",
		 req->mode == 64 && fits_32 ? ", or use mode 32" : "");
}

// "at 6 pixels an em ...": the warning of an outline drawn where its
// points fall between pixels.
void tell_inexact(int ppem, int design, const font_sizes *fs, font_column *col)
{
	char drawn[160];
	if (design > 0) {
		snprintf(drawn, sizeof drawn, "this font is drawn %d pixels an em", design);
	} else if (fs->count > 0) {
		size_tried t[most_ppem];
		int n = fs->count < most_ppem ? fs->count : most_ppem;
		for (int i = 0; i < n; i++)
			t[n - 1 - i].ppem = fs->list[i].ppem;
		char list[128];
		format_ppems(t, n, list, sizeof list, false);
		snprintf(drawn, sizeof drawn, "this font is drawn %s pixels an em", list);
	} else {
		snprintf(drawn, sizeof drawn, "this font lies on no pixel grid");
	}
	snprintf(col->warnings[3], sizeof col->warnings[3],
		 "at %d pixels an em the outlines fall between pixels: the characters are FreeType's "
		 "approximation; %s",
		 ppem, drawn);
}

// Mode fzx has no cell: a character is its ink, at most fzx_width_most
// pixels across, on a line of at most fzx_height_most rows.

// The widest character judged at the size measured, *code its code: its
// ink's width, or with -i its advance, the box that is flipped.
int fzx_widest(const judged *j, const font_request *req, int *code)
{
	int most = 0;
	for (int i = 0; i < j->count + j->extra; i++) {
		if (j->glyphs[i] < 0)
			continue;
		const glyph_metrics &m = j->m[i];
		const int w = req->invert && m.advance > m.width ? m.advance : m.width;
		if (w > most) {
			most = w;
			*code = judged_code(j, i);
		}
	}
	return most;
}

// The line of an FZX font at a size: into *top the rows above the
// baseline (the ascent, or --ascent's; ink above the ascent moves the top
// up), and its height, the font's line grown where ink reaches below it.
int fzx_line(const size_tried *t, const font_request *req, int *top)
{
	const bool ink = t->ink.x_lo < t->ink.x_hi;
	int above = req->ascent >= 0 ? req->ascent : t->ascent;
	if (req->ascent < 0 && ink && -t->ink.y_lo > above)
		above = -t->ink.y_lo;
	int below = t->line - t->ascent;
	if (ink && t->ink.y_hi > below)
		below = t->ink.y_hi;
	*top = above;
	return above + below > 0 ? above + below : 0;
}

// Whether the characters judged fit at the size measured: in their cell,
// or in mode fzx each within the width of an FZX character and the line
// within its height.
bool size_fits(const size_tried *t, const judged *j, const font_request *req, const cell_shape *cell)
{
	if (req->mode != mode_fzx)
		return place_ink(&t->ink, t->ascent, req, cell->width, cell->height).fits;
	int code = 0, top;
	return fzx_widest(j, req, &code) <= fzx_width_most && fzx_line(t, req, &top) <= fzx_height_most;
}

// The refusal of a font none of whose exact sizes makes an FZX font: its
// characters or its line too large at the last (the smallest) tried,
// whose metrics j holds.
void tell_fzx_no_fit(const size_tried *t, int n, const judged *j, const font_request *req, char *why)
{
	char ppems[96];
	format_ppems(t, n, ppems, sizeof ppems, false);
	int code = 0, top;
	const int widest = fzx_widest(j, req, &code);
	const int height = fzx_line(&t[n - 1], req, &top);
	if (widest > fzx_width_most)
		snprintf(why, font_error_size,
			 "this font is drawn %s pixels an em, where its character %d is %d pixels wide at %d; an FZX "
			 "character is at most %d: give --size N to draw the wider ones cut",
			 ppems, code, widest, t[n - 1].ppem, fzx_width_most);
	else
		snprintf(why, font_error_size,
			 "this font is drawn %s pixels an em, where its line is %d rows at %d; an FZX font's line is "
			 "at most %d",
			 ppems, height, t[n - 1].ppem, fzx_height_most);
}

// The size to draw at: the one --size asks for, else the largest exact
// size at which the characters judged fit the cell, measured; false with
// why set where there is none.
bool choose_size(const font_reader *rd, const font_sizes *fs, const font_request *req, const cell_shape *cell,
		 judged *j, size_tried *chosen, font_column *col)
{
	char *why = col->error;
	// The size is judged by the ink's own placement: --ascent moves the
	// glyphs at the size chosen, not the size.
	font_request by_ink = *req;
	by_ink.ascent = -1;
	// The design size, worked out where the size is an outline's.
	int design = 0;
	if (fs->outline) {
		bool strike_asked = false;
		for (int i = 0; i < fs->count; i++)
			strike_asked = strike_asked || fs->list[i].ppem == req->size;
		if (!strike_asked && (design = design_size(rd, j->glyphs, j->count + j->extra, why)) < 0)
			return false;
	}
	if (req->size > 0) {
		int best = -1;
		for (int i = 0; i < fs->count; i++)
			if (fs->list[i].ppem == req->size && (best < 0 || fs->list[i].height > fs->list[best].height))
				best = i;
		if (best >= 0) {
			*chosen = { best, req->size, true, 0, false, {}, 0 };
		} else if (fs->outline) {
			const bool exact = design > 0 && req->size % design == 0;
			*chosen = { -1, req->size, exact, 0, false, {}, 0 };
			if (!exact)
				tell_inexact(req->size, design, fs, col);
		} else {
			size_tried t[most_ppem];
			int n = 0;
			for (int i = fs->count - 1; i >= 0 && n < most_ppem; i--) {
				bool dup = false;
				for (int k = 0; k < n; k++)
					dup = dup || t[k].ppem == fs->list[i].ppem;
				if (!dup)
					t[n++].ppem = fs->list[i].ppem;
			}
			char list[128];
			format_ppems(t, n, list, sizeof list, false);
			snprintf(why, font_error_size, "this font has no size of %d pixels; its sizes are %s pixels",
				 req->size, list);
			return false;
		}
		return measure(rd, req, chosen, j, why);
	}
	// The exact sizes, largest first: the strikes (the tallest line of
	// a size first) and the design size.
	size_tried tried[most_ppem + 1];
	int n = 0;
	for (;;) {
		int best = -1;
		for (int i = 0; i < fs->count; i++) {
			bool done = false;
			for (int k = 0; k < n; k++)
				done = done || tried[k].ppem == fs->list[i].ppem;
			if (!done && (best < 0 || fs->list[i].ppem > fs->list[best].ppem ||
				      (fs->list[i].ppem == fs->list[best].ppem && fs->list[i].height > fs->list[best].height)))
				best = i;
		}
		bool design_next = design > 0 && (best < 0 || design > fs->list[best].ppem);
		for (int k = 0; k < n; k++)
			design_next = design_next && tried[k].ppem != design;
		if (!design_next && best < 0)
			break;
		if (n == most_ppem + 1)
			break;
		size_tried *t = &tried[n++];
		*t = design_next ? size_tried{ -1, design, true, 0, false, {}, 0 }
				 : size_tried{ best, fs->list[best].ppem, true, 0, false, {}, 0 };
		if (!measure(rd, req, t, j, why))
			return false;
		if (size_fits(t, j, &by_ink, cell)) {
			*chosen = *t;
			return true;
		}
	}
	if (req->mode == mode_fzx && n > 0)
		tell_fzx_no_fit(tried, n, j, &by_ink, why);
	else
		tell_no_fit(tried, n, fs, &by_ink, cell, why);
	return false;
}

// "32-126, 160-255, 8364, ..." into out: the first ranges of codes the
// font holds, as many as a list of codes names.
void format_held(const font_reader *rd, char *out, size_t size)
{
	size_t used = 0;
	out[0] = '\0';
	long c = rd->next_code(rd->ctx, -1);
	for (int shown = 0; c >= 0 && used < size; shown++) {
		if (shown == listed_codes) {
			snprintf(out + used, size - used, ", ...");
			return;
		}
		long last = c, next;
		while ((next = rd->next_code(rd->ctx, last)) == last + 1)
			last = next;
		const char *sep = shown ? ", " : "";
		int w = last > c ? snprintf(out + used, size - used, "%s%ld-%ld", sep, c, last)
				 : snprintf(out + used, size - used, "%s%ld", sep, c);
		used += w > 0 ? (size_t)w : 0;
		c = next;
	}
	if (!out[0])
		snprintf(out, size, "none");
}

// The warnings of the codes missing and cut.
void tell_lists(const code_list *missing, const code_list *cut, const cell_shape *cell, bool invert,
		font_column *col)
{
	char list[256];
	if (missing->count) {
		format_codes(missing, list, sizeof list);
		const bool one = missing->count == 1;
		snprintf(col->warnings[0], sizeof col->warnings[0], "%d %s not in the font and %s %s: %s",
			 missing->count, one ? "character is" : "characters are", one ? "is" : "are",
			 invert ? "written all ink (a blank cell, inverted)" : "left blank", list);
	}
	if (cut->count) {
		format_codes(cut, list, sizeof list);
		snprintf(col->warnings[1], sizeof col->warnings[1], "%d %s past %s %d x %d cell and %s cut: %s",
			 cut->count, cut->count == 1 ? "character reaches" : "characters reach",
			 cut->count == 1 ? "its" : "their", cell->width, cell->height, cut->count == 1 ? "is" : "are",
			 list);
	}
}

// The glyphs drawn already, by glyph: a glyph a font gives many codes is
// rendered once. An open-addressed table of the index of the first code
// that drew each, and whether its ink was cut there.
struct drawn_glyphs {
	int *first = nullptr;  // an index into the codes asked; -1: free
	size_t slots = 0;      // a power of two, at least twice the codes
	bool *cut = nullptr;   // by index into the codes asked
};

bool start_drawn(drawn_glyphs *d, int codes)
{
	d->slots = 16;
	while (d->slots < 2 * (size_t)codes)
		d->slots *= 2;
	d->first = (int *)malloc(d->slots * sizeof *d->first);
	d->cut = (bool *)calloc((size_t)codes, sizeof *d->cut);
	if (d->first)
		for (size_t i = 0; i < d->slots; i++)
			d->first[i] = -1;
	return d->first && d->cut;
}

void end_drawn(drawn_glyphs *d)
{
	free(d->first);
	free(d->cut);
}

// The slot of glyph g: the first code that drew it, or a free one (-1)
// where none has; `glyphs` the glyph of each code asked.
int *drawn_slot(drawn_glyphs *d, long g, const long *glyphs)
{
	size_t s = (size_t)((unsigned long)g * 2654435761u) & (d->slots - 1);
	while (d->first[s] >= 0 && glyphs[d->first[s]] != g)
		s = (s + 1) & (d->slots - 1);
	return &d->first[s];
}

// The bitmaps of the codes asked into col's rows, placed by `at`, *inked
// set where any of them holds ink; false with col->error set.
bool draw_codes(const font_reader *rd, const font_request *req, const cell_shape *cell, const size_tried *at,
		const judged *j, bool unicode, font_column *col, bool *inked)
{
	const placement pl = place_ink(&at->ink, at->ascent, req, cell->width, cell->height);
	code_list missing, cut;
	drawn_glyphs seen;
	if (!start_drawn(&seen, j->count)) {
		end_drawn(&seen);
		return tell_no_memory(col->error);
	}
	for (int i = 0; i < j->count; i++) {
		const int code = j->from + i;
		if (j->glyphs[i] < 0) {
			// DEL has no glyph: blank is what it is, unless it
			// stands for the Spectrum's copyright sign.
			if (code != 127 || req->spectrum)
				add_code(&missing, code);
			continue;
		}
		unsigned char *rows = col->rows + (size_t)(i / cell->codes) * (size_t)cell->height;
		const int shift = i % cell->codes * cell->width;
		int *slot = drawn_slot(&seen, j->glyphs[i], j->glyphs);
		bool was_cut;
		if (*slot >= 0) {
			// Drawn already for an earlier code: its cell's pixels
			// are copied, as the glyph lands alike in every cell.
			const int k = *slot;
			const unsigned char *from = col->rows + (size_t)(k / cell->codes) * (size_t)cell->height;
			const int from_shift = k % cell->codes * cell->width;
			const unsigned mask = (1u << cell->width) - 1;
			for (int y = 0; y < cell->height; y++)
				rows[y] |= (unsigned char)((from[y] >> from_shift & mask) << shift);
			was_cut = seen.cut[k];
		} else {
			glyph_bitmap b;
			if (!rd->bitmap(rd->ctx, j->glyphs[i], &b, col->error)) {
				end_drawn(&seen);
				return false;
			}
			was_cut = draw_glyph(&b, place_glyph(&pl, b.left, b.top), cell, rows, shift, inked);
			*slot = i;
			seen.cut[i] = was_cut;
		}
		if (was_cut)
			add_code(&cut, code);
	}
	end_drawn(&seen);
	tell_lists(&missing, &cut, cell, req->invert, col);
	if (j->wants_signs && !unicode)
		snprintf(col->warnings[2], sizeof col->warnings[2],
			 "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, pound and "
			 "copyright signs: 94, 96 and 127 are the font's own glyphs of those codes");
	return true;
}

// A character of mode fzx drawn on its box: a byte a pixel, `width` by
// `rows`, its top left pixel `left` columns right of the pen's origin and
// `top` rows below the line's top.
struct fzx_canvas {
	unsigned char *px;  // most_glyph_pixels x most_glyph_pixels
	int width, rows, left, top;
};

// Draws the bitmap onto the canvas, the line's top `line_top` rows above
// the baseline; ink off the canvas, or above the line's top, is lost:
// whether any was.
bool paint(const glyph_bitmap *b, int line_top, fzx_canvas *cv)
{
	bool cut = false;
	each_ink(b, [&](int x, int y) {
		const int ly = line_top - b->top + y, cy = ly - cv->top, cx = b->left + x - cv->left;
		if (ly < 0 || cx < 0 || cx >= cv->width || cy < 0 || cy >= cv->rows)
			cut = true;
		else
			cv->px[(size_t)cy * most_glyph_pixels + (size_t)cx] = 1;
	});
	return cut;
}

// The warnings of mode fzx's characters cut and kerned.
void tell_fzx_lists(const code_list *cut, const code_list *kerned, font_column *col)
{
	char list[256];
	if (cut->count) {
		format_codes(cut, list, sizeof list);
		const bool one = cut->count == 1;
		snprintf(col->warnings[1], sizeof col->warnings[1],
			 "%d %s past the %d columns of an FZX character or above its line and %s cut: %s", cut->count,
			 one ? "character reaches" : "characters reach", fzx_width_most, one ? "is" : "are", list);
	}
	if (kerned->count) {
		format_codes(kerned, list, sizeof list);
		const bool one = kerned->count == 1;
		snprintf(col->warnings[4], sizeof col->warnings[4],
			 "%d %s more than %d pixels left of the pen, the most an FZX kern moves one, and %s "
			 "kerned %d: %s",
			 kerned->count, one ? "character's ink starts" : "characters' ink starts", fzx_kern_most,
			 one ? "is" : "are", fzx_kern_most, list);
	}
}

// Mode fzx: the codes asked, at the size `at`, into col->fzx, each glyph
// trimmed to its ink (with -i, flipped on its advance by the line first):
// its width the ink's columns, its shift its first ink row's from the
// line's top, its kern the columns its ink starts left of the pen. The
// entries below the first code asked are blank, 1 pixel wide, and so are
// the codes the font lacks; a character with no ink is a space of its
// advance. *inked set where any holds ink; false with col->error set.
bool make_fzx(const font_reader *rd, const font_request *req, const size_tried *at, const judged *j, font_column *col,
	      bool *inked)
{
	int top;
	const int height = fzx_line(at, req, &top);
	if (height > fzx_height_most) {
		snprintf(col->error, sizeof col->error,
			 "this font's line is %d rows at %d pixels an em; an FZX font's line is at most %d", height,
			 at->ppem, fzx_height_most);
		return false;
	}
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	fzx_canvas cv = {};
	cv.px = (unsigned char *)malloc((size_t)most_glyph_pixels * most_glyph_pixels);
	// The advance of each code without ink, a space once the tracking
	// is known; -1: a character put, or a code below the first asked.
	int *space = (int *)malloc((size_t)fzx_chars_most * sizeof *space);
	if (!f || !cv.px || !space) {
		free(f);
		free(cv.px);
		free(space);
		return tell_no_memory(col->error);
	}
	f->height = height;
	f->last = j->from + j->count - 1;
	// How often each right side bearing is met, for the tracking (a
	// byte: those past it count as its most).
	enum { bearing_most = 255 };
	int bearings[bearing_most + 1] = {};
	code_list missing, cut, kerned;
	for (int c = fzx_first; c <= f->last; c++)
		space[c - fzx_first] = c < j->from ? 0 : -1;
	bool ok = true;
	for (int i = 0; i < j->count && ok; i++) {
		const int code = j->from + i;
		const glyph_metrics &m = j->m[i];
		int &sp = space[code - fzx_first];
		if (j->glyphs[i] < 0) {
			if (code != 127 || req->spectrum)
				add_code(&missing, code);
			sp = 0;
			continue;
		}
		glyph_bitmap b;
		if (!(ok = rd->bitmap(rd->ctx, j->glyphs[i], &b, col->error)))
			break;
		// The box: the bitmap's own, or with -i the advance by the
		// line. Its pixels past most_glyph_pixels are those of a line
		// or an advance the size's metrics allowed; they are cut.
		if (req->invert) {
			cv.left = 0;
			cv.top = 0;
			cv.width = m.advance;
			cv.rows = height;
		} else {
			cv.left = b.left;
			cv.top = top - b.top;
			cv.width = b.width;
			cv.rows = b.rows;
		}
		cv.width = cv.width < 0 ? 0 : cv.width > most_glyph_pixels ? most_glyph_pixels : cv.width;
		cv.rows = cv.rows > most_glyph_pixels ? most_glyph_pixels : cv.rows;
		for (int y = 0; y < cv.rows; y++)
			memset(cv.px + (size_t)y * most_glyph_pixels, 0, (size_t)cv.width);
		bool was_cut = paint(&b, top, &cv);
		if (req->invert)
			for (int y = 0; y < cv.rows; y++)
				for (int x = 0; x < cv.width; x++)
					cv.px[(size_t)y * most_glyph_pixels + (size_t)x] ^= 1;
		// The ink's box on the canvas.
		int x0 = cv.width, x1 = -1, y0 = cv.rows, y1 = -1;
		for (int y = 0; y < cv.rows; y++)
			for (int x = 0; x < cv.width; x++)
				if (cv.px[(size_t)y * most_glyph_pixels + (size_t)x]) {
					x0 = x < x0 ? x : x0;
					x1 = x > x1 ? x : x1;
					y0 = y < y0 ? y : y0;
					y1 = y > y1 ? y : y1;
				}
		if (x1 < 0) {
			sp = m.advance > 0 ? m.advance : 0;
			if (was_cut)
				add_code(&cut, code);
			continue;
		}
		*inked = true;
		int width = x1 - x0 + 1;
		if (width > fzx_width_most) {
			// Only at an explicit --size: the size chosen holds
			// every character within the width.
			width = fzx_width_most;
			was_cut = true;
		}
		const int left = cv.left + x0;
		int kern = left < 0 ? -left : 0;
		if (kern > fzx_kern_most) {
			kern = fzx_kern_most;
			add_code(&kerned, code);
		}
		const int bearing = m.advance - (left + x1 - x0 + 1);
		bearings[bearing < 0 ? 0 : bearing > bearing_most ? bearing_most : bearing]++;
		uint16_t rows[most_glyph_pixels];
		for (int y = y0; y <= y1; y++) {
			const unsigned char *p = cv.px + (size_t)y * most_glyph_pixels + (size_t)x0;
			uint16_t v = 0;
			for (int x = 0; x < width; x++)
				v = (uint16_t)(v | (p[x] ? 0x8000u >> x : 0));
			rows[y - y0] = v;
		}
		if (was_cut)
			add_code(&cut, code);
		if (!fzx_put(f, code, width, kern, cv.top + y0, rows, y1 - y0 + 1)) {
			snprintf(col->error, sizeof col->error,
				 "the characters of this font hold more than %d rows, the most an FZX font's can",
				 fzx_pool_rows);
			ok = false;
		}
	}
	if (ok) {
		// The tracking: --tracking's, else the right side bearing most
		// characters written have (the least of those tied), else 1.
		int most = 0;
		f->tracking = 1;
		for (int v = 0; v <= bearing_most; v++)
			if (bearings[v] > most) {
				most = bearings[v];
				f->tracking = v;
			}
		if (req->tracking >= 0)
			f->tracking = req->tracking;
		for (int c = fzx_first; c <= f->last; c++)
			if (space[c - fzx_first] >= 0)
				fzx_put_blank(f, c, space[c - fzx_first] > 0 ? space[c - fzx_first] : f->tracking + 1);
		const code_list none;
		tell_lists(&missing, &none, nullptr, false, col);
		tell_fzx_lists(&cut, &kerned, col);
		col->fzx = f;
	} else {
		free(f);
	}
	free(cv.px);
	free(space);
	return ok;
}

}  // namespace

bool tell_damaged(char *why, const char *reason)
{
	snprintf(why, font_error_size, "not a valid font file: %s", reason);
	return false;
}

bool tell_no_memory(char *why)
{
	snprintf(why, font_error_size, "out of memory");
	return false;
}

bool tell_past_budget(char *why)
{
	snprintf(why, font_error_size, "reading this font takes more than %zu MiB of memory, the most fontdefb gives it",
		 font_memory_budget >> 20);
	return false;
}

bool draw_cells(const font_reader *rd, const font_request *req, font_column *col)
{
	col->rows = nullptr;
	col->size = 0;
	col->fzx = nullptr;
	const bool fzx = req->mode == mode_fzx;
	if ((req->mode != 32 && req->mode != 64 && !fzx) || req->codes_from < 0 || req->codes_to < req->codes_from ||
	    req->codes_to > 0x10ffff) {
		snprintf(col->error, sizeof col->error, "mode %d with the codes %d to %d cannot be drawn", req->mode,
			 req->codes_from, req->codes_to);
		return false;
	}
	if (fzx && (req->codes_from < fzx_first || req->codes_to > fzx_last_most)) {
		snprintf(col->error, sizeof col->error,
			 "an FZX font holds the codes %d to %d, and --codes asks for %d to %d", fzx_first,
			 fzx_last_most, req->codes_from, req->codes_to);
		return false;
	}
	// Mode fzx has no cell; its shape here only makes a group a code.
	const cell_shape cell = req->mode == 64 ? cell_shape{ 4, 6, 2 } : cell_shape{ 8, 8, 1 };
	// In mode 64 a pair is written whole: the even code at or below FROM
	// and the odd one at or above TO are drawn too.
	const int from = req->mode == 64 ? req->codes_from & ~1 : req->codes_from;
	const int to = req->mode == 64 ? req->codes_to | 1 : req->codes_to;
	col->first = from;
	font_sizes fs = {};
	if (!rd->sizes(rd->ctx, &fs, col->error))
		return false;
	judged j = {};
	j.from = from;
	j.count = to - from + 1;
	for (int c = font_default_from; c <= font_default_to; c++)
		if (c < from || c > to)
			j.codes[j.extra++] = c;
	const size_t n = (size_t)(j.count + j.extra);
	j.glyphs = (long *)malloc(n * sizeof *j.glyphs);
	j.m = (glyph_metrics *)malloc(n * sizeof *j.m);
	bool ok = j.glyphs && j.m;
	if (!ok)
		tell_no_memory(col->error);
	if (ok)
		look_up(rd, req, fs.unicode, &j);
	size_tried at = {};
	if (ok && !choose_size(rd, &fs, req, &cell, &j, &at, col)) {
		// A font none of whose faces holds a code asked is told of as
		// that, whatever its sizes.
		ok = !j.asked_held;
		if (ok)
			col->error[0] = '\0';
	}
	if (ok) {
		bool any = false;
		for (int i = 0; i < j.count; i++)
			any = any || j.glyphs[i] >= 0;
		if (!any) {
			// Nothing of the font would be written: the run fails,
			// as one whose image holds none of the codes asked.
			col->none_held = true;
			format_held(rd, col->held, sizeof col->held);
			for (int i = 0; i < font_warning_slots; i++)
				col->warnings[i][0] = '\0';
		}
	}
	if (ok && !col->none_held && fzx) {
		bool inked = false;
		ok = make_fzx(rd, req, &at, &j, col, &inked);
		col->inkless = ok && !inked;
	} else if (ok && !col->none_held) {
		col->size = (size_t)(j.count / cell.codes) * (size_t)cell.height;
		col->rows = (unsigned char *)calloc(col->size, 1);
		bool inked = false;
		ok = col->rows ? draw_codes(rd, req, &cell, &at, &j, at.unicode, col, &inked) : tell_no_memory(col->error);
		// Glyphs held but without ink (a space): drawn, blank; the
		// caller judges whether a run of only those is one.
		col->inkless = ok && !inked;
	}
	free(j.glyphs);
	free(j.m);
	if (!ok || col->none_held) {
		free(col->rows);
		col->rows = nullptr;
		col->size = 0;
		free(col->fzx);
		col->fzx = nullptr;
	}
	// A run that fails is told of by its error alone.
	if (!ok)
		for (int i = 0; i < font_warning_slots; i++)
			col->warnings[i][0] = '\0';
	return ok;
}
