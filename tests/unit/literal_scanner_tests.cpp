// The literal scanner and the passed-over text (literal_scanner.cpp, passed_over.cpp), through whole conversions in memory.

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

// Each data line alone, after a regular header.
TEST(Scanner, ReadsLiteralsAsTheyAreWritten)
{
	const struct { const char *line; std::vector<int> values; } cases[] = {
		{ "   0x00, 0x18, 0x24,\n", { 0x00, 0x18, 0x24 } },
		{ "   0x3c};\n", { 0x3c } },
		{ "   0x3c };\n", { 0x3c } },
		{ "0x1ff, 0x02,\n", { 0x1f, 0x02 } },
		{ "0x1 junk, 0x2f trailing,\n", { 0x01, 0x2f } },
		{ "0xAb,0xcD,\n", { 0xab, 0xcd } },
		{ "0x-1, 0x+5,\n", { 0xff, 0x05 } },
		{ "0x 1f, 0x\t7,\n", { 0x1f, 0x07 } },
		{ "0X12, 0x13,\n", {} },
		{ "0x01, 0X12, 0x13,\n", { 0x01 } },
		{ "words, more, 0x12,\n", {} },
		{ ", 0x12,\n", {} },
		{ "0x01,, 0x02,\n", { 0x01 } },
		{ "\n", {} },
		{ "   \n", {} },
		{ "no separators here\n", {} },
		{ "};\n", {} },
		// The end of the line closes a literal: X11 and Pillow put the
		// brace on the next line.
		{ "0x01, 0x02\n};\n", { 0x01, 0x02 } },
		{ "0x01, 0x02\r\n};\r\n", { 0x01, 0x02 } },
		{ "0x01, 0x02", { 0x01, 0x02 } },
		{ "0x01, 0x2", { 0x01, 0x02 } },
		{ "0x\n0x05\n", { 0x05 } },
		{ "0x05 ;\n", { 0x05 } },
		// Only ',' and '}' separate: what else follows a value is
		// passed over with it.
		{ "0x01;0x02,\n", { 0x01 } },
		{ "0x01)0x02}0x03,\n", { 0x01, 0x03 } },
		// A lone 0 at a line's end ends nothing but its line.
		{ "0x01, 0\n0x02,\n", { 0x01, 0x02 } },
		{ "0x01, 0x\n0x02,\n", { 0x01, 0x02 } },
		{ "0x01, 0x-\n0x02,\n", { 0x01, 0x02 } },
	};
	for (auto &c : cases)
		EXPECT_EQ(scan(c.line), c.values) << c.line;
}

TEST(Scanner, TakesAnyNumberOfValuesFromOneLine)
{
	// The spellings of a literal and its separator, shortest first: many
	// thousands of the shortest must not overrun the scanner's batch.
	const char *formats[] = { "0x%x,", "0x%02x,", "0x%02x, ", "0x%x , " };
	for (const char *f : formats) {
		std::string line;
		std::vector<int> want;
		for (int i = 0; i < 20000; i++) {
			char lit[16];
			int v = f[3] == 'x' ? i & 15 : i & 255;
			snprintf(lit, sizeof lit, f, v);
			line += lit;
			want.push_back(v);
		}
		EXPECT_EQ(scan(line + "\n"), want) << f;
	}
}

// The word-at-a-time path fills the batch exactly at the end of its reach,
// and the character path goes on from there.
TEST(Scanner, GoesOnAfterAFullBatch)
{
	const struct { const char *tail; int value; } tails[] = {
		{ "0x2", 0x02 }, { "0x12 ", 0x12 }, { "  0x3,", 0x03 }, { "0x4}", 0x04 },
	};
	for (int n = 4090; n <= 4100; n++)
		for (auto &t : tails) {
			std::string line;
			for (int i = 0; i < n; i++)
				line += "0x1,";
			std::vector<int> want((size_t)n, 1);
			want.push_back(t.value);
			EXPECT_EQ(scan(line + t.tail), want) << n << " " << t.tail;
		}
}

TEST(Scanner, AgreesWithSscanfOnRandomLines)
{
	const char alphabet[] = "0000xxxX1fFg9 \t\r,,,}+-;";
	std::mt19937 rng(12345);
	for (int t = 0; t < 20000; t++) {
		std::string line;
		size_t len = rng() % 24;
		for (size_t i = 0; i < len; i++)
			line += alphabet[rng() % (sizeof alphabet - 1)];
		ASSERT_EQ(scan(line + "\n"), sscanf_values(line)) << '"' << line << '"';
	}
}

// Between literals a blank is one of sscanf's (' ', '\t' to '\r'); the
// bytes either side of that range are no blanks, and end a line's values
// there, wherever in a long line they stand.
TEST(Scanner, TakesOnlySscanfsBlanksBetweenLiterals)
{
	for (char c : { '\t', '\v', '\f', '\r', '\b', '\x0e', '\x1f', '!' })
		for (size_t at : { 3u, 40u, 64u, 130u }) {
			std::string line;
			for (int i = 0; i < 40; i++)
				line += "0x4" + std::string(1, "0123456789abcdef"[i % 16]) + ", ";
			line[at - at % 6 + 5] = c;
			ASSERT_EQ(scan(line + "\n"), sscanf_values(line)) << (int)c << " at " << at;
		}
}

// Whole data sections in which well-formed literals, the way most files
// write them, mix with every kind of damage; line by line they must read as
// sscanf reads them.
TEST(Scanner, AgreesWithSscanfOnLongMixedText)
{
	const char *tokens[] = {
		"0x3c, ", "0x3c, ", "0xA5, ", "0x00,", "0x7f}", "0x1e,\n", "\n", "   ", " ",
		"\t", "\r\n", "0X1f, ", "0x1ff, ", "junk", ",", "0x", "0x 5, ", "0x-1, ", "};",
		"0xg1, ", "0x5", "0x0x, ",
	};
	std::mt19937 rng(777);
	for (int t = 0; t < 3000; t++) {
		std::string text;
		size_t n = rng() % 300;
		for (size_t i = 0; i < n; i++) {
			size_t k = rng() % 100;
			// Mostly the common layout, now and then anything.
			text += k < 70 ? tokens[k % 2] : k < 80 ? "0x1e,\n   " : tokens[rng() % (sizeof tokens / sizeof tokens[0])];
		}
		ASSERT_EQ(scan(text), sscanf_values(text)) << text;
	}
}

// Line numbers count from 1, CRLF as one line end, wherever the scan
// stands: in the header, on the word-at-a-time path or off it.
TEST(Warnings, NameTheLineOfTheFirstOccurrence)
{
	const std::string head = "#define f_width 8\n#define f_height 8\nstatic char f_bits[] = {\n";
	std::string common;
	for (int i = 0; i < 1000; i++)
		common += "   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n";
	const struct { std::string in; const char *line; int status; } cases[] = {
		{ head + "0x01, 0x1ff,\n", "font.xbm:4: ", 0 },
		{ head + "\n\n  \n0X01,\n", "font.xbm:7: ", 1 },
		{ head + common + "0x01 0x02,\n", "font.xbm:1004: ", 0 },
		{ head + common + "\n\n\n};\n  0xg, 0x123\n", "font.xbm:1008: ", 0 },
		{ head + "0x01,\r\n0x02,\r\n\r\nzz 0x03\r\n", "font.xbm:7: ", 0 },
		{ "#define f_width 8\n#define f_height 8\nstatic char f_bits[] = { 0x01,\n", "font.xbm:3: ", 1 },
	};
	for (auto &c : cases)
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 }, { 5, 3, 17 }, { 4096 } }) {
			mem_result r = mem_convert(c.in, 32, reads);
			EXPECT_EQ(r.status, c.status);
			EXPECT_EQ(r.err.substr(0, strlen(c.line)), c.line) << r.err;
		}
}

// Names and comments hold things that look like literals: no warning.
TEST(Warnings, PassOverNamesAndComments)
{
	const std::string head = "#define font_10x16_width 8\n#define font_10x16_height 0\n"
				 "static unsigned char font_10x16_bits[] = {\n";
	const std::string quiet_files[] = {
		head + "0x01 };\n",
		head + "0x01 }; /* 0x41 */\n",
		head + "0x01, // 0x41, 0x42\n};\n",
		head + "/* 0x00 to 0xff */\n0x01\n};\n",
		"#define a_width 8 /* 0x08 */\n#define a_height 0\n{\n0x01 };\n",
	};
	for (auto &in : quiet_files) {
		mem_result r = mem_convert(in, 32);
		EXPECT_EQ(r.err, "") << in;
		EXPECT_EQ(r.out.substr(r.out.size() - 12), "DEFB\t080h\n;\n") << in;
	}
	// A comment ends where it closes, or with its line, also where the
	// line ends pass on the word-at-a-time path.
	mem_result r = mem_convert(head + "0x01, /* 0x02 */ 0x03,\n// 0x04\n0x05 0x06\n", 32);
	EXPECT_EQ(r.err.substr(0, 28), "font.xbm:4: warning: 0x03 is") << r.err;
	EXPECT_NE(r.err.find("font.xbm: warning: 1 more literal is not converted\n"), std::string::npos) << r.err;
	std::string after = head + "   0x01, 0x02 // a comment, 0x03,\n";
	for (int i = 0; i < 20; i++)
		after += "   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n";
	after += "   0x01, \xf1" "0x02, 0x03,\n";
	for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 } })
		EXPECT_EQ(mem_convert(after, 32, reads).err.substr(0, 29), "font.xbm:25: warning: 0x02 is") << reads.size();
}

// After a value, up to its separator, the blanks the scanner reads by are
// silent, and anything else is told as passed over.
TEST(Warnings, AfterAValueOnlyTextButBlanksIsTold)
{
	const std::string head = "#define a_width 8\n#define a_height 16\nstatic unsigned char a_bits[] = {\n";
	for (char c : { ' ', '\t', '\v', '\f', '\r', '\b', '!', 'z' }) {
		const std::string line = std::string("0x01") + c + c + ", 0x02,\n";
		const mem_result r = mem_convert(head + line, 32);
		const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
		EXPECT_EQ(r.err.find("is passed over") == std::string::npos, blank) << (int)c << ": " << r.err;
	}
}

// What one run saw never reaches the next: a file that ends inside the
// array's line, saying "short", leaves no X10 file behind it.
TEST(Warnings, StartAfreshEachRun)
{
	const std::string next = "#define f_width 8\n#define f_height 2\nstatic char f_bits[] = {\n0x123, 0x04 };\n";
	mem_convert("", 32);
	const std::string fresh = mem_convert(next, 32).err;
	for (const char *before : { "a\nb\nc\nstatic short x_bits[] = {", "a\nb\nstatic short x_bits[] = {",
				    "a\nb\nc\n0x0", "a\nb\nc\n0x12 0x1" }) {
		mem_convert(before, 32);
		EXPECT_EQ(mem_convert(next, 32).err, fresh) << before;
	}
}

// A file bad on every line tells each kind once and counts the rest.
TEST(Warnings, AreToldOnceAndCounted)
{
	std::string in = "#define f_width 8\n#define f_height 8\nstatic short f_bits[] = {\n";
	for (int i = 0; i < 100000; i++)
		in += "   0x1234, 0X12, 0x56,\n";
	mem_result r = mem_convert(in, 32);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err,
		  "font.xbm:4: warning: 0x1234 has more than two hex digits: this is an X10 bitmap of 16-bit words, "
		  "which fontdefb does not read (it takes 0x12 from this one); save the image again with the X10 "
		  "format option off\n"
		  "font.xbm:4: warning: 0X12 is not converted: it and the rest of its line are passed over, from the "
		  "first piece that is not a literal; write each byte as 0x and two hex digits, with a comma after it\n"
		  "font.xbm: warning: the header gives an image of 8 x 8 pixels, which is 8 bytes, but the data holds "
		  "100000; check the _width and _height lines against the drawing\n"
		  "font.xbm: warning: 99999 more literals have more than two hex digits\n"
		  "font.xbm: warning: 199999 more literals are not converted\n");
	settings quiet;
	quiet.quiet = true;
	mem_result q = mem_convert(in, quiet, mem_faults{});
	EXPECT_EQ(q.err, "");
	EXPECT_SAME(q.out, r.out);
}

// What is passed over: a C comment ends at its "*/" however many stars
// come first, a long literal's name is cut short with "...", and a
// segment that ends after its "0x" is passed over whole, "0x" and all (so
// "0xX12" is no "0X12").
TEST(Warnings, FollowCommentsAndShortenLongNames)
{
	const std::string head = "#define f_width 8\n#define f_height 0\nstatic char f_bits[] = {\n";
	const struct { std::string data, err; } cases[] = {
		{ "0xX12, 0x02,\n",
		  "font.xbm:4: warning: 0x02 is not converted: it and the rest of its line are passed over, from the "
		  "first piece that is not a literal; write each byte as 0x and two hex digits, with a comma after it\n"
		  "font.xbm: no font data: no literal such as 0x3c after the header\n" },
		{ "0x00,\njunk /* 0x01 **/ 0x02,\n",
		  "font.xbm:5: warning: 0x02 is not converted: it and the rest of its line are passed over, from the "
		  "first piece that is not a literal; write each byte as 0x and two hex digits, with a comma after it\n" },
		{ "0x00,\njunk /* 0x01 ***/ 0x02 /*/ 0x03 */,\n",
		  "font.xbm:5: warning: 0x02 is not converted: it and the rest of its line are passed over, from the "
		  "first piece that is not a literal; write each byte as 0x and two hex digits, with a comma after it\n" },
		{ "0x12345678901234567890123456789,\n",
		  "font.xbm:4: warning: 0x123456789012345678... has more than two hex digits: fontdefb takes 0x12 from "
		  "it and passes over the rest; write each byte as 0x and two hex digits\n" },
		{ "junk 0x12345678901234567890123456789,\n",
		  "font.xbm:4: warning: 0x123456789012345678... is not converted: it and the rest of its line are "
		  "passed over, from the first piece that is not a literal; write each byte as 0x and two hex "
		  "digits, with a comma after it\n"
		  "font.xbm: no font data: no literal such as 0x3c after the header\n" },
	};
	for (auto &c : cases)
		EXPECT_EQ(mem_convert(head + c.data, 32).err, c.err) << c.data;
}

} // namespace
