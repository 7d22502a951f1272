// Unit tests of the cell layer through a reader of the tests' own, whose
// sizes, outlines, metrics and bitmaps are chosen here: the size chosen,
// where a glyph lands and what is cut, the signs' fallback, a font of
// which nothing is drawn and a reader's failure, each seen without a font
// format in between.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "font_cells.h"
#include "fzx_font.h"

namespace {

// A glyph: its rows (`#` ink), and where its top left pixel lies from the
// pen's origin and the baseline.
struct fake_glyph {
	std::vector<std::string> rows;
	int left = 0, top = 0;
	int advance = -1;  // -1: its bitmap's width
};

struct fake_font {
	std::vector<cell_size> strikes;
	bool outline = false;
	bool unicode = true;
	int ascent = 7;
	int line = 0;  // rows from a baseline to the next; 0: unknown
	std::map<uint32_t, long> codes;  // code to glyph
	// The glyphs at each pixels an em; at 0, those of every other size.
	std::map<int, std::map<long, fake_glyph>> glyphs;
	std::map<long, std::vector<long>> outlines;  // in units of 1000 an em
	std::string failing;                         // the call that fails
	// The sizes the layer set, in turn: "PICK@PPEM", "~" where not exact.
	std::string set;
	int ppem = 0;
	std::vector<unsigned char> bits;
	std::map<long, int> bitmaps;  // the bitmaps asked of each glyph
};

bool fails(const fake_font *f, const char *call, char *why)
{
	return f->failing == call && !tell_damaged(why, (std::string("its ") + call + " fails").c_str());
}

const fake_glyph &glyph_at(const fake_font *f, long glyph)
{
	auto at = f->glyphs.find(f->ppem);
	if (at != f->glyphs.end() && at->second.count(glyph))
		return at->second.at(glyph);
	return f->glyphs.at(0).at(glyph);
}

int width_of(const fake_glyph &g)
{
	return g.rows.empty() ? 0 : (int)g.rows[0].size();
}

bool fake_sizes(void *ctx, font_sizes *out, char *why)
{
	fake_font *f = (fake_font *)ctx;
	*out = { f->strikes.data(), (int)f->strikes.size(), f->outline, f->unicode };
	return !fails(f, "sizes", why);
}

bool fake_outline(void *ctx, long glyph, glyph_outline *o, char *why)
{
	fake_font *f = (fake_font *)ctx;
	const std::vector<long> &c = f->outlines.at(glyph);
	*o = { c.data(), (int)c.size(), 1000, 1000 };
	return !fails(f, "outline", why);
}

bool fake_set_size(void *ctx, int pick, int ppem, bool exact, font_at_size *out, char *why)
{
	fake_font *f = (fake_font *)ctx;
	f->set += (f->set.empty() ? "" : " ") + std::to_string(pick) + "@" + std::to_string(ppem) + (exact ? "" : "~");
	f->ppem = pick >= 0 ? f->strikes.at((size_t)pick).ppem : ppem;
	*out = { f->ascent, f->unicode, f->line };
	return !fails(f, "set_size", why);
}

long fake_glyph_of(void *ctx, uint32_t u)
{
	const fake_font *f = (const fake_font *)ctx;
	auto it = f->codes.find(u);
	return it == f->codes.end() ? -1 : it->second;
}

bool fake_metrics(void *ctx, long glyph, glyph_metrics *m, char *why)
{
	const fake_font *f = (const fake_font *)ctx;
	const fake_glyph &g = glyph_at(f, glyph);
	*m = { width_of(g), (int)g.rows.size(), g.left, g.top, g.advance >= 0 ? g.advance : width_of(g) };
	return !fails(f, "metrics", why);
}

bool fake_bitmap(void *ctx, long glyph, glyph_bitmap *b, char *why)
{
	fake_font *f = (fake_font *)ctx;
	f->bitmaps[glyph]++;
	const fake_glyph &g = glyph_at(f, glyph);
	const int width = width_of(g);
	const size_t pitch = ((size_t)width + 7) / 8;
	f->bits.assign(pitch * g.rows.size() + 1, 0);
	for (size_t y = 0; y < g.rows.size(); y++)
		for (size_t x = 0; x < (size_t)width; x++)
			if (g.rows[y][x] == '#')
				f->bits[y * pitch + x / 8] |= (unsigned char)(0x80 >> (x % 8));
	*b = { f->bits.data(), (ptrdiff_t)pitch, width, (int)g.rows.size(), g.left, g.top };
	return !fails(f, "bitmap", why);
}

long fake_next_code(void *ctx, long after)
{
	const fake_font *f = (const fake_font *)ctx;
	auto it = f->codes.upper_bound(after < 0 ? 0 : (uint32_t)after);
	if (after < 0)
		it = f->codes.begin();
	return it == f->codes.end() ? -1 : (long)it->first;
}

struct drawn {
	bool ok = false;
	std::vector<unsigned char> rows;
	bool rows_null = false;
	std::string error;
	std::string warnings[font_warning_slots];
	// Mode fzx: the font's height and tracking, and each character as
	// "WIDTH/SHIFT/KERN:ROWS", its rows in hex.
	int height = -1, tracking = -1;
	std::map<int, std::string> chars;
	bool none_held = false;
	std::string held;
	bool inkless = false;
};

drawn draw(fake_font *f, const font_request &req)
{
	const font_reader rd = { f, fake_sizes, fake_outline, fake_set_size, fake_glyph_of, fake_metrics, fake_bitmap,
				 fake_next_code };
	font_column col;
	drawn d;
	d.ok = draw_cells(&rd, &req, &col);
	d.rows.assign(col.rows, col.rows + col.size);
	d.rows_null = col.rows == nullptr;
	d.inkless = col.inkless;
	free(col.rows);
	if (const fzx_font *z = col.fzx) {
		d.height = z->height;
		d.tracking = z->tracking;
		for (int c = fzx_first; c <= z->last; c++) {
			const fzx_char &ch = fzx_of(z, c);
			char text[64];
			snprintf(text, sizeof text, "%d/%d/%d:", ch.width, ch.shift, ch.kern);
			std::string v = text;
			for (int y = 0; y < ch.rows; y++) {
				snprintf(text, sizeof text, "%s%04x", y ? " " : "", z->pool[ch.at + (uint32_t)y]);
				v += text;
			}
			d.chars[c] = v;
		}
	}
	free(col.fzx);
	d.error = col.error;
	for (int i = 0; i < font_warning_slots; i++)
		d.warnings[i] = col.warnings[i];
	d.none_held = col.none_held;
	d.held = col.held;
	return d;
}

font_request codes(int mode, int from, int to, int size = 0, int ascent = -1)
{
	font_request r;
	r.mode = mode;
	r.codes_from = from;
	r.codes_to = to;
	r.size = size;
	r.ascent = ascent;
	return r;
}

// A block of ink w x h, its bottom row one below the baseline.
fake_glyph block(int w, int h)
{
	return { std::vector<std::string>((size_t)h, std::string((size_t)w, '#')), 0, h - 1 };
}

// A font holding code 65 alone: its strikes; an outline (none: a bitmap
// font); and the ink of 65 at each pixels an em (0: every other size).
fake_font sized_font(std::vector<cell_size> strikes, std::vector<long> outline,
		     std::map<int, std::pair<int, int>> ink)
{
	fake_font f;
	f.strikes = std::move(strikes);
	f.outline = !outline.empty();
	f.outlines[1] = std::move(outline);
	f.codes[65] = 1;
	for (const auto &i : ink)
		f.glyphs[i.first][1] = block(i.second.first, i.second.second);
	return f;
}

// The size: --size picks the tallest strike of its pixels an em, or an
// outline drawn there (exact where it is a multiple of the design size,
// else told of); without it the exact sizes (strikes, and an outline's
// design size: the smallest pixels an em at which its points fall on
// whole pixels) are tried largest first, and the first whose ink fits the
// cell is drawn. Refusals name the sizes tried and the ink they take.
TEST(FontCells, ChoosesTheSize)
{
	const std::vector<cell_size> four = { { 6, 6, 6 }, { 8, 8, 8 }, { 8, 10, 8 }, { 9, 12, 12 } };
	const std::map<int, std::pair<int, int>> four_ink = { { 6, { 5, 6 } }, { 8, { 7, 8 } }, { 12, { 9, 11 } } };
	// Multiples of 125 of 1000 fall on whole pixels at 8, 16, ...; 126
	// within 1/64 of a pixel of one at 8; multiples of 100 at 10, 20, ...;
	// 3 and 125 together at none up to 256.
	const std::vector<long> at_8 = { 0, 0, 125, 250, 875, 1000, 126, 0 }, at_10 = { 0, 100 }, no_grid = { 3, 125 };
	const std::map<int, std::pair<int, int>> outline_ink = { { 0, { 7, 7 } }, { 8, { 6, 7 } }, { 10, { 9, 9 } } };
	const std::string no_fit_64 =
		"this font is drawn 6, 8 and 12 pixels an em, where its characters take 5 x 6, 7 x 8 and 9 x 11 "
		"pixels; a mode 64 character is 4 x 6: give --size N to draw it cut at one of them, or use mode 32";
	const std::string between = "at 12 pixels an em the outlines fall between pixels: the characters are FreeType's "
				    "approximation; this font is drawn 8 pixels an em";
	const struct {
		const char *what;
		fake_font font;
		font_request req;
		const char *set, *error, *inexact;
		bool cut;
	} cases[] = {
		{ "--size: the tallest strike of it", sized_font(four, {}, four_ink), codes(32, 65, 65, 8), "2@8", "", "",
		  false },
		{ "--size: a strike too big, drawn cut", sized_font(four, {}, four_ink), codes(32, 65, 65, 12), "3@12", "",
		  "", true },
		{ "the largest that fits", sized_font(four, {}, four_ink), codes(32, 65, 65), "3@12 2@8", "", "", false },
		{ "--size it has not", sized_font(four, {}, four_ink), codes(32, 65, 65, 7), "",
		  "this font has no size of 7 pixels; its sizes are 6, 8 and 12 pixels", "", false },
		{ "no strike fits",
		  sized_font({ { 9, 12, 12 }, { 9, 10, 10 } }, {}, { { 12, { 9, 11 } }, { 10, { 9, 9 } } }),
		  codes(32, 65, 65), "0@12 1@10",
		  "this font is drawn 10 and 12 pixels an em, where its characters take 9 x 9 and 9 x 11 pixels; a mode "
		  "32 character is 8 x 8: give --size N to draw it cut at one of them",
		  "", false },
		{ "no strike fits either mode",
		  sized_font({ { 9, 12, 12 }, { 9, 10, 10 } }, {}, { { 12, { 9, 11 } }, { 10, { 9, 9 } } }),
		  codes(64, 65, 65), "0@12 1@10",
		  "this font is drawn 10 and 12 pixels an em, where its characters take 9 x 9 and 9 x 11 pixels; a mode "
		  "64 character is 4 x 6: give --size N to draw it cut at one of them",
		  "", false },
		{ "no strike fits mode 64, some mode 32", sized_font(four, {}, four_ink), codes(64, 65, 65),
		  "3@12 2@8 0@6", no_fit_64.c_str(), "", false },
		{ "an outline's design size", sized_font({}, at_8, outline_ink), codes(32, 65, 65), "-1@8", "", "", false },
		{ "the design size does not fit", sized_font({}, at_8, outline_ink), codes(64, 65, 65), "-1@8",
		  "this font is drawn 8 pixels an em, where its characters take 6 x 7 pixels; a mode 64 character is 4 x "
		  "6: give --size N to draw it at another size, or use mode 32",
		  "", false },
		{ "an outline on no grid", sized_font({}, no_grid, outline_ink), codes(32, 65, 65), "",
		  "this font's outlines lie on no pixel grid, so FreeType can only approximate it: give --size N to "
		  "have it drawn so",
		  "", false },
		{ "--size twice the design size", sized_font({}, at_8, outline_ink), codes(32, 65, 65, 16), "-1@16", "",
		  "", false },
		{ "--size off the design grid", sized_font({}, at_8, outline_ink), codes(32, 65, 65, 12), "-1@12~", "",
		  between.c_str(), false },
		{ "--size, no grid", sized_font({}, no_grid, outline_ink), codes(32, 65, 65, 6), "-1@6~", "",
		  "at 6 pixels an em the outlines fall between pixels: the characters are FreeType's approximation; "
		  "this font lies on no pixel grid",
		  false },
		{ "design size and strike, largest first", sized_font({ { 8, 8, 8 } }, at_10, outline_ink),
		  codes(32, 65, 65), "-1@10 0@8", "", "", false },
		{ "--size of a strike of an outline font", sized_font({ { 8, 8, 8 } }, no_grid, outline_ink),
		  codes(32, 65, 65, 8), "0@8", "", "", false },
		{ "--size off the grid, the strikes named", sized_font({ { 8, 8, 8 } }, no_grid, outline_ink),
		  codes(32, 65, 65, 12), "-1@12~", "", between.c_str(), false },
	};
	for (auto c : cases) {
		SCOPED_TRACE(c.what);
		drawn d = draw(&c.font, c.req);
		EXPECT_EQ(c.font.set, c.set);
		EXPECT_EQ(d.ok, !c.error[0]);
		EXPECT_EQ(d.error, c.error);
		EXPECT_EQ(d.rows_null, c.error[0] != 0);
		EXPECT_EQ(d.warnings[3], c.inexact);
		EXPECT_EQ(d.warnings[1], c.cut ? "1 character reaches past its 8 x 8 cell and is cut: 65 A" : "");
	}
}

// Ink one pixel past an edge of the cell, from the pen's origin at column
// 0 and the baseline at the font's ascent, is moved in where the ink of
// all the characters judged (those asked and the rest of 32-127) fits
// the cell, so that a size fits; where it cannot fit, or --ascent sets
// the baseline, it is cut and told, and lands in no other cell: in mode
// 64 the right edge of an even code's cell is the left edge of the odd
// one's, and the top of a cell the bottom of the one above.
TEST(FontCells, MovesInkInOrCutsItPastEachEdge)
{
	const int none = 99;
	const struct {
		const char *what;
		int mode;
		int left, top;          // code 66's one pixel
		int left_40, top_40;    // and code 40's, not asked; none: no 40
		int size, ascent;
		int row, byte;          // where 66's pixel lands in its group; none: cut
	} cases[] = {
		{ "mode 32 inside", 32, 0, 7, none, none, 0, -1, 0, 0x01 },
		{ "mode 32 past the left, moved", 32, -1, 7, none, none, 0, -1, 0, 0x01 },
		{ "mode 32 past the right, moved", 32, 8, 7, none, none, 0, -1, 0, 0x80 },
		{ "mode 32 past the top, moved", 32, 0, 8, none, none, 0, -1, 0, 0x01 },
		{ "mode 32 past the bottom, moved", 32, 0, -1, none, none, 0, -1, 7, 0x01 },
		{ "mode 32 two fit once moved", 32, -1, 7, 6, 0, 0, -1, 0, 0x01 },
		{ "mode 32 past the left, cut", 32, -1, 7, 8, 7, 8, -1, none, 0 },
		{ "mode 32 past the right, cut", 32, 8, 7, -1, 7, 8, -1, none, 0 },
		{ "mode 32 past the top, cut", 32, 0, 8, 0, -1, 8, -1, none, 0 },
		{ "mode 32 past the bottom, cut", 32, 0, -1, 0, 8, 8, -1, none, 0 },
		{ "mode 32 --ascent past the top", 32, 0, 7, none, none, 0, 6, none, 0 },
		{ "mode 64 inside", 64, 3, 2, none, none, 0, -1, 5, 0x08 },
		{ "mode 64 past the left, moved", 64, -1, 2, none, none, 0, -1, 5, 0x01 },
		{ "mode 64 past the right, moved", 64, 4, 2, none, none, 0, -1, 5, 0x08 },
		{ "mode 64 past the top, moved", 64, 0, 8, none, none, 0, -1, 0, 0x01 },
		{ "mode 64 past the bottom, moved", 64, 3, 1, none, none, 0, -1, 5, 0x08 },
		{ "mode 64 past the left, cut", 64, -1, 2, 4, 2, 8, -1, none, 0 },
		{ "mode 64 past the right, cut", 64, 4, 2, -1, 2, 8, -1, none, 0 },
		{ "mode 64 past the top, cut", 64, 0, 8, 0, 1, 8, -1, none, 0 },
		{ "mode 64 past the bottom, cut", 64, 0, 1, 0, 8, 8, -1, none, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.strikes = { { 8, 8, 8 } };
		f.codes[66] = 1;
		f.glyphs[0][1] = { { "#" }, c.left, c.top };
		if (c.left_40 != none) {
			f.codes[40] = 2;
			f.glyphs[0][2] = { { "#" }, c.left_40, c.top_40 };
		}
		// Mode 64 asks 65 and 66 and draws the whole pairs, 64 to 67.
		drawn d = draw(&f, codes(c.mode, 65, c.mode == 64 ? 66 : 67, c.size, c.ascent));
		ASSERT_TRUE(d.ok) << d.error;
		// Code 66 is the second group in mode 32 (65, 66, 67), the even
		// half of the second pair in mode 64 (64-65, 66-67).
		const size_t h = c.mode == 64 ? 6 : 8;
		std::vector<unsigned char> want((c.mode == 64 ? 2 : 3) * h, 0);
		if (c.row != none)
			want[h + (size_t)c.row] = (unsigned char)c.byte;
		EXPECT_EQ(d.rows, want);
		const std::string cell = c.mode == 64 ? "4 x 6" : "8 x 8";
		EXPECT_EQ(d.warnings[1], c.row == none ? "1 character reaches past its " + cell + " cell and is cut: 66 B" : "");
		// Ink cut off is ink held all the same.
		EXPECT_FALSE(d.inkless);
	}
}

// With --charset spectrum, 94, 96 and 127 are the up arrow, pound and
// copyright signs where a Unicode font has them, else the code's own
// glyph; a font without a Unicode map is told of. DEL without a glyph is
// blank, and missing only where it stands for the copyright sign.
TEST(FontCells, SpectrumSignsFallBack)
{
	// Each glyph a row of ink as wide as its number here.
	const std::map<uint32_t, int> widths = { { 94, 7 }, { 96, 1 }, { 127, 8 }, { 0xa3, 4 }, { 0x2191, 2 }, { 0xa9, 3 } };
	const std::string no_map = "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, pound "
				   "and copyright signs: 94, 96 and 127 are the font's own glyphs of those codes";
	const std::string blank = "characters are not in the font and are left blank: 95 _, 97 a, 98 b, 99 c, 100 d, ...";
	const struct {
		const char *what;
		std::vector<uint32_t> held;
		bool unicode, spectrum;
		unsigned char b94, b96, b127;
		int missing;
		std::string signs;
	} cases[] = {
		{ "the pound only", { 94, 96, 127, 0xa3 }, true, true, 0x7f, 0x0f, 0xff, 31, "" },
		{ "all three signs", { 94, 96, 127, 0xa3, 0x2191, 0xa9 }, true, true, 0x03, 0x0f, 0x07, 31, "" },
		{ "no Unicode map", { 94, 96, 127, 0xa3 }, false, true, 0x7f, 0x01, 0xff, 31, no_map },
		{ "ascii", { 94, 96, 127, 0xa3 }, true, false, 0x7f, 0x01, 0xff, 31, "" },
		{ "no DEL, spectrum", { 94, 96, 0xa3 }, true, true, 0x7f, 0x0f, 0, 32, "" },
		{ "no DEL, ascii", { 94, 96, 0xa3 }, true, false, 0x7f, 0x01, 0, 31, "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.strikes = { { 8, 8, 8 } };
		f.unicode = c.unicode;
		for (uint32_t u : c.held) {
			f.codes[u] = (long)u;
			f.glyphs[0][(long)u] = { { std::string((size_t)widths.at(u), '#') }, 0, 7 };
		}
		font_request r = codes(32, 94, 127);
		r.spectrum = c.spectrum;
		drawn d = draw(&f, r);
		ASSERT_TRUE(d.ok) << d.error;
		ASSERT_EQ(d.rows.size(), 34u * 8);
		EXPECT_EQ(d.rows[0], c.b94);
		EXPECT_EQ(d.rows[2 * 8], c.b96);
		EXPECT_EQ(d.rows[(127 - 94) * 8], c.b127);
		EXPECT_EQ(d.warnings[0], std::to_string(c.missing) + " " + blank);
		EXPECT_EQ(d.warnings[2], c.signs);
	}
}

// A font none of whose codes asked has ink writes no rows and tells no
// warning: the run fails, naming the first ranges of codes the font holds,
// and not for its size (its glyphs from 100 on fit no cell).
TEST(FontCells, NothingDrawnNamesWhatTheFontHolds)
{
	const struct {
		const char *what;
		std::vector<uint32_t> held;
		const char *listed;
	} cases[] = {
		{ "none asked", { 100, 200, 201, 202, 300 }, "100, 200-202, 300" },
		{ "more ranges than listed", { 200, 201, 202, 300, 400, 500, 600, 700 }, "200-202, 300, 400, 500, 600, ..." },
		{ "nothing at all", {}, "none" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.strikes = { { 8, 8, 8 } };
		for (uint32_t u : c.held) {
			f.codes[u] = (long)u;
			f.glyphs[0][(long)u] = u == 32 ? fake_glyph{} : u >= 100 ? block(9, 9) : block(3, 3);
		}
		drawn d = draw(&f, codes(32, 32, 34));
		EXPECT_TRUE(d.ok) << d.error;
		EXPECT_TRUE(d.none_held);
		EXPECT_EQ(d.held, c.listed);
		EXPECT_TRUE(d.rows_null);
		for (const std::string &w : d.warnings)
			EXPECT_EQ(w, "");
	}
}

// Characters held but blank, such as a space, are drawn: blank, and told
// of as holding no ink; the codes missing among them as missing.
TEST(FontCells, HeldBlankCharactersAreDrawn)
{
	const struct {
		const char *what;
		int from, to;
		bool inkless;
		const char *missing;
	} cases[] = {
		{ "a space alone", 32, 32, true, "" },
		{ "a space and codes missing", 32, 34, true, "2 characters are not in the font and are left blank: 33 !, 34 \"" },
		{ "a space and an inked one", 64, 65, false, "1 character is not in the font and is left blank: 64 @" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.strikes = { { 8, 8, 8 } };
		f.codes[32] = 32;
		f.glyphs[0][32] = fake_glyph{};
		f.codes[65] = 65;
		f.glyphs[0][65] = block(3, 3);
		drawn d = draw(&f, codes(32, c.from, c.to));
		EXPECT_TRUE(d.ok) << d.error;
		EXPECT_FALSE(d.none_held);
		EXPECT_EQ(d.inkless, c.inkless);
		EXPECT_EQ(d.rows.size(), (size_t)(c.to - c.from + 1) * 8);
		EXPECT_EQ(d.warnings[0], c.missing);
	}
}

// A glyph shared by many codes is drawn once, and each of its codes gets
// the cells it would have had from a glyph of its own.
TEST(FontCells, SharedGlyphDrawnOnceInEveryCell)
{
	fake_font shared, own;
	for (fake_font *f : { &shared, &own })
		f->strikes = { { 8, 8, 8 } };
	const fake_glyph shapes[] = { block(1, 1), block(2, 3), { { "#..#", ".##.", "#..#" }, 1, 4 }, block(4, 1) };
	for (uint32_t u = 32; u < 128; u++) {
		shared.codes[u] = (long)(u * 7 % 4);
		shared.glyphs[0][(long)(u * 7 % 4)] = shapes[u * 7 % 4];
		own.codes[u] = (long)u;
		own.glyphs[0][(long)u] = shapes[u * 7 % 4];
	}
	drawn a = draw(&shared, codes(32, 32, 127)), b = draw(&own, codes(32, 32, 127));
	ASSERT_TRUE(a.ok) << a.error;
	ASSERT_TRUE(b.ok) << b.error;
	EXPECT_TRUE(a.rows == b.rows);
	EXPECT_EQ(shared.bitmaps, (std::map<long, int>{ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } }));
	EXPECT_EQ(own.bitmaps.size(), 96u);
}

// A reader's failure at any step fails the draw with its message, no rows
// and none of the warnings the draw would have told.
TEST(FontCells, ReaderFailureHoldsNoRows)
{
	for (const char *call : { "", "sizes", "outline", "set_size", "metrics", "bitmap" }) {
		SCOPED_TRACE(call);
		// An outline drawn off its grid, codes 64 and 65 missing.
		fake_font f = sized_font({}, { 0, 125 }, { { 0, { 3, 3 } } });
		f.codes.erase(65);
		f.codes[66] = 1;
		f.failing = call;
		drawn d = draw(&f, codes(32, 64, 66, 12));
		EXPECT_EQ(d.ok, !call[0]);
		EXPECT_EQ(d.error, call[0] ? std::string("not a valid font file: its ") + call + " fails" : "");
		EXPECT_EQ(d.rows_null, call[0] != 0);
		EXPECT_EQ(d.warnings[0].empty(), call[0] != 0);
		EXPECT_EQ(d.warnings[3].empty(), call[0] != 0);
	}
}

// Mode fzx: each character is its ink, trimmed: its width the ink's
// columns, its shift its first ink row's from the line's top (the ascent,
// moved up by ink above it; past 15 rows, blank rows), its kern the
// columns its ink starts left of the pen (3 at the most, told). The
// tracking is the most common right side bearing; a character without
// ink a space of its advance less it; a code the font lacks, or below
// the first asked, 1 pixel wide. With -i each character is flipped on its
// advance by the line before it is trimmed.
TEST(FontCells, FzxCharactersAreTheirInk)
{
	fake_font f;
	f.strikes = { { 8, 8, 8 } };
	f.ascent = 6;
	f.line = 8;
	f.codes = { { 32, 0 }, { 65, 1 }, { 66, 2 }, { 67, 3 }, { 68, 4 } };
	// A: blank columns and rows about its ink, 2 columns right of the
	// pen, its advance 8 (a bearing of 2); B: 2 columns left of the pen,
	// its advance 2 (a bearing of 2); C: 5 left, advance 1 (a bearing of
	// 5); D: 1 row, 12 below the baseline.
	f.glyphs[0] = {
		{ 0, { {}, 0, 0, 5 } },
		{ 1, { { "......", "..##..", ".#..#.", "......" }, 1, 6, 8 } },
		{ 2, { { "##" }, -2, 6, 2 } },
		{ 3, { { "#" }, -5, 6, 1 } },
		{ 4, { { "#" }, 0, -12, 2 } },
	};
	font_request req = codes(mode_fzx, 64, 68);
	drawn d = draw(&f, req);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.height, 6 + 13);
	EXPECT_EQ(d.tracking, 2);
	EXPECT_EQ(d.chars.size(), 68u - 32 + 1);
	EXPECT_EQ(d.chars[32], "1/0/0:");  // below the codes asked
	EXPECT_EQ(d.chars[64], "1/0/0:");  // not in the font
	EXPECT_EQ(d.chars[65], "4/1/0:6000 9000");
	EXPECT_EQ(d.chars[66], "2/0/2:c000");
	EXPECT_EQ(d.chars[67], "1/0/3:8000");
	EXPECT_EQ(d.chars[68], "1/15/0:0000 0000 0000 8000");
	EXPECT_EQ(d.warnings[0], "1 character is not in the font and is left blank: 64 @");
	EXPECT_EQ(d.warnings[1], "");
	EXPECT_EQ(d.warnings[4], "1 character's ink starts more than 3 pixels left of the pen, the most an FZX kern "
				 "moves one, and is kerned 3: 67 C");

	// Bearings tied (B's 2, C's 5): the least.
	EXPECT_EQ(draw(&f, codes(mode_fzx, 66, 67)).tracking, 2);

	// The space's width is its advance less the tracking, given or found.
	req = codes(mode_fzx, 32, 65);
	d = draw(&f, req);
	EXPECT_EQ(d.tracking, 2);
	EXPECT_EQ(d.chars[32], "3/0/0:");
	req.tracking = 0;
	d = draw(&f, req);
	EXPECT_EQ(d.tracking, 0);
	EXPECT_EQ(d.chars[32], "5/0/0:");
	EXPECT_EQ(d.chars[65], "4/1/0:6000 9000");

	// Ink above the ascent moves the line's top up: every shift with it.
	f.glyphs[0][4] = { { "#" }, 0, 9, 2 };
	d = draw(&f, codes(mode_fzx, 65, 68));
	EXPECT_EQ(d.height, 9 + 2);
	EXPECT_EQ(d.chars[65], "4/4/0:6000 9000");
	EXPECT_EQ(d.chars[68], "1/0/0:8000");

	// -i: A flipped on its 8 columns by the line's 11 rows, then trimmed
	// (its box all ink but A's own pixels).
	req = codes(mode_fzx, 65, 65);
	req.invert = true;
	d = draw(&f, req);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.chars[65], "8/0/0:ff00 ff00 ff00 ff00 e700 db00 ff00 ff00 ff00 ff00 ff00");
	EXPECT_EQ(d.tracking, 0);
}

// The limits of an FZX font: codes 32 to 255; characters 16 pixels wide,
// a font of wider ones refused at its own size and cut at an explicit
// --size, told.
TEST(FontCells, FzxLimits)
{
	fake_font f = sized_font({ { 20, 8, 8 } }, {}, { { 0, { 17, 3 } } });
	for (auto range : { std::make_pair(31, 65), std::make_pair(65, 256) }) {
		drawn d = draw(&f, codes(mode_fzx, range.first, range.second));
		EXPECT_FALSE(d.ok);
		EXPECT_EQ(d.error, "an FZX font holds the codes 32 to 255, and --codes asks for " +
					   std::to_string(range.first) + " to " + std::to_string(range.second));
	}
	drawn d = draw(&f, codes(mode_fzx, 65, 65));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font is drawn 8 pixels an em, where its character 65 is 17 pixels wide at 8; an FZX "
			   "character is at most 16: give --size N to draw the wider ones cut");
	d = draw(&f, codes(mode_fzx, 65, 65, 8));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.chars[65], "16/5/0:ffff ffff ffff");
	EXPECT_EQ(d.warnings[1], "1 character reaches past the 16 columns of an FZX character or above its line and is "
				 "cut: 65 A");
}

// The edges of those limits: a character of 16 columns and a line of 255
// rows are an FZX font's own (found or at --size), one more is not (with
// -i the width is the advance flipped); a line too tall is refused for
// its line, a character 16 wide on it too. A kern of 3 is no warning;
// with --ascent the line's top stays, ink above it cut, a character all
// above it a space. Ink past its advance is a bearing of 0; a font of
// spaces alone tracks 1.
TEST(FontCells, FzxAtItsLimits)
{
	fake_font wide = sized_font({ { 16, 8, 8 } }, {}, { { 0, { 16, 3 } } });
	for (int size : { 0, 8 }) {
		drawn d = draw(&wide, codes(mode_fzx, 65, 65, size));
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.chars[65], "16/5/0:ffff ffff ffff");
		EXPECT_EQ(d.warnings[1], "");
	}
	// -i flips a character on its advance: that is its width.
	wide.glyphs[0][1] = { { "###" }, 0, 0, 17 };
	font_request flipped = codes(mode_fzx, 65, 65);
	flipped.invert = true;
	EXPECT_EQ(draw(&wide, flipped).error, "this font is drawn 8 pixels an em, where its character 65 is 17 pixels "
					      "wide at 8; an FZX character is at most 16: give --size N to draw the "
					      "wider ones cut");
	const struct {
		int line, size;
		const char *error;
	} lines[] = {
		{ 255, 0, "" },
		{ 255, 8, "" },
		{ 256, 0,
		  "this font is drawn 8 pixels an em, where its line is 256 rows at 8; an FZX font's line is at most "
		  "255" },
		{ 256, 8, "this font's line is 256 rows at 8 pixels an em; an FZX font's line is at most 255" },
	};
	for (const auto &c : lines) {
		fake_font f = sized_font({ { 8, 8, 8 } }, {}, { { 0, { 16, 2 } } });
		f.ascent = 200;
		f.line = c.line;
		drawn d = draw(&f, codes(mode_fzx, 65, 65, c.size));
		EXPECT_EQ(d.ok, !c.error[0]) << c.line << " at " << c.size;
		EXPECT_EQ(d.error, c.error);
		EXPECT_EQ(d.height, c.error[0] ? -1 : c.line);
	}

	fake_font f;
	f.strikes = { { 8, 8, 8 } };
	f.ascent = 6;
	f.line = 8;
	f.codes = { { 32, 0 }, { 65, 1 }, { 66, 2 }, { 67, 3 } };
	f.glyphs[0] = {
		{ 0, { {}, 0, 0, 5 } },
		{ 1, { { "#", "#" }, 0, 7, 3 } },
		{ 2, { { "#" }, 0, 9, 4 } },
		{ 3, { { "#" }, -3, 6, 1 } },
	};
	drawn d = draw(&f, codes(mode_fzx, 67, 67));
	EXPECT_EQ(d.chars[67], "1/3/3:8000");  // below B's top
	EXPECT_EQ(d.warnings[4], "");
	d = draw(&f, codes(mode_fzx, 65, 66, 0, 6));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.height, 8);
	EXPECT_EQ(d.tracking, 2);
	EXPECT_EQ(d.chars[65], "1/0/0:8000");
	EXPECT_EQ(d.chars[66], "2/0/0:");
	EXPECT_EQ(d.warnings[1], "2 characters reach past the 16 columns of an FZX character or above its line and are "
				 "cut: 65 A, 66 B");
	// Two characters whose ink passes their advance, one with a bearing of 1.
	fake_font over;
	over.strikes = { { 8, 8, 8 } };
	over.codes = { { 65, 1 }, { 66, 1 }, { 67, 2 } };
	over.glyphs[0] = { { 1, { { "##" }, 0, 6, 1 } }, { 2, { { "#" }, 0, 6, 2 } } };
	EXPECT_EQ(draw(&over, codes(mode_fzx, 65, 67)).tracking, 0);
	// DEL missing is blank untold, unless it stands for the copyright
	// sign.
	over.codes[126] = 2;
	font_request del = codes(mode_fzx, 126, 127);
	EXPECT_EQ(draw(&over, del).warnings[0], "");
	del.spectrum = true;
	EXPECT_EQ(draw(&over, del).warnings[0], "1 character is not in the font and is left blank: 127");
	d = draw(&f, codes(mode_fzx, 32, 32));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_TRUE(d.inkless);
	EXPECT_EQ(d.tracking, 1);
	EXPECT_EQ(d.chars[32], "4/0/0:");
}

}  // namespace
