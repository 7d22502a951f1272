// Unit tests of the cell layer through a reader of the tests' own, whose
// sizes, metrics and bitmaps are chosen here: the size chosen, where a
// glyph lands and what is cut, the signs' fallback and a reader's failure,
// each seen without a font format in between.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "font_cells.h"

namespace {

// A glyph: its rows (`#` ink), and where its top left pixel lies from the
// pen's origin.
struct fake_glyph {
	std::vector<std::string> rows;
	int left = 0, top = 0;
};

struct fake_font {
	std::vector<cell_size> sizes;  // none: an outline font
	int ascent = 7;
	bool unicode = true;
	std::map<uint32_t, long> codes;  // code point to glyph
	std::map<long, fake_glyph> glyphs;
	long failing = -1;               // a glyph whose metrics fail
	// What the layer asked.
	int pick = -2, ppem = -2;
	std::vector<unsigned char> bits;
};

bool fake_sizes(void *ctx, font_sizes *out, char *)
{
	fake_font *f = (fake_font *)ctx;
	*out = { f->sizes.data(), (int)f->sizes.size() };
	return true;
}

bool fake_set_size(void *ctx, int pick, int ppem, font_at_size *out, char *)
{
	fake_font *f = (fake_font *)ctx;
	f->pick = pick;
	f->ppem = ppem;
	*out = { f->ascent, f->unicode };
	return true;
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
	if (glyph == f->failing)
		return tell_damaged(why, "its glyph is broken");
	const fake_glyph &g = f->glyphs.at(glyph);
	int width = g.rows.empty() ? 0 : (int)g.rows[0].size();
	*m = { width, (int)g.rows.size(), g.left, g.top, width };
	return true;
}

bool fake_bitmap(void *ctx, long glyph, glyph_bitmap *b, char *)
{
	fake_font *f = (fake_font *)ctx;
	const fake_glyph &g = f->glyphs.at(glyph);
	int width = g.rows.empty() ? 0 : (int)g.rows[0].size();
	size_t pitch = ((size_t)width + 7) / 8;
	f->bits.assign(pitch * g.rows.size() + 1, 0);
	for (size_t y = 0; y < g.rows.size(); y++)
		for (size_t x = 0; x < (size_t)width; x++)
			if (g.rows[y][x] == '#')
				f->bits[y * pitch + x / 8] |= (unsigned char)(0x80 >> (x % 8));
	*b = { f->bits.data(), (ptrdiff_t)pitch, width, (int)g.rows.size() };
	return true;
}

struct drawn {
	bool ok = false;
	int first = 0;
	std::vector<unsigned char> rows;
	bool rows_null = false;
	std::string error;
	std::string warnings[3];
};

drawn draw(fake_font *f, const font_request &req)
{
	const font_reader rd = { f, fake_sizes, fake_set_size, fake_glyph_of, fake_metrics, fake_bitmap };
	font_column col;
	drawn d;
	d.ok = draw_cells(&rd, &req, &col);
	d.first = col.first;
	d.rows.assign(col.rows, col.rows + col.size);
	d.rows_null = col.rows == nullptr;
	free(col.rows);
	d.error = col.error;
	for (int i = 0; i < 3; i++)
		d.warnings[i] = col.warnings[i];
	return d;
}

font_request codes(int mode, int from, int to, int size = 0)
{
	font_request r;
	r.mode = mode;
	r.codes_from = from;
	r.codes_to = to;
	r.size = size;
	return r;
}

// A bitmap font's size: the tallest of those of --size pixels an em,
// else the tallest whose line fits the cell; an outline font is set to
// --size or the cell's height. Refusals name the distinct sizes, or the
// smallest one.
TEST(FontCells, ChoosesTheSize)
{
	const std::vector<cell_size> three_eights = { { 8, 6, 8 }, { 8, 10, 8 }, { 8, 8, 8 }, { 6, 13, 13 } };
	const std::vector<cell_size> too_tall = { { 7, 13, 13 }, { 5, 9, 9 }, { 6, 11, 11 } };
	const struct {
		const char *what;
		std::vector<cell_size> sizes;
		font_request req;
		int pick, ppem;
		const char *error;
	} cases[] = {
		{ "the tallest of the size asked", three_eights, codes(32, 65, 65, 8), 1, 0, "" },
		{ "the one of its size asked", three_eights, codes(32, 65, 65, 13), 3, 0, "" },
		{ "the tallest that fits", three_eights, codes(32, 65, 65), 2, 0, "" },
		{ "a size asked it has not", three_eights, codes(32, 65, 65, 7), -2, -2,
		  "this font has no size of 7 pixels; its sizes are 8 and 13 pixels" },
		{ "none fits", too_tall, codes(32, 65, 65), -2, -2,
		  "the smallest size of this font is 5 x 9 pixels; a mode 32 character is 8 x 8 pixels: "
		  "choose a font 8 pixels high or less" },
		{ "an outline font in mode 32", {}, codes(32, 65, 65), -1, 8, "" },
		{ "an outline font in mode 64", {}, codes(64, 65, 65), -1, 6, "" },
		{ "an outline font at a size", {}, codes(64, 65, 65, 11), -1, 11, "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.sizes = c.sizes;
		f.codes[65] = 1;
		f.glyphs[1] = { { "#" }, 0, 1 };
		drawn d = draw(&f, c.req);
		EXPECT_EQ(d.ok, !c.error[0]);
		EXPECT_EQ(d.error, c.error);
		EXPECT_EQ(f.pick, c.pick);
		EXPECT_EQ(f.ppem, c.ppem);
		EXPECT_EQ(d.rows_null, c.error[0] != 0);
	}
}

// Ink one pixel past each edge of the cell is cut and told, and lands in
// no other cell: in mode 64 the right edge of an even code's cell is the
// left edge of the odd one's, and the top of a cell the bottom of the one
// above.
TEST(FontCells, CutsInkPastEachEdgeAlone)
{
	// A pixel at the cell's corner (0, 0) in the lowest bit, or (3, 5) of
	// an even code in mode 64, moved one pixel out.
	const struct {
		const char *what;
		int mode, left, top;
		std::vector<unsigned char> second;  // the second group's rows
		bool cut;
	} cases[] = {
		{ "mode 32 inside", 32, 0, 7, { 0x01, 0, 0, 0, 0, 0, 0, 0 }, false },
		{ "mode 32 left", 32, -1, 7, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 32 above", 32, 0, 8, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 32 right", 32, 8, 7, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 32 below", 32, 0, -1, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 64 inside", 64, 3, 2, { 0, 0, 0, 0, 0, 0x08 }, false },
		{ "mode 64 right", 64, 4, 2, { 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 64 above", 64, 0, 8, { 0, 0, 0, 0, 0, 0 }, true },
		{ "mode 64 below", 64, 3, 1, { 0, 0, 0, 0, 0, 0 }, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake_font f;
		f.codes[66] = 1;
		f.glyphs[1] = { { "#" }, c.left, c.top };
		const int first = c.mode == 64 ? 64 : 65;
		drawn d = draw(&f, codes(c.mode, first, 67));
		ASSERT_TRUE(d.ok) << d.error;
		const size_t h = c.mode == 64 ? 6 : 8;
		ASSERT_EQ(d.rows.size(), (c.mode == 64 ? 2 : 3) * h);
		// Code 66 is the second group in mode 32 (65, 66, 67), the even
		// half of the second pair in mode 64 (64-65, 66-67).
		std::vector<unsigned char> groups[3];
		for (size_t g = 0; g * h < d.rows.size(); g++)
			groups[g].assign(d.rows.begin() + (ptrdiff_t)(g * h), d.rows.begin() + (ptrdiff_t)((g + 1) * h));
		EXPECT_EQ(groups[1], c.second);
		EXPECT_EQ(groups[0], std::vector<unsigned char>(h, 0));
		if (c.mode == 32) {
			EXPECT_EQ(groups[2], std::vector<unsigned char>(h, 0));
		}
		EXPECT_EQ(d.warnings[1], c.cut ? (c.mode == 64 ? "1 character reaches past its 4 x 6 cell and is cut: 66 B"
								: "1 character reaches past its 8 x 8 cell and is cut: 66 B")
					       : "");
	}
}

// With --charset spectrum a Unicode font without a sign draws the code's
// own glyph; a reader's failure fails the draw, leaving no rows.
TEST(FontCells, SignsFallBackAndFailuresHoldNoRows)
{
	fake_font f;
	for (uint32_t c : { 94u, 96u, 127u, 0xa3u })
		f.codes[c] = (long)c;
	for (long g : { 94L, 96L, 127L, 0xa3L })
		f.glyphs[g] = { { std::string((size_t)(g % 8 + 1), '#') }, 0, 7 };
	drawn d = draw(&f, [] { font_request r = codes(32, 94, 127); r.spectrum = true; return r; }());
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows[0], 0x7f);             // 94: its own, no arrow in the font
	EXPECT_EQ(d.rows[2 * 8], 0x0f);         // 96: the pound's glyph, 0xa3
	EXPECT_EQ(d.rows[(127 - 94) * 8], 0xff);  // 127: its own
	EXPECT_EQ(d.warnings[0], "31 characters are not in the font and are left blank: 95 _, 97 a, 98 b, 99 c, 100 d, ...");
	EXPECT_EQ(d.warnings[2], "");
	f.failing = 96;
	d = draw(&f, codes(32, 94, 127));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "not a valid font file: its glyph is broken");
	EXPECT_TRUE(d.rows_null);
	EXPECT_EQ(d.warnings[0], "");
}

}  // namespace
