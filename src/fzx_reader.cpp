// An FZX font, decoded already (fzx_font.cpp), read as a font file for
// mode 32 or 64: font_cells.cpp draws its characters into the cells by
// the rules of every font file.
//
// An FZX font has one size and no baseline, as a console font: its one
// strike is as wide as its widest character and as tall as its height,
// and its characters stand from the top of the line, all their rows above
// the baseline, which lies at the height. A character's left edge is the
// pen's origin: the kern moves it towards the one before when the font is
// printed, which a cell has no use for. Its codes are its own (FZX has no
// map; 32 to 127 are ASCII, and a Spectrum font draws its own signs at
// 94, 96 and 127), each from 32 to the last code one glyph of that number,
// blank ones a space.

#include "font_cells.h"
#include "fzx_font.h"

#include <cstdlib>

namespace {

struct fzx_source {
	const fzx_font *f;
	unsigned char *bytes;  // the pool, two bytes a row, the leftmost pixel
	                       // the high bit of the first
	cell_size size;
};

bool fzx_sizes(void *ctx, font_sizes *out, char *)
{
	fzx_source *s = (fzx_source *)ctx;
	*out = { &s->size, 1, false, false };
	return true;
}

bool fzx_set_size(void *ctx, int, int, bool, font_at_size *out, char *)
{
	const fzx_source *s = (const fzx_source *)ctx;
	*out = { s->f->height, false, s->f->height };
	return true;
}

long fzx_glyph(void *ctx, uint32_t u)
{
	const fzx_source *s = (const fzx_source *)ctx;
	return u >= (uint32_t)fzx_first && u <= (uint32_t)s->f->last ? (long)u : -1;
}

long fzx_next_code(void *ctx, long after)
{
	const fzx_source *s = (const fzx_source *)ctx;
	const long next = after < fzx_first ? fzx_first : after + 1;
	return next <= s->f->last ? next : -1;
}

bool fzx_bitmap(void *ctx, long glyph, glyph_bitmap *b, char *)
{
	const fzx_source *s = (const fzx_source *)ctx;
	const fzx_char &ch = fzx_of(s->f, (int)glyph);
	*b = { s->bytes + 2 * (size_t)ch.at, 2, ch.width, ch.rows, 0, s->f->height - ch.shift };
	return true;
}

// The box of a character's ink: a definition may hold blank columns and
// rows that a file's writer left in.
bool fzx_metrics(void *ctx, long glyph, glyph_metrics *m, char *why)
{
	const fzx_source *s = (const fzx_source *)ctx;
	glyph_bitmap b;
	fzx_bitmap(ctx, glyph, &b, why);
	const int advance = fzx_of(s->f, (int)glyph).width + s->f->tracking;
	*m = ink_metrics(b.width, b.rows, b.left, b.top, advance,
			 [&](int k, int y) { return b.first[y * b.pitch + k]; });
	return true;
}

}  // namespace

bool draw_fzx(const fzx_font *f, const font_request *req, font_column *col)
{
	col->rows = nullptr;
	col->size = 0;
	fzx_source s = { f, (unsigned char *)malloc(2 * (size_t)f->used + 1), {} };
	if (!s.bytes)
		return tell_no_memory(col->error);
	for (uint32_t i = 0; i < f->used; i++) {
		s.bytes[2 * i] = (unsigned char)(f->pool[i] >> 8);
		s.bytes[2 * i + 1] = (unsigned char)(f->pool[i] & 0xff);
	}
	int widest = 1;
	for (int c = fzx_first; c <= f->last; c++)
		widest = fzx_of(f, c).width > widest ? fzx_of(f, c).width : widest;
	s.size = { widest, f->height, f->height };
	const font_reader rd = { &s, fzx_sizes, nullptr, fzx_set_size, fzx_glyph, fzx_metrics, fzx_bitmap,
				 fzx_next_code };
	const bool ok = draw_cells(&rd, req, col);
	free(s.bytes);
	return ok;
}
