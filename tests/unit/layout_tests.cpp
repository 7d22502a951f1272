// The layout (layout.cpp): columns and sheets, --invert, --codes, the checks of the whole image.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mem_convert.h"
#include "unit_util.h"

namespace {

// A width below 1 is no width: the bytes are those of a file that gives
// none, with --invert and without (the ink count once shifted by it).
TEST(Layout, TakesAWidthBelowOneAsNone)
{
	const std::string data = "#define a_height 8\nstatic char a_bits[] = {\n0x01, 0x83, 0xff, 0x10 };\n";
	for (bool invert : { false, true }) {
		settings s;
		s.invert = invert;
		s.quiet = true;
		const std::string none = mem_convert("#define a_width x\n" + data, s, mem_faults{}).out;
		for (const char *w : { "-3", "-9", "-1", "0", "-2147483648" }) {
			mem_result r = mem_convert(std::string("#define a_width ") + w + "\n" + data, s, mem_faults{});
			EXPECT_EQ(r.out.substr(r.out.find("\tDEFB")), none.substr(none.find("\tDEFB"))) << w << invert;
		}
	}
}

// The sheet's characters in code order, for sheets of many shapes: one
// cell across and 16, a width that is no multiple of 8, a last row of cells
// cut short in its rows or in its first row, both modes, --invert; however
// the reads are cut.
TEST(Grid, ReadsTheCellsRowByRow)
{
	const struct { int mode, width, height; size_t bytes; bool invert; } cases[] = {
		{ 32, 16, 16, 32, false },     // 2 x 2 cells
		{ 32, 128, 64, 1024, false },  // 16 x 8 cells
		{ 32, 128, 64, 1024, true },
		{ 64, 24, 12, 18, false },     // 3 x 2 pairs
		{ 64, 24, 12, 18, true },
		{ 32, 12, 16, 32, true },      // the right-hand column 4 pixels wide
		{ 32, 12, 16, 32, false },
		{ 32, 40, 20, 100, false },    // 5 x 3 cells, the last row 4 rows high
		{ 32, 40, 20, 100, true },
		{ 32, 128, 16, 16 * 9 + 5, false },  // 5 bytes into the second row
		{ 64, 128, 12, 16 * 6 + 3, true },
		{ 32, 128, 8, 16 * 3 + 5, false },   // into the first row's fourth image row
		{ 32, 128, 8, 5, false },            // not one image row: 5 cells
		{ 32, 8, 16, 16, false },      // one cell across: the column
		{ 32, 8, 12, 12, true },       // whose last cell is filled out
		{ 64, 8, 8, 8, false },
		{ 32, 6, 12, 12, true },
		{ 32, 4000, 8, 4000, false },  // a row of cells longer than a block
	};
	std::mt19937 rnd(7);
	for (auto &c : cases) {
		std::vector<unsigned char> v(c.bytes);
		for (auto &b : v)
			b = (unsigned char)rnd();
		settings s;
		s.mode = c.mode;
		s.grid = true;
		s.invert = c.invert;
		s.quiet = true;
		const std::string in = xbm_of(c.width, c.height, v);
		mem_result r = mem_convert(in, s, mem_faults{});
		std::vector<int> want = sheet_chars(v, c.width, c.mode == 64 ? 6 : 8, c.invert);
		EXPECT_EQ(values_of(r.out), want) << c.mode << " " << c.width << "x" << c.height;
		EXPECT_EQ(r.status, 0);
		// A comment for every whole character, counting from the first.
		std::vector<std::string> com = comments_of(r.out);
		ASSERT_EQ(com.size(), want.size() / (c.mode == 64 ? 6 : 8)) << c.width;
		EXPECT_EQ(com[0], c.mode == 64 ? "  !" : "00");
		mem_faults cut;
		cut.reads = { 1, 7, 300 };
		EXPECT_SAME(mem_convert(in, s, cut).out, r.out) << c.width;
	}
}

// Messages that change with --grid: a wide image is a sheet, a last row
// of cells cut short is filled out, a width that is no multiple of 8 cuts
// the last column (but in mode 64 an image a character wide is told of
// alone); a sheet whose width no header gives is refused, with nothing
// written.
TEST(Grid, WarnsOfWhatItFillsOut)
{
	settings s;
	s.grid = true;
	std::vector<unsigned char> v(16 * 12, 0x01);
	mem_result r = mem_convert(xbm_of(128, 12, v), s, mem_faults{});
	EXPECT_EQ(r.err, "font.xbm:2: warning: the image is 12 rows high, not a multiple of 8: the last row of "
			 "characters gets only 4 rows, and blank ones below them; make the image 16 rows high\n");
	EXPECT_EQ(comments_of(r.out).size(), 32u);
	EXPECT_EQ(r.status, 0);
	r = mem_convert(xbm_of(124, 8, std::vector<unsigned char>(16 * 8, 0x01)), s, mem_faults{});
	EXPECT_EQ(r.err, "font.xbm:1: warning: the image is 124 pixels wide, not a multiple of 8: the cells of the "
			 "last column are cut, and their missing pixels are paper; make the image 128 pixels wide\n");
	EXPECT_EQ(r.status, 0);
	settings pairs = s;
	pairs.mode = 64;
	r = mem_convert(xbm_of(4, 6, std::vector<unsigned char>(6, 0x01)), pairs, mem_faults{});
	EXPECT_EQ(r.err, "font.xbm:1: warning: the image is 4 pixels wide, but in mode 64 each byte holds two "
			 "4-pixel characters side by side: make the image 8 pixels wide, with the second character "
			 "of each pair on the right\n");
	// A sheet one cell wide is the column: nothing is cut, and its spare
	// bits stay as a column's do.
	r = mem_convert(xbm_of(6, 8, std::vector<unsigned char>(8, 0xff)), s, mem_faults{});
	EXPECT_EQ(r.err.find("cut"), std::string::npos) << r.err;
	EXPECT_EQ(values_of(r.out), std::vector<int>(8, 0xff));
	const std::string no_width = "#define s_height 16\n\n{\n0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n";
	mem_result col = mem_convert(no_width, 32);
	mem_result grid = mem_convert(no_width, s, mem_faults{});
	EXPECT_EQ(col.status, 0);
	EXPECT_EQ(grid.out, "");
	EXPECT_EQ(grid.err, "font.xbm: warning: no \"#define NAME_width N\" on lines 1 to 3, so the width is not "
			    "known; is this an XBM file? Its first three lines must define the width and the height\n"
			    "font.xbm: --grid needs the image's width, and the header gives none\n");
	EXPECT_EQ(grid.status, 1);
}

// A header's width costs no memory before the data is there: a sheet said
// to be 2^31 - 1 pixels wide with 20 bytes of data gives 20 characters, a
// row each, the rest paper.
TEST(Grid, BelievesAHugeWidthOnlyAsFarAsTheDataGoes)
{
	settings s;
	s.grid = true;
	s.quiet = true;
	std::vector<unsigned char> v(20, 0x81);
	mem_result r = mem_convert(xbm_of(INT_MAX, 8, v), s, mem_faults{});
	std::vector<int> want;
	for (int c = 0; c < 20; c++)
		for (int row = 0; row < 8; row++)
			want.push_back(row == 0 ? 0x81 : 0);
	EXPECT_EQ(values_of(r.out), want);
	EXPECT_EQ(r.status, 0);
}

// --codes keeps the groups that name a code in the range, named as
// before; a range that holds part of the font writes that part, and one
// that holds none of it fails the run.
TEST(Codes, KeepTheGroupsThatNameThem)
{
	// Each group of 8 begins with its number.
	std::vector<unsigned char> v(8 * 128);
	for (size_t i = 0; i < v.size(); i += 8)
		v[i] = (unsigned char)(i / 8);
	const struct { int mode, first, from, to; std::vector<std::string> names; std::vector<int> groups;
		       const char *err; } cases[] = {
		{ 32, -1, 65, 67, { "A", "B", "C" }, { 65, 66, 67 }, "" },
		{ 32, -1, 0, 0, { "00" }, { 0 }, "" },
		{ 32, -1, 127, 127, { "7f" }, { 127 }, "" },
		{ 32, 32, 65, 65, { "A" }, { 33 }, "" },
		// Mode 64: a pair is kept for either of its codes.
		{ 64, -1, 33, 36, { "  !", "\" #", "$ %" }, { 0, 1, 2 }, "" },
		{ 64, -1, 32, 37, { "  !", "\" #", "$ %" }, { 0, 1, 2 }, "" },
		{ 64, -1, 34, 34, { "\" #" }, { 1 }, "" },
		{ 64, -1, 35, 35, { "\" #" }, { 1 }, "" },
		{ 64, -1, 33, 34, { "  !", "\" #" }, { 0, 1 }, "" },
		{ 64, -1, 0, 31, {}, {}, "font.xbm: no character of the font has a code from 0 to 31\n" },
		{ 32, 32, 0, 40, { " ", "!", "\"", "#", "$", "%", "&", "'", "(" }, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, "" },
		// Past the image's last code: a warning.
		{ 32, -1, 120, 300, { "x", "y", "z", "{", "|", "}", "~", "7f" }, { 120, 121, 122, 123, 124, 125, 126, 127 },
		  "font.xbm: warning: --codes 120-300 reaches past the image, which holds codes 0 to 127: if the font "
		  "starts at the space, give --first 32\n" },
		{ 32, 32, 158, 200, { "9e", "9f" }, { 126, 127 }, "font.xbm: warning: --codes 158-200 reaches past the image, "
		  "which holds codes 32 to 159\n" },
		{ 32, -1, 120, 127, { "x", "y", "z", "{", "|", "}", "~", "7f" }, { 120, 121, 122, 123, 124, 125, 126, 127 },
		  "" },
		{ 32, -1, 200, 300, {}, {}, "font.xbm: no character of the font has a code from 200 to 300\n" },
		{ 32, 65, 0, 64, {}, {}, "font.xbm: no character of the font has a code from 0 to 64\n" },
		// A range that ends well below the first code, which no group reaches.
		{ 32, 100, 0, 10, {}, {}, "font.xbm: no character of the font has a code from 0 to 10\n" },
		{ 64, 100, 10, 20, {}, {}, "font.xbm: no character of the font has a code from 10 to 20\n" },
	};
	for (auto &c : cases) {
		settings s;
		s.mode = c.mode;
		s.first = c.first;
		s.codes_from = c.from;
		s.codes_to = c.to;
		mem_result r = mem_convert(xbm_of(8, 1024, v), s, mem_faults{});
		const int step = c.mode == 64 ? 6 : 8;
		std::vector<int> want;
		for (int g : c.groups)
			for (int i = 0; i < step; i++)
				want.push_back(v[(size_t)(g * step + i)]);
		EXPECT_EQ(comments_of(r.out), c.names) << c.from << "-" << c.to;
		EXPECT_EQ(values_of(r.out), want) << c.from << "-" << c.to;
		EXPECT_EQ(r.err, std::string(c.mode == 64 ? "font.xbm:2: warning: the image is 1024 rows high, not a "
			  "multiple of 6: the last pair of characters gets only 4 rows; make the image 1026 rows high; or is this a "
			  "mode 32 font, 8 rows a character?\n" : "") +
			  c.err) << c.from << "-" << c.to;
		EXPECT_EQ(r.status, c.groups.empty() ? 1 : 0);
	}
}

// The characters --codes passes over are read all the same: their
// warnings are given, and the share of ink counts their pixels.
TEST(Codes, ReadTheCharactersTheyPassOver)
{
	// 8 characters all ink, then 8 blank: half the pixels ink, no warning;
	// the blank ones alone would be none, the inked ones alone all.
	std::vector<unsigned char> v(8 * 8, 0xff);
	v.resize(8 * 16, 0x00);
	settings s;
	s.codes_from = 0;
	s.codes_to = 7;
	EXPECT_EQ(mem_convert(xbm_of(8, 128, v), s, mem_faults{}).err, "");
	v.back() = 0x01;
	s.codes_from = 8;
	s.codes_to = 15;
	std::vector<unsigned char> more_ink(v);
	more_ink[8 * 8] = 0xff;
	EXPECT_EQ(mem_convert(xbm_of(8, 128, more_ink), s, mem_faults{}).err,
		  "font.xbm: warning: 50% of the pixels are ink: the font is likely drawn white on black, or saved by "
		  "Pillow (which sets a bit for a white pixel), so convert it with --invert; or a transparent "
		  "background was exported as black, so export it again as the README's recipes do\n");
	// A literal of three digits in a character passed over.
	s.codes_from = 0;
	s.codes_to = 0;
	mem_result r = mem_convert(header + "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x109 };\n", s, mem_faults{});
	EXPECT_NE(r.err.find("0x109"), std::string::npos) << r.err;
}

// A short last group and a sheet, through --codes, however the reads cut.
TEST(Codes, TakeTheSheetsCharactersAndAShortLastGroup)
{
	std::vector<unsigned char> v(16 * 8 * 2);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = (unsigned char)i;
	settings s;
	s.grid = true;
	s.codes_from = 15;
	s.codes_to = 16;
	mem_result r = mem_convert(xbm_of(128, 16, v), s, mem_faults{});
	std::vector<int> all = sheet_chars(v, 128, 8, false), want(all.begin() + 15 * 8, all.begin() + 17 * 8);
	EXPECT_EQ(values_of(r.out), want);
	EXPECT_EQ(comments_of(r.out), (std::vector<std::string>{ "0f", "10" }));
	mem_faults cut;
	cut.reads = { 5 };
	EXPECT_SAME(mem_convert(xbm_of(128, 16, v), s, cut).out, r.out);

	settings tail;
	tail.codes_from = 1;
	tail.codes_to = 9;
	r = mem_convert(header + "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a };\n", tail, mem_faults{});
	EXPECT_SAME(r.out, header_comments + "\tDEFB\t090h, 050h\n;\n");

	// The short last group's codes are the image's: a range that ends
	// there reaches past nothing.
	const std::string ten = xbm_of(8, 10, std::vector<unsigned char>(10, 0x18));
	const std::string ragged = "font.xbm:2: warning: the image is 10 rows high, not a multiple of 8: the last "
				   "character gets only 2 rows; make the image 16 rows high\n";
	tail.codes_to = 1;
	r = mem_convert(ten, tail, mem_faults{});
	EXPECT_EQ(r.err, ragged);
	EXPECT_EQ(values_of(r.out), (std::vector<int>{ 0x18, 0x18 }));
	tail.codes_to = 2;
	EXPECT_EQ(mem_convert(ten, tail, mem_faults{}).err,
		  ragged + "font.xbm: warning: --codes 1-2 reaches past the image, which holds codes 0 to 1: if the font "
			   "starts at the space, give --first 32\n");
}

} // namespace

namespace {

// Cells larger than the character (--cell): the character is the top
// left of its cell; ink right of it is told with the columns and codes;
// a sheet without the last gap is whole; rows past the data are paper.
TEST(Cells, TakeTheTopLeftOfEachCell)
{
	// Two cells 10 pixels apart, 8 rows: bytes of 20-pixel rows, three a row.
	std::vector<unsigned char> v;
	for (int y = 0; y < 8; y++) {
		// Cell 0: pixel y; cell 1 (from pixel 10): pixel 10 + (7 - y).
		uint32_t row = 1u << y | 1u << (10 + 7 - y);
		if (y == 3)
			row |= 1u << 9;   // ink in cell 0's gap
		v.push_back((unsigned char)row);
		v.push_back((unsigned char)(row >> 8));
		v.push_back((unsigned char)(row >> 16));
	}
	settings s;
	s.grid = true;
	s.cell_w = 10;
	s.cell_h = 8;
	s.first = 65;
	mem_result r = mem_convert(xbm_of(20, 8, v), s, mem_faults{});
	std::vector<int> want;
	for (int y = 0; y < 8; y++)
		want.push_back(1 << y);
	for (int y = 0; y < 8; y++)
		want.push_back(1 << (7 - y));
	EXPECT_EQ(values_of(r.out), want);
	EXPECT_EQ(comments_of(r.out), (std::vector<std::string>{ "A", "B" }));
	EXPECT_EQ(r.err, "font.xbm: warning: 1 cell holds ink past the 8 columns of a mode 32 character, from column "
			 "9 to 9, the first at code 65: a mode 32 character is 8 x 8, so this font does not fit\n");
	EXPECT_EQ(r.status, 0);

	// Without the gap's ink, and without the last cell's gap: 18 pixels
	// wide holds the second character whole.
	std::vector<unsigned char> narrow;
	for (int y = 0; y < 8; y++) {
		uint32_t row = 1u << y | 1u << (10 + 7 - y);
		narrow.push_back((unsigned char)row);
		narrow.push_back((unsigned char)(row >> 8));
		narrow.push_back((unsigned char)(row >> 16));
	}
	r = mem_convert(xbm_of(18, 8, narrow), s, mem_faults{});
	EXPECT_EQ(values_of(r.out), want);
	EXPECT_EQ(r.err, "");
	// 17 pixels cut the second character.
	r = mem_convert(xbm_of(17, 8, narrow), s, mem_faults{});
	EXPECT_EQ(r.err, "font.xbm:1: warning: the image is 17 pixels wide, not a multiple of 10: the cells of the "
			 "last column are cut, and their missing pixels are paper; make the image 20 pixels wide\n");
	want[8] = 0;   // its pixel 7 is past the width
	EXPECT_EQ(values_of(r.out), want);
}


// A sheet drawn pixel by pixel: ink(x, y) for each pixel of an image
// width x height, as XBM's bytes.
static std::vector<unsigned char> xbm_bytes(int width, int height, const std::function<bool(int, int)> &ink)
{
	const int row_len = (width + 7) / 8;
	std::vector<unsigned char> v((size_t)row_len * (size_t)height);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			if (ink(x, y))
				v[(size_t)y * (size_t)row_len + (size_t)x / 8] |= (unsigned char)(1u << (x % 8));
	return v;
}

// Cells of many sizes against a sheet drawn pixel by pixel: every cell's
// character (8 pixels by the mode's rows, some ink in each of its columns,
// the last one too) lands at every bit offset of a byte; a sheet without
// its last gap, across or down, is whole and told of nothing; one that cuts
// a character's rows is told with the cell's height, and a mode 32 sheet is
// never asked whether it is a mode 32 font.
TEST(Cells, TakeEachCharacterWhereverItsCellStarts)
{
	const struct { int mode, cell_w, cell_h, across, down, width, height; const char *err; } cases[] = {
		{ 32, 9, 8, 8, 1, 72, 8, "" },        // the cells start at bits 0 to 7
		{ 32, 9, 8, 8, 2, 71, 16, "" },       // the last gap missing across
		{ 32, 11, 9, 8, 2, 85, 17, "" },
		{ 64, 9, 7, 8, 2, 72, 14, "" },
		{ 64, 13, 6, 5, 3, 60, 18, "" },
		{ 32, 10, 10, 2, 2, 20, 18, "" },     // the last row's gap rows missing
		{ 64, 8, 9, 3, 2, 24, 15, "" },
		{ 32, 10, 10, 2, 2, 20, 17, "font.xbm:2: warning: the image is 17 rows high, not a multiple of 10: the "
		  "last row of characters gets only 7 rows, and blank ones below them; make the image 20 rows high\n" },
		{ 32, 8, 10, 2, 3, 16, 24, "font.xbm:2: warning: the image is 24 rows high, not a multiple of 10: the "
		  "last row of characters gets only 4 rows, and blank ones below them; make the image 30 rows high\n" },
		{ 64, 8, 7, 2, 3, 16, 16, "font.xbm:2: warning: the image is 16 rows high, not a multiple of 7: the "
		  "last row of pairs of characters gets only 2 rows, and blank ones below them; make the image 21 rows "
		  "high; or is this a mode 32 font, 8 rows a character?\n" },
	};
	std::mt19937 rnd(23);
	for (auto &c : cases) {
		const int step = c.mode == 64 ? 6 : 8;
		// A character's rows; a quarter of its pixels ink, and its first
		// and last columns inked in some row.
		std::vector<unsigned char> chars((size_t)(c.across * c.down * step));
		for (auto &b : chars)
			b = (unsigned char)(rnd() & rnd());
		for (size_t i = 0; i < chars.size(); i += (size_t)step)
			chars[i] |= 0x81;
		auto ink = [&](int x, int y) {
			const int cx = x % c.cell_w, cy = y % c.cell_h;
			if (cx >= 8 || cy >= step)
				return false;
			const size_t cell = (size_t)(y / c.cell_h * c.across + x / c.cell_w);
			return (chars[cell * (size_t)step + (size_t)cy] >> cx & 1) != 0;
		};
		std::vector<int> want;
		for (int cell = 0; cell < c.across * c.down; cell++)
			for (int y = 0; y < step; y++) {
				const int top = cell / c.across * c.cell_h, left = cell % c.across * c.cell_w;
				int b = 0;
				for (int x = 0; x < 8; x++)
					if (top + y < c.height && left + x < c.width && ink(left + x, top + y))
						b |= 1 << x;
				want.push_back(b);
			}
		settings s;
		s.mode = c.mode;
		s.grid = true;
		s.cell_w = c.cell_w;
		s.cell_h = c.cell_h;
		const std::string in = xbm_of(c.width, c.height, xbm_bytes(c.width, c.height, ink));
		mem_result r = mem_convert(in, s, mem_faults{});
		const std::string name = std::to_string(c.mode) + " " + std::to_string(c.cell_w) + "x" +
					 std::to_string(c.cell_h) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
		EXPECT_EQ(values_of(r.out), want) << name;
		EXPECT_EQ(r.err, c.err) << name;
		EXPECT_EQ(r.status, 0) << name;
		mem_faults cut;
		for (size_t n : { 1u, 7u, 300u })
			cut.reads.push_back(n);
		EXPECT_SAME(mem_convert(in, s, cut).out, r.out) << name;
	}
}

// Data that ends in the first image row of a later row of cells fills
// that row of cells out with paper, all its cells, as a sheet of the
// character's own cells does; only before the first whole image row are
// the cells the data reaches all there is.
TEST(Cells, FillOutALaterRowOfCellsTheDataCuts)
{
	// Two cells 10 x 8 across, two rows of them: 3 bytes a row, one byte
	// of the second row of cells given.
	std::vector<unsigned char> v(3 * 8 + 1, 0);
	for (int y = 0; y < 8; y++)
		v[(size_t)y * 3] = (unsigned char)(1u << y);
	v[24] = 0x3c;
	settings s;
	s.grid = true;
	s.cell_w = 10;
	s.cell_h = 8;
	mem_result r = mem_convert(xbm_of(20, 16, v), s, mem_faults{});
	std::vector<int> want(4 * 8, 0);
	for (int y = 0; y < 8; y++)
		want[(size_t)y] = 1 << y;
	want[16] = 0x3c;
	EXPECT_EQ(values_of(r.out), want);
	EXPECT_EQ(comments_of(r.out), (std::vector<std::string>{ "00", "01", "02", "03" }));
	EXPECT_EQ(r.err, "font.xbm: warning: the header gives an image of 20 x 16 pixels, which is 48 bytes, but the "
			 "data holds 25; check the _width and _height lines against the drawing\n");
	// Before a whole image row: the one cell the byte reaches.
	r = mem_convert(xbm_of(20, 16, { 0x3c }), s, mem_faults{});
	EXPECT_EQ(values_of(r.out), (std::vector<int>{ 0x3c, 0, 0, 0, 0, 0, 0, 0 }));
}

// The cells that spill are named by their codes, five at the most: with
// five, all of them, the last after "and"; with more, five and "...".
TEST(Cells, NameFiveOfTheCellsThatSpill)
{
	const struct { int across; const char *codes; } cases[] = {
		{ 2, "codes 65 and 66" },
		{ 5, "codes 65, 66, 67, 68 and 69" },
		{ 6, "codes 65, 66, 67, 68, 69, ..." },
	};
	for (auto &c : cases) {
		// Ink in the gap column of each cell, row 2.
		const int width = 9 * c.across;
		auto ink = [](int x, int y) { return x % 9 == 8 && y == 2; };
		settings s;
		s.grid = true;
		s.cell_w = 9;
		s.cell_h = 8;
		s.first = 65;
		mem_result r = mem_convert(xbm_of(width, 8, xbm_bytes(width, 8, ink)), s, mem_faults{});
		EXPECT_EQ(r.err, "font.xbm: warning: " + std::to_string(c.across) + " cells hold ink past the 8 columns "
			  "of a mode 32 character, from column 8 to 8, the first at " + c.codes + ": a mode 32 character "
			  "is 8 x 8, so this font does not fit\n") << c.across;
		EXPECT_EQ(values_of(r.out), std::vector<int>((size_t)(8 * c.across), 0)) << c.across;
	}
}

} // namespace
