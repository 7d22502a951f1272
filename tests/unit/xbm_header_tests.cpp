// The XBM header (xbm_header.cpp): the width and height, and the lines echoed.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mem_convert.h"
#include "unit_util.h"

namespace {

TEST(Header, TakesWidthAndHeightAsAtoiReadsThem)
{
	const struct { const char *text; int width, height; } cases[] = {
		{ "#define font_width 16\n#define font_height 24\n{\n", 16, 24 },
		{ "#define font_width\t+16\n#define font_height -3\n{\n", 16, -3 },
		// From seven characters after the key: one past "_width", right
		// after "_height".
		{ "#define font_width16\n#define font_height16\n{\n", 6, 16 },
		{ "#define font_width 99999999999\n#define font_height -99999999999\n{\n", INT_MAX, INT_MIN },
		{ "#define x_width 2147483647\n#define x_height -2147483648\n{\n", INT_MAX, INT_MIN },
		{ "#define x_width 1 y_width 2\n#define a_height 5\n{\n", 1, 5 },
		// A "#define NAME_width N" line gives the width on any of the three
		// lines, the first one winning, whatever else the name holds.
		{ "no key\n#define font_width 3\n{\n", 3, 0 },
		{ "/* by hand */\n#define f_width 7\n#define f_height 9\n", 7, 9 },
		{ "#define x_height_width 8\n#define x_height_height 1020\n{\n", 8, 1020 },
		{ "#define two_width_width 16\n#define two_width_height 4\n{\n", 16, 4 },
		{ "#define narrow_width 7 /* px */\n  #  define  narrow_height\t3\r\n{\n", 7, 3 },
		{ "#define a_height 5\n#define a_width 6\n#define a_width 9\n", 6, 5 },
		{ "#define a_width 6 // wide\n#define b_height 2 /* open\n", 6, 2 },
		// Not the form: read as the older reading does, or not at all.
		{ "#define a_width 0x10\n#define a_height 4 x\n{\n", 0, 4 },
		{ "/* one */\n/* two */\n/* three */\n#define a_width 8\n", 0, 0 },
		{ "#define _width 3\n#define 9_height 4\n{\n", 3, 4 },
		// A number that would start past the end of its line is 0.
		{ "#define font_width\n#define font_height\n{\n", 0, 0 },
		{ "#define font_width 8", 8, 0 },
		{ "#define font_width", 0, 0 },
		{ "a_width 1 a_height 2", 1, 2 },
		{ "#define font_width 8\n#define font_height 9", 8, 9 },
		{ "", 0, 0 },
	};
	for (auto &c : cases) {
		image_size size = mem_convert(c.text, 32).size;
		EXPECT_EQ(size.width, c.width) << c.text;
		EXPECT_EQ(size.height, c.height) << c.text;
	}
}

// Varied text, so that a byte repeated, lost or shifted shows.
std::string varied(size_t n)
{
	std::string s;
	for (int i = 0; s.size() < n; i++)
		s += std::to_string(i) + " ";
	return s.substr(0, n);
}

TEST(Header, EchoesShortFilesAsTheyEnd)
{
	const std::string a = varied(5000), b = std::string(4095, 'b') + "_height 3";
	const struct { std::string in, out; } cases[] = {
		{ "", ";;;\n;\n" },
		{ "one\n", ";one\n;one\n;one\n\n;\n" },
		{ "one", ";one;one;one\n;\n" },
		{ "one\ntwo\n", ";one\n;two\n;two\n\n;\n" },
		{ "a\nb\nc\n", ";a\n;b\n;c\n\n;\n" },
		{ "a\r\nb\r\nc\r\n", ";a\r\n;b\r\n;c\r\n\n;\n" },
		// Lines longer than what is kept in memory repeat whole.
		{ a + "\n", ";" + a + "\n;" + a + "\n;" + a + "\n\n;\n" },
		{ a, ";" + a + ";" + a + ";" + a + "\n;\n" },
		{ "w\n" + b + "\n", ";w\n;" + b + "\n;" + b + "\n\n;\n" },
		{ a + "\n" + b, ";" + a + "\n;" + b + ";" + b + "\n;\n" },
		{ b + "\n" + a + "\n", ";" + b + "\n;" + a + "\n;" + a + "\n\n;\n" },
	};
	for (auto &c : cases)
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1000 }, { 4095, 2, 5000 } }) {
			mem_result r = mem_convert(c.in, 32, reads);
			EXPECT_SAME(r.out, c.out) << c.in.substr(0, 20) << " in reads of " << (reads.empty() ? 0 : reads[0]);
			// No font data.
			EXPECT_EQ(r.status, 1);
		}
}

// An empty file is told in one message; a file of a single byte is not
// empty: its header lacks both keys, and it holds no font data.
TEST(Header, TellsAnEmptyFileAlone)
{
	const std::string keys = "font.xbm: warning: no \"#define NAME_width N\" on lines 1 to 3, so the width is not "
				 "known; is this an XBM file? Its first three lines must define the width and the height\n"
				 "font.xbm: warning: no \"#define NAME_height N\" on lines 1 to 3, so the height is not "
				 "known; is this an XBM file? Its first three lines must define the width and the height\n";
	const std::string no_data = "font.xbm: no font data: no literal such as 0x3c after the header\n";
	const struct { std::string in, err; } cases[] = {
		{ "", "font.xbm: the file is empty\n" },
		{ "x", keys + no_data },
		{ "\n", keys + no_data },
	};
	for (auto &c : cases) {
		mem_result r = mem_convert(c.in, 32);
		EXPECT_EQ(r.err, c.err) << c.in.size() << " bytes";
		EXPECT_EQ(r.status, 1);
	}
}

TEST(Header, EchoesALongLineWhole)
{
	std::string line(100000, 'w');
	line += " font_width 8";
	std::string want = ";" + line + ";" + line + ";" + line + "\n;\n";
	for (size_t reads : { 4096u, 1u << 17 }) {
		mem_result r = mem_convert(line, 32, { reads });
		EXPECT_EQ(r.status, 1);   // no font data
		EXPECT_SAME(r.out, want) << "reads of " << reads;
		EXPECT_EQ(r.size.width, 8);
	}
}

// A sheet's header is held until its width is known: a line longer than
// memory holds goes to a scratch file and comes back whole, in its place,
// however the reads cut it, and each of its lines keeps its ';' where
// the blocks it comes back in end beside a line's start; without the
// scratch file the run fails and writes nothing.
TEST(Header, HoldsASheetsLongLineUntilTheImageIsTaken)
{
	std::vector<unsigned char> v(16);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = (unsigned char)(i * 37 + 1);
	std::string data;
	for (unsigned char b : v)
		data += "0x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15] + ",";
	const auto sheet_after = [&](const std::string &line) {
		return line + "\n#define f_width 16\n#define f_height 8\n" + data + "\n";
	};
	settings s;
	s.grid = true;
	// The memory kept and each block read back hold 4 KiB.
	const size_t lengths[] = { 100000, 4095, 4096, 4097, 8191, 8192 };
	for (size_t len : lengths) {
		const std::string a = varied(len);
		const std::string echo = ";" + a + "\n;#define f_width 16\n;#define f_height 8\n";
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 4096 }, { 4095, 3 } }) {
			mem_faults f;
			f.reads = reads;
			mem_result r = mem_convert(sheet_after(a), s, f);
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.err, "");
			EXPECT_SAME(r.out.substr(0, std::min(r.out.size(), echo.size())), echo) << len;
			EXPECT_EQ(values_of(r.out.substr(std::min(r.out.size(), echo.size()))), sheet_chars(v, 16, 8, false));
		}
	}
	const std::string in = sheet_after(varied(100000));
	mem_faults none;
	none.keep = mem_faults::KEEP_NONE;
	mem_result r = mem_convert(in, s, none);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "font.xbm: cannot keep the header until the image is read: Too many open files\n");
	// gzip'd, the scratch file is the input's as well.
	r = mem_convert(deflate_with(in, 15 + 16, 9), s, none);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "font.xbm: cannot keep the header until the image is read: Too many open files\n");
	// The bytes alone have no header to hold: no scratch file is needed.
	s.binary = true;
	r = mem_convert(in, s, none);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out.size(), 16u);
}

// A header line too long for memory goes to a scratch file; when that
// fails, or its text cannot be read back, only a run that needs the line
// again fails.
TEST(Header, FailsOnlyWhenALostLineIsNeeded)
{
	const std::string a = varied(5000);
	const struct { std::string in; bool needed; } cases[] = {
		{ a + "\n", true },
		{ a + "\nb\n", false },
		{ "a\n" + a + "\n", true },
		{ a + "\n" + a + "\n", true },
		{ a + "\n" + a + "\n{\n0x01,\n", false },
		{ a + "\nb\n{\n0x01,\n", false },
	};
	const struct { decltype(mem_faults::keep) keep; const char *why; } keeps[] = {
		{ mem_faults::KEEP_NONE, "Too many open files" },
		{ mem_faults::KEEP_FULL, "No space left on device" },
		{ mem_faults::KEEP_UNREADABLE, "Bad file descriptor" },
	};
	for (auto &[keep, why] : keeps)
		for (auto &c : cases) {
			mem_faults f;
			f.keep = keep;
			mem_result r = mem_convert(c.in, 32, f);
			if (!c.needed) {
				mem_result clean = mem_convert(c.in, 32);
				EXPECT_SAME(r.out, clean.out) << c.in.size();
				EXPECT_EQ(r.err, clean.err);
				EXPECT_EQ(r.status, clean.status);
			} else {
				EXPECT_EQ(r.status, 1) << c.in.size() << " keep " << keep;
				int line = c.in.find("\n") + 1 == c.in.size() ? 1 : 2;
				std::string message = "font.xbm: cannot keep header line " + std::to_string(line) +
						      " to repeat it: " + why + "\n";
				EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), message.size())), message);
			}
		}
}

// A NUL byte in a header line past the first 4 KiB is echoed as '?', each
// one of them.
TEST(Header, EchoesEveryNulAsAQuestionMark)
{
	std::string line = std::string(5000, 'a') + '\0' + "b" + '\0' + '\0' + "_width 8";
	mem_result r = mem_convert(line + "\n" + std::string("x\0y_height 0\n{\n0x01\n", 19), 32);
	EXPECT_SAME(r.out, ";" + std::string(5000, 'a') + "?b??_width 8\n;x?y_height 0\n;{\n\tDEFB\t080h\n;\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

} // namespace
