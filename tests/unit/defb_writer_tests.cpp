// The writer (defb_writer.cpp): DEFB lines and their comments, drawings, bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "defb_writer.h"
#include "run.h"
#include "mem_convert.h"
#include "unit_util.h"

#if FONTDEFB_PNG
#include <png.h>
#endif

namespace {

TEST(Mirror, ReversesTheLowByte)
{
	const struct { int in, out; } cases[] = {
		{ 0x01, 0x80 }, { 0x80, 0x01 }, { 0x0f, 0xf0 }, { 0x12, 0x48 },
		{ 0x18, 0x18 }, { 0x3c, 0x3c }, { 0x00, 0x00 }, { 0xff, 0xff },
		{ -1, 0xff }, { 0x1a5, 0xa5 },
	};
	for (auto c : cases)
		EXPECT_EQ(mirror(c.in), c.out) << c.in;
}

std::string *captured;

ssize_t capture(void *, const char *p, size_t n)
{
	captured->append(p, n);
	return (ssize_t)n;
}

// n values of 0x01 straight into the writer, to see the comments, in
// calls of `batch` groups at most, as the layout hands them on.
std::string groups(int m, int n, int batch = 4096, const font_output *o = nullptr)
{
	std::string out;
	captured = &out;
	const font_output to_string = { "standard output", nullptr, capture };
	settings s;
	s.mode = m;
	run r = {};
	r.set = &s;
	r.out = o ? o : &to_string;
	EXPECT_TRUE(start_writer(&r));
	const int step = group_size(m), per = group_codes(m);
	std::vector<unsigned char> v((size_t)batch * (size_t)step, 0x01);
	for (int i = 0; i < n; i += batch * step)
		write_groups(&r, v.data(), (size_t)std::min(batch * step, n - i), (uint64_t)(first_code(&s) + i / step * per));
	finish_output(&r);
	end_writer(&r);
	return out;
}

TEST(Writer, NamesCodesAsCharactersOrHex)
{
	std::vector<std::string> c32 = comments_of(groups(32, 8 * 0x1001));
	std::vector<std::string> c64 = comments_of(groups(64, 6 * 400));
	ASSERT_EQ(c32.size(), 0x1001u);
	ASSERT_EQ(c64.size(), 400u);
	// Mode 32 names group g by code g, mode 64 by codes 32 + 2g and one more.
	const struct { int mode; size_t group; const char *text; } cases[] = {
		{ 32, 0, "00" }, { 32, 10, "0a" }, { 32, 31, "1f" }, { 32, 32, " " },
		{ 32, 59, ";" }, { 32, 65, "A" }, { 32, 126, "~" }, { 32, 127, "7f" },
		{ 32, 255, "ff" }, { 32, 256, "100" }, { 32, 0x2ff, "2ff" }, { 32, 0x300, "300" },
		{ 32, 0xfff, "fff" }, { 32, 0x1000, "1000" },
		{ 64, 0, "  !" }, { 64, 1, "\" #" }, { 64, 46, "| }" }, { 64, 47, "7e 7f" },
		{ 64, 48, "80 81" }, { 64, 111, "fe ff" }, { 64, 112, "100 101" },
		{ 64, 255, "21e 21f" }, { 64, 256, "220 221" }, { 64, 367, "2fe 2ff" },
		{ 64, 368, "300 301" },
	};
	for (auto &c : cases)
		EXPECT_EQ((c.mode == 32 ? c32 : c64)[c.group], c.text) << c.mode << " " << c.group;
}

TEST(Writer, OpensALineOnlyForAValue)
{
	const struct { int mode, n; const char *out; } cases[] = {
		{ 32, 0, "\n;\n" },
		{ 32, 1, "\tDEFB\t080h\n;\n" },
		{ 32, 8, "\tDEFB\t080h, 080h, 080h, 080h, 080h, 080h, 080h, 080h\t;00\n;\n" },
		{ 32, 9, "\tDEFB\t080h, 080h, 080h, 080h, 080h, 080h, 080h, 080h\t;00\n\tDEFB\t080h\n;\n" },
		{ 64, 7, "\tDEFB\t080h, 080h, 080h, 080h, 080h, 080h\t;  !\n\tDEFB\t080h\n;\n" },
	};
	for (auto &c : cases)
		for (int batch : { 1, 2, 5, 8, 4096 })
			EXPECT_EQ(groups(c.mode, c.n, batch), c.out) << c.mode << " " << c.n << " batch " << batch;
}

TEST(Writer, GivesTheSameTextForAnyBatchSize)
{
	for (int m : { 32, 64 }) {
		std::string whole = groups(m, 100000);
		for (int batch : { 1, 3, 7, 13, 1000 })
			EXPECT_SAME(groups(m, 100000, batch), whole) << m << " batch " << batch;
	}
}

TEST(Writer, StopsAtTheFirstFailedWrite)
{
	static int calls;
	calls = 0;
	font_output o = { "standard output", nullptr, [](void *, const char *, size_t) -> ssize_t {
		calls++;
		errno = ENOSPC;
		return -1;
	} };
	EXPECT_EQ(groups(32, 100000, 125, &o), "");
	EXPECT_EQ(calls, 1);
}

// A group drawn: its name line, then a DEFB line a row whose comment
// draws it, "#" ink, "." paper, leftmost first; a short last group named
// too; a pair's two halves apart; the space, a control code and a code
// past 126 named by number; after --invert, as written.
TEST(Draw, DrawsEachRowBesideItsByte)
{
	const std::string a = "0x1c, 0x22, 0x22, 0x3e, 0x22, 0x22, 0x22, 0x00,";
	const std::string a_drawn = "\tDEFB\t038h\t; ..###...\n\tDEFB\t044h\t; .#...#..\n\tDEFB\t044h\t; .#...#..\n"
				    "\tDEFB\t07ch\t; .#####..\n\tDEFB\t044h\t; .#...#..\n\tDEFB\t044h\t; .#...#..\n"
				    "\tDEFB\t044h\t; .#...#..\n\tDEFB\t000h\t; ........\n";
	const struct { int mode, first, width; bool invert; std::string data, out; } cases[] = {
		{ 32, 65, 8, false, a + "\n", "; 65 A\n" + a_drawn + ";\n" },
		{ 32, 32, 8, false, a + " 0x01, 0x80 };\n",
		  "; 32 space\n" + a_drawn + "; 33 !\n\tDEFB\t080h\t; #.......\n\tDEFB\t001h\t; .......#\n;\n" },
		{ 32, 1, 8, false, "0x01\n", "; 1\n\tDEFB\t080h\t; #.......\n;\n" },
		{ 32, 127, 8, false, a + "\n", "; 127\n" + a_drawn + ";\n" },
		{ 64, -1, 8, false, "0x24, 0x42, 0x00, 0xff, 0xf0, 0x0f, 0x01\n",
		  "; 32 33 space !\n\tDEFB\t024h\t; ..#. .#..\n\tDEFB\t042h\t; .#.. ..#.\n\tDEFB\t000h\t; .... ....\n"
		  "\tDEFB\t0ffh\t; #### ####\n\tDEFB\t00fh\t; .... ####\n\tDEFB\t0f0h\t; #### ....\n"
		  "; 34 35 \" #\n\tDEFB\t080h\t; #... ....\n;\n" },
		{ 64, 126, 8, false, "0x01\n", "; 126 127 ~\n\tDEFB\t080h\t; #... ....\n;\n" },
		{ 32, 48, 6, true, "0x01, 0x3f, 0x00,\n",
		  "; 48 0\n\tDEFB\t07ch\t; .#####..\n\tDEFB\t000h\t; ........\n\tDEFB\t0fch\t; ######..\n;\n" },
	};
	for (auto &c : cases) {
		settings s;
		s.mode = c.mode;
		s.first = c.first;
		s.draw = true;
		s.invert = c.invert;
		s.quiet = true;
		const std::string head = "#define f_width " + std::to_string(c.width) + "\n#define f_height 8\n{\n";
		const std::string in = head + c.data;
		mem_result r = mem_convert(in, s, mem_faults{});
		EXPECT_SAME(r.out, ";#define f_width " + std::to_string(c.width) + "\n;#define f_height 8\n;{\n" + c.out);
		EXPECT_EQ(r.status, 0);
		mem_faults cut;
		cut.reads = std::vector<size_t>{ 1, 3 };
		cut.writes = std::vector<size_t>{ 2 };
		EXPECT_SAME(mem_convert(in, s, cut).out, r.out);
	}
}

// The drawing holds the same values as the DEFB lines without it, a name
// line a group, on a font large enough for many blocks of output.
TEST(Draw, KeepsTheValuesAsTheyAre)
{
	std::vector<unsigned char> v(100003);
	std::mt19937 rnd(3);
	for (auto &b : v)
		b = (unsigned char)rnd();
	for (int m : { 32, 64 }) {
		settings plain, drawn;
		plain.mode = drawn.mode = m;
		plain.quiet = drawn.quiet = true;
		drawn.draw = true;
		const std::string in = xbm_of(8, (int)v.size(), v);
		const std::string out = mem_convert(in, drawn, mem_faults{}).out;
		EXPECT_EQ(values_of(out), values_of(mem_convert(in, plain, mem_faults{}).out)) << m;
		size_t names = 0;
		for (size_t at = 0; (at = out.find("\n; ", at)) != std::string::npos; at++)
			names++;
		EXPECT_EQ(names, (v.size() + (m == 64 ? 5 : 7)) / (m == 64 ? 6 : 8)) << m;
	}
}

// The bytes themselves as the DEFB lines hold them, and nothing else:
// after --invert, of --codes, of a sheet.
TEST(Binary, WritesTheBytesAlone)
{
	std::vector<unsigned char> v(16 * 8 * 2);
	std::mt19937 rnd(5);
	for (auto &b : v)
		b = (unsigned char)rnd();
	const struct { bool invert, grid; int width, from, to; } cases[] = {
		{ false, false, 8, 0, -1 }, { true, false, 8, 0, -1 }, { true, false, 6, 0, -1 },
		{ false, false, 8, 3, 5 }, { false, true, 128, 0, -1 }, { true, true, 124, 20, 29 },
	};
	for (auto &c : cases) {
		settings text, bin;
		text.quiet = bin.quiet = true;
		text.invert = bin.invert = c.invert;
		text.grid = bin.grid = c.grid;
		text.codes_from = bin.codes_from = c.from;
		text.codes_to = bin.codes_to = c.to;
		bin.binary = true;
		bin.draw = true;   // nothing to draw on
		const std::string in = xbm_of(c.width, (int)(v.size() / (size_t)((c.width + 7) / 8)), v);
		mem_result r = mem_convert(in, bin, mem_faults{});
		std::string want;
		for (int b : values_of(mem_convert(in, text, mem_faults{}).out))
			want += (char)mirror(b);
		EXPECT_SAME(r.out, want) << c.width << " " << c.from;
		EXPECT_EQ(r.status, 0);
	}
	// No data: no bytes, and the failure.
	settings bin;
	bin.binary = true;
	mem_result r = mem_convert(header, bin, mem_faults{});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 1);
}

#if FONTDEFB_PNG
// The size libpng reads from a PNG file's header; 0 x 0 where it is none.
std::pair<uint32_t, uint32_t> png_size(const std::string &data)
{
	png_image image;
	memset(&image, 0, sizeof image);
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
		return { 0, 0 };
	std::pair<uint32_t, uint32_t> size(image.width, image.height);
	png_image_free(&image);
	return size;
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
const std::string png_iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);

// --png: the whole output is one PNG file, from its signature to its IEND
// chunk: no header comments before it, no closing line after it. A run
// that keeps no character writes no sheet at all, and says only that.
TEST(PngOutput, WritesTheSheetAndNothingElse)
{
	const struct { int mode, rows, from, to; uint32_t width, height; } cases[] = {
		{ 32, 8, 0, -1, 8, 8 },        // one character
		{ 32, 3, 0, -1, 8, 8 },        // one short group
		{ 32, 17 * 8, 0, -1, 128, 16 },
		{ 32, 17 * 8, 2, 4, 24, 8 },   // --codes
		{ 64, 16 * 6, 0, -1, 128, 6 },
	};
	std::mt19937 rnd(11);
	for (auto &c : cases) {
		std::vector<unsigned char> v((size_t)c.rows);
		for (auto &b : v)
			b = (unsigned char)rnd();
		settings s;
		s.mode = c.mode;
		s.png = true;
		s.quiet = true;
		s.codes_from = c.from;
		s.codes_to = c.to;
		mem_result r = mem_convert(xbm_of(8, c.rows, v), s, mem_faults{});
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.rows << " rows");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		ASSERT_GE(r.out.size(), 20u);
		EXPECT_EQ(r.out.substr(0, 8), png_signature);
		EXPECT_EQ(r.out.substr(r.out.size() - 12), png_iend);
		EXPECT_EQ(png_size(r.out), std::make_pair(c.width, c.height));
	}
	settings s;
	s.png = true;
	s.codes_from = 200;
	s.codes_to = 210;
	mem_result r = mem_convert(xbm_of(8, 16, std::vector<unsigned char>(16, 0x18)), s, mem_faults{});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "font.xbm: no character of the font has a code from 200 to 210\n");
}

// The largest sheet the PNG reader takes is written; one byte more and the
// run fails, naming the font and why, and writes nothing: not a sheet cut
// to the limit. Far past the limit, the same.
TEST(PngOutput, RefusesASheetThePngReaderWouldNot)
{
	const std::string too_large = "font.xbm: the PNG sheet would be 128 x 131080 pixels, 262145 groups; the PNG "
				      "reader reads at most 1000000 pixels a side and 16 M pixels in all\n";
	const struct { size_t bytes; int status; uint32_t height; const char *err; } cases[] = {
		{ 2097152, 0, 131072, "" },
		{ 2097153, 1, 0, too_large.c_str() },
		{ 3u << 20, 1, 0, nullptr },
	};
	for (auto &c : cases) {
		settings s;
		s.raw = true;
		s.png = true;
		s.quiet = true;   // the short last group's warning
		mem_result r = mem_convert(std::string(c.bytes, '\x55'), s, mem_faults{});
		SCOPED_TRACE(testing::Message() << c.bytes << " bytes");
		EXPECT_EQ(r.status, c.status);
		if (c.status == 0) {
			EXPECT_EQ(png_size(r.out), std::make_pair(128u, c.height));
			EXPECT_EQ(r.out.substr(r.out.size() - 12), png_iend);
		} else {
			EXPECT_EQ(r.out, "");
		}
		if (c.err)
			EXPECT_EQ(r.err, c.err);
		else
			EXPECT_EQ(r.err.rfind("font.xbm: the PNG sheet would be 128 x ", 0), 0u) << r.err;
	}
}
#endif

} // namespace
