// Unit tests of the reader and the writer, run in memory.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "defb_writer.h"
#include "fontdefb.h"
#include "mem_convert.h"
#include "xbm_reader.h"

namespace {

// Where two texts part: the first differing byte, with a little of each
// around it, instead of two long strings.
::testing::AssertionResult same_text(const char *a_expr, const char *b_expr, const std::string &a,
				     const std::string &b)
{
	if (a == b)
		return ::testing::AssertionSuccess();
	size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
	size_t from = at < 20 ? 0 : at - 20;
	return ::testing::AssertionFailure()
	       << a_expr << " (" << a.size() << " bytes) and " << b_expr << " (" << b.size()
	       << " bytes) differ first at byte " << at << ":\n  " << ::testing::PrintToString(a.substr(from, 40))
	       << "\n  " << ::testing::PrintToString(b.substr(from, 40));
}
#define EXPECT_SAME(a, b) EXPECT_PRED_FORMAT2(same_text, a, b)

const std::string header =
	"#define font_width 8\n"
	"#define font_height 16\n"
	"static unsigned char font_bits[] = {\n";
const std::string header_comments =
	";#define font_width 8\n"
	";#define font_height 16\n"
	";static unsigned char font_bits[] = {\n";

// The values a conversion wrote, taken back out of its 0NNh literals.
std::vector<int> values_of(const std::string &out)
{
	std::vector<int> v;
	for (size_t i = 0; i + 3 < out.size(); i++) {
		bool start = i == 0 || out[i - 1] == '\t' || out[i - 1] == ' ';
		if (start && out[i] == '0' && isxdigit((unsigned char)out[i + 1]) &&
		    isxdigit((unsigned char)out[i + 2]) && out[i + 3] == 'h')
			v.push_back(mirror(std::stoi(out.substr(i + 1, 2), nullptr, 16)));
	}
	return v;
}

std::vector<int> scan(const std::string &data)
{
	return values_of(mem_convert(header + data, 32).out.substr(header.size() + 3));
}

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
			std::vector<int> want(n, 1);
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

TEST(Header, EchoesALongLineWhole)
{
	std::string line(100000, 'w');
	line += " font_width 8";
	std::string want = ";" + line + ";" + line + ";" + line + "\n;\n";
	for (size_t reads : { 4096, 1 << 17 }) {
		mem_result r = mem_convert(line, 32, { reads });
		EXPECT_EQ(r.status, 1);   // no font data
		EXPECT_SAME(r.out, want) << "reads of " << reads;
		EXPECT_EQ(r.size.width, 8);
	}
}

// A header line too long for memory goes to a scratch file; when that
// fails, only a run that needs the line again fails.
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
	for (auto keep : { mem_faults::KEEP_NONE, mem_faults::KEEP_FULL })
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
				const char *why = keep == mem_faults::KEEP_NONE ? "Too many open files" : "No space left on device";
				int line = c.in.find("\n") + 1 == c.in.size() ? 1 : 2;
				std::string message = "font.xbm: cannot keep header line " + std::to_string(line) +
						      " to repeat it: " + why + "\n";
				EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), message.size())), message);
			}
		}
}

std::string *captured;

ssize_t capture(void *, const char *p, size_t n)
{
	captured->append(p, n);
	return (ssize_t)n;
}

// n values of 0x01 straight into the writer, to see the comments, in
// batches of `batch` values as the reader passes them on.
std::string groups(int m, int n, int batch = 4096)
{
	std::string out;
	captured = &out;
	font_output o = { "standard output", nullptr, capture };
	settings s;
	s.mode = m;
	start_output(&s, &o);
	std::vector<unsigned char> v(batch, 0x01);
	for (int i = 0; i < n; i += batch)
		put_bytes(v.data(), std::min(batch, n - i));
	end_output();
	return out;
}

std::vector<std::string> comments(const std::string &out)
{
	std::vector<std::string> c;
	size_t at = 0;
	while ((at = out.find("\t;", at)) != std::string::npos) {
		size_t end = out.find('\n', at);
		c.push_back(out.substr(at + 2, end - at - 2));
		at = end;
	}
	return c;
}

TEST(Writer, NamesCodesAsCharactersOrHex)
{
	std::vector<std::string> c32 = comments(groups(32, 8 * 0x1001));
	std::vector<std::string> c64 = comments(groups(64, 6 * 400));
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
		for (int batch : { 1, 3, 6, 7, 8, 13, 1000 })
			EXPECT_SAME(groups(m, 100000, batch), whole) << m << " batch " << batch;
	}
	// put_byte is the batch of one.
	std::string out;
	captured = &out;
	font_output o = { "standard output", nullptr, capture };
	settings s;
	start_output(&s, &o);
	for (int i = 0; i < 100; i++)
		put_byte(0x01);
	end_output();
	EXPECT_EQ(out, groups(32, 100));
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
	settings s;
	start_output(&s, &o);
	std::vector<unsigned char> v(1000, 0x01);
	for (int i = 0; i < 100; i++)
		put_bytes(v.data(), v.size());
	end_output();
	EXPECT_EQ(output_error(), ENOSPC);
	EXPECT_EQ(calls, 1);
}

// The faults of a real disk or pipe, on a font large enough for several
// reads and writes.
TEST(Faults, ReadAndWriteFailuresAreReportedAndRetriedWhereTheyPass)
{
	std::string font = "#define f_width 8\n#define f_height 400000\nstatic char f_bits[] = {\n";
	for (int i = 0; i < 100000; i++)
		font += "   0x3c, 0x42, 0x81, 0x00,\n";
	const mem_result clean = mem_convert(font, 32);
	ASSERT_EQ(clean.status, 0);
	ASSERT_GT(clean.writes, 3u);

	mem_faults eintr_read, eintr_write, short_writes, short_reads;
	eintr_read.read_fails = 1, eintr_read.read_errno = EINTR;
	eintr_write.write_fails = 1, eintr_write.write_errno = EINTR;
	short_writes.writes = { 1, 7, 4096, 100000 };
	short_reads.reads = { 1, 19, 16, 6, 4096 };
	for (const mem_faults &f : { eintr_read, eintr_write, short_writes, short_reads }) {
		mem_result r = mem_convert(font, 32, f);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_SAME(r.out, clean.out);
	}

	const struct { size_t read, write; int err; const char *message; } failures[] = {
		{ 1, 0, EIO, "font.xbm: Input/output error\n" },
		{ 3, 0, EIO, "font.xbm: Input/output error\n" },
		{ 0, 1, ENOSPC, "standard output: No space left on device\n" },
		{ 0, 3, EIO, "standard output: Input/output error\n" },
		{ 0, 2, EFBIG, "standard output: File too large\n" },
	};
	for (auto &c : failures) {
		mem_faults f;
		f.reads = { 1 << 16 };
		f.read_fails = c.read, f.read_errno = c.err;
		f.write_fails = c.write, f.write_errno = c.err;
		mem_result r = mem_convert(font, 32, f);
		EXPECT_EQ(r.status, 1) << c.message;
		EXPECT_EQ(r.err, c.message);
		// What was written is a true beginning of the output, and a
		// failed write is the last one tried.
		EXPECT_SAME(clean.out.substr(0, r.out.size()), r.out) << c.message;
		EXPECT_LT(r.out.size(), clean.out.size()) << c.message;
		if (c.write) {
			EXPECT_EQ(r.writes, c.write) << c.message;
		}
	}
}

TEST(ReadInt, ReadsLikeAtoiAndSaturates)
{
	const struct { const char *s; int v; } cases[] = {
		{ "32", 32 }, { "64abc", 64 }, { "  +64", 64 }, { "064", 64 },
		{ "abc", 0 }, { "", 0 }, { "-32", -32 }, { "- 32", 0 },
		{ "4294967360", INT_MAX }, { "-99999999999999999999", INT_MIN },
	};
	for (auto &c : cases)
		EXPECT_EQ(read_int(c.s), c.v) << c.s;
}

// Any way of cutting the input into reads gives the output of one read.
TEST(ReadBoundaries, GiveTheSameOutputAsOneRead)
{
	std::string long_line;
	for (int i = 0; i < 300; i++)
		long_line += "0x" + std::string(1, "0123456789abcdef"[i % 16]) + "f, ";
	const std::string inputs[] = {
		header + "   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,\n"
			 "   0x0c, 0x0d, 0x0e, 0x0f};\n",
		"#define a_width 16\r\n#define a_height 2\r\nstatic char a_bits[] = {\r\n"
			"   0x3c, 0x42,\r\n   0x81, 0xff\r\n};\r\n",
		"#define a_width 8\n#define a_height 8\n#define a_x_hot 1\n#define a_y_hot 1\n"
			"static char a_bits[] = {\n0x01, 0x1ff, 0x-2, 0x 3, 0X4, 0x5,\n0x06}",
		"_width_height_width 12\n_heigh_height7\n{0x01,\n" + long_line + "\n" + long_line,
		"#define w_width 8 _height 4",
		"#define w_width 8\n",
		std::string(5000, 'h') + "_width 9",
		std::string("x_width 1\0 0x05,\n\0_height 2\n{\n0x01,\0 0x02,\n", 43),
		// A short read after a longer one, ending in blanks after a
		// literal and a line end.
		"a\nb\nc\n0x01,\n     x\n    0x12,\n      0x34,\n",
	};
	const size_t sizes[] = { 1, 2, 3, 7, 89, 90, 4096 };
	for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
		mem_result whole_run = mem_convert(inputs[i], 32);
		const std::string &whole = whole_run.out;
		for (size_t s : sizes) {
			mem_result r = mem_convert(inputs[i], 32, { s });
			EXPECT_SAME(r.out, whole) << "input " << i << " reads of " << s;
			EXPECT_EQ(r.size.width, whole_run.size.width);
			EXPECT_EQ(r.size.height, whole_run.size.height);
		}
		EXPECT_SAME(mem_convert(inputs[i], 64, { 5, 1, 13 }).out, mem_convert(inputs[i], 64).out) << i;
		EXPECT_SAME(mem_convert(inputs[i], 32, { 19, 16, 6 }).out, whole) << i;
	}
}

// A NUL byte in the first 4 KiB refuses the file before anything is
// written or warned about, however the reads are cut; a later one is text.
TEST(Refusal, TakesTheFirst4KiBWhole)
{
	const std::string text = "no header at all\n" + std::string(5000, 'x') + "\n0X12,\n";
	const struct { size_t nul; bool refused; } cases[] = {
		{ 0, true }, { 17, true }, { 4095, true }, { 4096, false }, { 5010, false },
	};
	for (auto &c : cases) {
		std::string in = text;
		in[c.nul] = '\0';
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 }, { 7 }, { 4095, 1 }, { 4096 } }) {
			mem_result r = mem_convert(in, 32, reads);
			if (c.refused) {
				EXPECT_EQ(r.status, 1) << c.nul;
				EXPECT_EQ(r.out, "") << c.nul;
				EXPECT_EQ(r.err, "font.xbm: not an XBM text file\n") << c.nul;
			} else {
				EXPECT_EQ(r.status, 1) << c.nul;   // no font data
				EXPECT_NE(r.out, "") << c.nul;
				EXPECT_EQ(r.err.find("not an XBM"), std::string::npos) << c.nul;
			}
		}
	}
	// Shorter files are looked at whole.
	EXPECT_EQ(mem_convert(std::string("a_width 8\n\0", 12), 32, { 1 }).err, "font.xbm: not an XBM text file\n");
}

// Lines that end in CR alone are seen in the first 4 KiB, a CR at its very
// end too, however the reads are cut; a CRLF is no such line end.
TEST(Refusal, SeesLinesEndingInCR)
{
	const std::string refused = "font.xbm: lines end in CR alone (old Mac text); convert them first: "
				    "tr '\\r' '\\n' < font.xbm\n";
	const struct { std::string in; bool refused; } cases[] = {
		{ "#define a_width 8\r#define a_height 8\r{\r0x01 }\r", true },
		{ "#define a_width 8\r", true },
		{ "#define a_width 8\r\n#define a_height 8\r\n{\r\n0x01 }\r\n", false },
		{ std::string(4095, ' ') + "\r0x01,\n", true },
		{ std::string(4095, ' ') + "\r\n0x01,\n", false },
		{ std::string(4096, ' ') + "\r0x01,\n", false },
		{ "\n\r\r\r0x01,\n", false },
	};
	for (auto &c : cases)
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 }, { 4096 }, { 4095, 1 } }) {
			mem_result r = mem_convert(c.in, 32, reads);
			if (c.refused) {
				EXPECT_EQ(r.status, 1);
				EXPECT_EQ(r.out, "");
				EXPECT_EQ(r.err, refused);
			} else {
				EXPECT_EQ(r.err.find("CR alone"), std::string::npos) << c.in.substr(0, 40);
			}
		}
}

// A file of another kind is named by its magic number, before the NUL
// test (a raw all-ink PBM holds no NUL); text that merely starts alike
// is read as text.
TEST(Refusal, NamesWhatTheFileLooksLike)
{
	const struct { std::string in; const char *looks; } cases[] = {
		{ "GIF89a\x08\x00", "a GIF image (save it as PNG or export it as XBM)" },
		{ "GIF87a", "a GIF image (save it as PNG or export it as XBM)" },
		{ "\xff\xd8\xff\xe0", "a JPEG image (save it as PNG or export it as XBM)" },
		{ std::string("BM\x46\0\0\0\0\0\0\0\x3e\0", 12), "a BMP image (save it as PNG or export it as XBM)" },
		{ "P4\n8 8\n\xff\xff\xff\xff\xff\xff\xff\xff", "a raw PBM, PGM or PPM image (save it as PNG or export it as XBM)" },
		{ "P6 1 1 255\n\xc8\x5a\xc8", "a raw PBM, PGM or PPM image (save it as PNG or export it as XBM)" },
		{ "\x1f\x8b\x08", "a gzip file (it is compressed: gunzip it first)" },
		{ std::string("\x36\x04\x02\x08", 4), "a PSF console font (a console font: draw it into an image first)" },
		{ std::string("\x72\xb5\x4a\x86\0\0\0\0", 8), "a PSF console font (a console font: draw it into an image first)" },
		{ std::string("\xff\xfe#\0d\0", 6), "UTF-16 text (save it as UTF-8 or ASCII text)" },
		{ std::string("\xfe\xff\0#\0d", 6), "UTF-16 text (save it as UTF-8 or ASCII text)" },
	};
	for (auto &c : cases)
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 } }) {
			mem_result r = mem_convert(c.in, 32, reads);
			EXPECT_EQ(r.status, 1) << c.looks;
			EXPECT_EQ(r.out, "") << c.looks;
			EXPECT_EQ(r.err, std::string("font.xbm: not an XBM text file: it looks like ") + c.looks + "\n");
		}
	// Text that starts as a magic number does, without the rest of it.
	for (const char *text : { "BMP font\n#define b_height 8\n{\n0x01 }\n", "P4x\n\n\n0x01\n", "GIF8\n\n\n0x01\n" }) {
		mem_result r = mem_convert(text, 32, std::vector<size_t>{});
		EXPECT_NE(r.out.find("\tDEFB\t080h"), std::string::npos) << text;
		EXPECT_EQ(r.err.find("not an XBM"), std::string::npos) << text;
	}
	// Other binary files keep the plain refusal.
	EXPECT_EQ(mem_convert(std::string("\x7f" "ELF\x02\x01\x01\0", 8), 32, std::vector<size_t>{}).err, "font.xbm: not an XBM text file\n");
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

// A width below 1 is no width: the bytes are those of a file that gives
// none, with --invert and without (the ink count once shifted by it).
TEST(Writer, TakesAWidthBelowOneAsNone)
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

// Conversions in one process, one after another with other settings, give
// what each gives in a process of its own: nothing of one run, settings,
// literals or warnings, reaches the next.
TEST(Runs, DoNotReachTheNext)
{
	const std::string font = "#define f_width 6\n#define f_height 20\nstatic char f_bits[] = {\n"
				 "   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n   0x09 };\n";
	const std::string head = ";#define f_width 6\n;#define f_height 20\n;static char f_bits[] = {\n";
	settings plain, inverted, from_a, mode64;
	inverted.invert = true;
	from_a.first = 65;
	mode64.mode = 64;
	const struct { const settings *s; std::string out; } runs[] = {
		{ &plain, head + "\tDEFB\t080h, 040h, 0c0h, 020h, 0a0h, 060h, 0e0h, 010h\t;00\n\tDEFB\t090h\n;\n" },
		{ &inverted, head + "\tDEFB\t07ch, 0bch, 03ch, 0dch, 05ch, 09ch, 01ch, 0ech\t;00\n\tDEFB\t06ch\n;\n" },
		{ &from_a, head + "\tDEFB\t080h, 040h, 0c0h, 020h, 0a0h, 060h, 0e0h, 010h\t;A\n\tDEFB\t090h\n;\n" },
		{ &mode64, head + "\tDEFB\t080h, 040h, 0c0h, 020h, 0a0h, 060h\t;  !\n\tDEFB\t0e0h, 010h, 090h\n;\n" },
	};
	const std::string ragged32 = "font.xbm:2: warning: the image is 20 rows high, not a multiple of 8: the last "
				     "character gets only 4 rows; make the image 24 rows high\n";
	const std::string count = "font.xbm: warning: the header gives an image of 6 x 20 pixels, which is 20 "
				  "bytes, but the data holds 9; check the _width and _height lines against the drawing\n";
	const std::string ragged64 = "font.xbm:2: warning: the image is 20 rows high, not a multiple of 6: the last "
				     "pair of characters gets only 2 rows; make the image 24 rows high\n";
	const std::string ink = "font.xbm: warning: 72% of the pixels are ink after --invert: the font is likely "
				"drawn black on white already, so convert it without --invert\n";
	const size_t n = sizeof runs / sizeof runs[0];
	for (size_t start = 0; start < n; start++)
		for (size_t k = 0; k < 2 * n; k++) {
			auto &run = runs[(start + k) % n];
			mem_result r = mem_convert(font, *run.s, mem_faults{});
			EXPECT_SAME(r.out, run.out) << "run " << (start + k) % n << " after " << (start + k + n - 1) % n;
			EXPECT_EQ(r.err, (run.s->mode == 64 ? ragged64 : ragged32) + count + (run.s->invert ? ink : ""));
			EXPECT_EQ(r.status, 0);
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

// What is passed over: a C comment ends at its "*/" however many stars
// come first, and a long literal's name is cut short with "...".
TEST(Warnings, FollowCommentsAndShortenLongNames)
{
	const std::string head = "#define f_width 8\n#define f_height 0\nstatic char f_bits[] = {\n";
	const struct { std::string data, err; } cases[] = {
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

// An XBM font of the given width and height holding the bytes v.
std::string xbm_of(int width, int height, const std::vector<unsigned char> &v)
{
	std::string t = "#define s_width " + std::to_string(width) + "\n#define s_height " + std::to_string(height) +
			"\nstatic unsigned char s_bits[] = {\n";
	char lit[8];
	for (size_t i = 0; i < v.size(); i++) {
		snprintf(lit, sizeof lit, "0x%02x", v[i]);
		t += lit;
		t += i + 1 < v.size() ? (i % 12 == 11 ? ",\n" : ", ") : "};\n";
	}
	return t;
}

// A sheet read as --grid reads it, written the slow way: cells 8 pixels
// wide, row by row, a character's rows a row's length apart; a last row
// of cells cut short is filled out with paper, all its cells once a whole
// image row of the sheet has come, else the cells the data reaches into.
// A cut cell's bits past the width are paper, whatever the file holds
// there; with invert a byte flips inside its cell's width. The values are
// those values_of() gives back.
std::vector<int> sheet_chars(const std::vector<unsigned char> &v, int width, int step, bool invert)
{
	const size_t row_len = ((size_t)width + 7) / 8, cells = row_len * step;
	std::vector<int> want;
	for (size_t top = 0; top < v.size(); top += cells) {
		size_t have = std::min(cells, v.size() - top);
		for (size_t c = 0; c < (have >= row_len || top > 0 ? row_len : have); c++) {
			int w = c == row_len - 1 && width % 8 ? width % 8 : 8;
			int mask = (1 << w) - 1;
			// One cell across is the column, whose spare bits stay.
			int keep = row_len > 1 ? mask : 0xff;
			for (int r = 0; r < step; r++) {
				size_t at = r * row_len + c;
				int b = v[top + std::min(at, have - 1)];
				want.push_back(at >= have ? 0 : (b & keep) ^ (invert ? mask : 0));
			}
		}
	}
	return want;
}

// The comments of a conversion, in order.
std::vector<std::string> comments_of(const std::string &out)
{
	std::vector<std::string> c;
	for (size_t at = 0; (at = out.find("\t;", at)) != std::string::npos; at += 2)
		c.push_back(out.substr(at + 2, out.find('\n', at) - at - 2));
	return c;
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

// --codes keeps the groups whose first code is in the range, named as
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
		// Mode 64: a pair is kept for its first code.
		{ 64, -1, 33, 36, { "\" #", "$ %" }, { 1, 2 }, "" },
		{ 64, -1, 32, 37, { "  !", "\" #", "$ %" }, { 0, 1, 2 }, "" },
		{ 64, -1, 34, 34, { "\" #" }, { 1 }, "" },
		{ 64, -1, 35, 35, {}, {}, "font.xbm: no character of the font has a code from 35 to 35\n" },
		{ 32, 32, 0, 40, { " ", "!", "\"", "#", "$", "%", "&", "'", "(" }, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, "" },
		{ 32, -1, 120, 300, { "x", "y", "z", "{", "|", "}", "~", "7f" }, { 120, 121, 122, 123, 124, 125, 126, 127 },
		  "" },
		{ 32, -1, 200, 300, {}, {}, "font.xbm: no character of the font has a code from 200 to 300\n" },
		{ 32, 65, 0, 64, {}, {}, "font.xbm: no character of the font has a code from 0 to 64\n" },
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
				want.push_back(v[g * step + i]);
		EXPECT_EQ(comments_of(r.out), c.names) << c.from << "-" << c.to;
		EXPECT_EQ(values_of(r.out), want) << c.from << "-" << c.to;
		EXPECT_EQ(r.err, std::string(c.mode == 64 ? "font.xbm:2: warning: the image is 1024 rows high, not a "
			  "multiple of 6: the last pair of characters gets only 4 rows; make the image 1026 rows high\n" : "") +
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
		const std::string in = xbm_of(c.width, (int)(v.size() / ((c.width + 7) / 8)), v);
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
