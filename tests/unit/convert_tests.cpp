// One conversion (convert.cpp, file_kind.cpp): the choice of source by the first bytes, reads and writes that fail or are cut anywhere, runs one after another.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "mem_convert.h"
#include "run.h"
#include "unit_util.h"
#if FONTDEFB_PNG
#include <png.h>

#include "png_image.h"
#endif

namespace {

// What a file with a NUL in its first 4 KiB is told.
const char binary_refused[] =
	"font.xbm: not an XBM text file: if it holds the bytes themselves, a byte a row, give --raw\n";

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
	// A write that fails while the font is read is all a run tells:
	// that --codes then found no character is no news to the user.
	const std::string long_header = std::string(300000, 'h') + "\n#define f_width 8\n#define f_height 8\n"
					"0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n";
	settings outside;
	outside.codes_from = 200;
	outside.codes_to = 300;
	mem_result missed = mem_convert(long_header, outside, mem_faults{});
	EXPECT_EQ(missed.status, 1);
	EXPECT_EQ(missed.err, "font.xbm: no character of the font has a code from 200 to 300\n");
	ASSERT_GT(missed.writes, 1u);
	mem_faults full;
	full.write_fails = 1, full.write_errno = ENOSPC;
	mem_result r = mem_convert(long_header, outside, full);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "standard output: No space left on device\n");
	EXPECT_EQ(r.writes, 1u);
}

// Every form of output under the faults of a pipe or a disk: short writes,
// short reads and interruptions change nothing; a failed write stops the
// output there, with what came before it a beginning of the whole, no
// write after it, and status 1.
TEST(WriteFaults, StopEveryFormAtTheFirstFailure)
{
	std::mt19937 rnd(7);
	std::vector<unsigned char> v(70000 * 8);
	for (auto &b : v)
		b = (unsigned char)rnd();
	const std::string font = xbm_of(8, (int)v.size(), v);
	settings plain32, plain64, draw, binary, png, codes;
	plain64.mode = 64;
	draw.draw = true;
	binary.mode = 64, binary.binary = true;
	png.png = true;
	codes.mode = 64, codes.invert = true, codes.codes_from = 1000, codes.codes_to = 60001;
	const struct { const char *name; const settings *s; } forms[] = {
		{ "mode 32", &plain32 }, { "mode 64", &plain64 }, { "--draw", &draw },
		{ "--binary", &binary }, { "--png", &png }, { "--codes, --invert", &codes },
	};
	const struct { const char *name; std::vector<size_t> writes, reads; size_t fails; int err; } faults[] = {
		{ "short writes", { 1, 7, 4096, 100000 }, {}, 0, 0 },
		{ "short reads", {}, { 1, 19, 4096, 70000 }, 0, 0 },
		{ "EINTR", {}, {}, 3, EINTR },
		{ "first write fails", {}, {}, 1, ENOSPC },
		{ "second write fails", {}, {}, 2, EPIPE },
		{ "a later write fails", {}, {}, 4, EIO },
	};
	for (auto &form : forms) {
		const mem_result whole = mem_convert(font, *form.s, mem_faults{});
		ASSERT_EQ(whole.status, 0) << form.name;
		for (auto &fault : faults) {
			const std::string name = std::string(form.name) + ", " + fault.name;
			mem_faults f;
			f.writes = fault.writes, f.reads = fault.reads;
			f.write_fails = fault.fails, f.write_errno = fault.err;
			const mem_result here = mem_convert(font, *form.s, f);
			if (fault.fails && fault.err != EINTR) {
				EXPECT_EQ(here.status, 1) << name;
				EXPECT_SAME(here.out, whole.out.substr(0, here.out.size())) << name;
				EXPECT_LT(here.out.size(), whole.out.size()) << name;
				EXPECT_EQ(here.writes, fault.fails) << name;
				const std::string told = std::string("standard output: ") + strerror(fault.err) + "\n";
				// The warnings before the failure, then the failure.
				const size_t k = here.err.size() - std::min(here.err.size(), told.size());
				EXPECT_EQ(here.err, whole.err.substr(0, k) + told) << name;
			} else {
				EXPECT_EQ(here.status, 0) << name;
				EXPECT_SAME(here.out, whole.out) << name;
				EXPECT_EQ(here.err, whole.err) << name;
			}
		}
	}
}

// A write that fails late, while the conversion ends: the run tells the
// failure, and not the count of the warnings told again, which a run that
// went well ends with.
TEST(WriteFaults, ALateFailureIsTheLastThingTold)
{
	std::mt19937 rnd(11);
	std::vector<unsigned char> v(65520 * 3 + 60000);
	for (auto &b : v)
		b = (unsigned char)(rnd() & rnd());
	std::string font = xbm_of(8, (int)v.size() + 3, v);
	font.insert(font.find("{\n") + 2, "0x1ff, 0x1ff, 0x1ff,\n");
	const mem_result whole = mem_convert(font, 32, mem_faults{});
	ASSERT_EQ(whole.status, 0);
	ASSERT_NE(whole.err.find("2 more literals"), std::string::npos) << whole.err;
	for (size_t before_end : { 1u, 2u }) {
		mem_faults f;
		f.write_fails = whole.writes - before_end, f.write_errno = EPIPE;
		const mem_result r = mem_convert(font, 32, f);
		EXPECT_EQ(r.status, 1) << before_end;
		EXPECT_EQ(r.err.find("more literals"), std::string::npos) << r.err;
		const std::string told = "standard output: Broken pipe\n";
		EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), told.size())), told) << r.err;
	}
}

// A read that fails late: what was converted before it is written all the
// same, and the failure is told, with status 1.
TEST(ReadFaults, ALateFailureWritesWhatWasConverted)
{
	std::mt19937 rnd(13);
	std::vector<unsigned char> v(400000);
	for (auto &b : v)
		b = (unsigned char)rnd();
	const std::string font = xbm_of(8, (int)v.size(), v);
	for (int mode : { 32, 64 }) {
		mem_faults f;
		f.reads = { 65536 };
		f.read_fails = 20, f.read_errno = EIO;
		const mem_result here = mem_convert(font, mode, f);
		const mem_result whole = mem_convert(font, mode, mem_faults{});
		EXPECT_EQ(here.status, 1) << mode;
		EXPECT_GT(here.out.size(), (size_t)1 << 18) << mode;
		EXPECT_SAME(here.out, whole.out.substr(0, here.out.size())) << mode;
		const std::string told = "font.xbm: Input/output error\n";
		const size_t k = here.err.size() - std::min(here.err.size(), told.size());
		EXPECT_EQ(here.err, whole.err.substr(0, k) + told) << mode;
	}
}

// What the image's end tells waits until the output is written: a write
// that fails is then all a run tells, however the reads were cut, so
// whether the output's block was written before the image ended. The
// header claims 8 bytes the data lacks; its output is just over a block.
TEST(Faults, AFailedWriteIsAllTheImagesEndTells)
{
	std::vector<unsigned char> v(18400);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = (unsigned char)(i * 37);
	std::string font = xbm_of(8, (int)v.size(), v);
	const std::string height = "_height " + std::to_string(v.size());
	font.replace(font.find(height), height.size(), "_height " + std::to_string(v.size() + 8));
	const mem_result written = mem_convert(font, 32);
	ASSERT_NE(written.err.find("but the data holds 18400"), std::string::npos) << written.err;
	ASSERT_GT(written.out.size(), (size_t)1 << 17);
	for (const std::vector<size_t> &reads : std::vector<std::vector<size_t>>{ {}, { 4096 }, { 1, 19, 700 } }) {
		mem_faults f;
		f.reads = reads;
		f.write_fails = 1, f.write_errno = ENOSPC;
		const mem_result r = mem_convert(font, settings{}, f);
		EXPECT_EQ(r.status, 1) << reads.size();
		EXPECT_EQ(r.err, "standard output: No space left on device\n") << reads.size();
	}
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
				EXPECT_EQ(r.err, binary_refused) << c.nul;
			} else {
				EXPECT_EQ(r.status, 1) << c.nul;   // no font data
				EXPECT_NE(r.out, "") << c.nul;
				EXPECT_EQ(r.err.find("not an XBM"), std::string::npos) << c.nul;
			}
		}
	}
	// Shorter files are looked at whole.
	EXPECT_EQ(mem_convert(std::string("a_width 8\n\0", 12), 32, { 1 }).err, binary_refused);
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
	// gzip'd, a CR at the end is judged by the inflated text's end, not
	// the file's: the file goes on past its head (zeros after the member)
	// where the text has ended.
	const std::string gz_refused = "font.xbm: lines end in CR alone (old Mac text); convert them first: "
				       "gzip -dc < font.xbm | tr '\\r' '\\n'\n";
	const std::string cr_at_4096 = std::string(4095, ' ') + "\r";
	const struct { std::string in; bool refused; } gzipped[] = {
		{ deflate_with("#define a_width 8\r", 15 + 16, 9) + std::string(20000, '\0'), true },
		{ deflate_with(cr_at_4096 + "\n0x01,\n", 15 + 16, 9), false },
		{ deflate_with(cr_at_4096, 15 + 16, 9), true },
	};
	for (auto &c : gzipped) {
		mem_result r = mem_convert(c.in, 32);
		if (c.refused) {
			EXPECT_EQ(r.err, gz_refused) << c.in.size();
			EXPECT_EQ(r.out, "");
			EXPECT_EQ(r.status, 1);
		} else {
			EXPECT_EQ(r.err.find("CR alone"), std::string::npos) << r.err;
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
		// A gzip file inflates to what it holds: here another gzip file.
		{ std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x93\xef\xe6\x60\x60\xd8\xa3\x93\xcd\xf4\xdf"
			      "\x78\x85\x81\x01\x0b\xc3\x1c\x0d\x51\x56\x16\x06\x06\x06\x00\x89\x47\xe5\x93\x18\x00\x00"
			      "\x00", 44), "a gzip file inside a gzip file (gunzip it once first)" },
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
	// Kinds that are read, cut short: their reason, nothing written.
	const struct { std::string in; const char *err; } cut[] = {
		{ "\x1f\x8b\x08", "font.xbm: not a valid gzip file: unexpected end of file\n" },
		{ std::string("\x36\x04\x02\x08", 4), "font.xbm: not a valid font file: " },
		{ std::string("\x72\xb5\x4a\x86\0\0\0\0", 8), "font.xbm: not a valid font file: " },
	};
	for (auto &c : cut)
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 } }) {
			mem_result r = mem_convert(c.in, 32, reads);
			EXPECT_EQ(r.status, 1) << c.err;
			EXPECT_EQ(r.out, "") << c.err;
			EXPECT_EQ(r.err.compare(0, strlen(c.err), c.err), 0) << r.err;
		}
	// A BMP's reserved bytes are looked for only in the file: one shorter
	// than them is text, or binary for its NUL, whatever the bytes after
	// it in memory hold (a BMP read just before leaves them 0).
	const std::string bmp("BM\x46\0\0\0\0\0\0\0\x3e\0", 12);
	const struct { std::string in; const char *err; } short_bm[] = {
		{ "BMabcd", "font.xbm: warning: no \"#define NAME_width N\" on lines 1 to 3, so the width is not known; "
			    "is this an XBM file? Its first three lines must define the width and the height\n"
			    "font.xbm: warning: no \"#define NAME_height N\" on lines 1 to 3, so the height is not known; "
			    "is this an XBM file? Its first three lines must define the width and the height\n"
			    "font.xbm: no font data: no literal such as 0x3c after the header\n" },
		{ std::string("BMabcd\0", 7), binary_refused },
		{ std::string("BMabcd\0\0\0", 9), binary_refused },
	};
	for (auto &c : short_bm) {
		ASSERT_NE(mem_convert(bmp, 32, std::vector<size_t>{}).err.find("a BMP image"), std::string::npos);
		mem_result r = mem_convert(c.in, 32, std::vector<size_t>{});
		EXPECT_EQ(r.err, c.err) << c.in.size();
		EXPECT_EQ(r.status, 1) << c.in.size();
	}
	// Other binary files keep the plain refusal: a compress(1) file too,
	// whose magic number begins as gzip's does.
	EXPECT_EQ(mem_convert(std::string("\x7f" "ELF\x02\x01\x01\0", 8), 32, std::vector<size_t>{}).err, binary_refused);
	EXPECT_EQ(mem_convert(std::string("\x1f\x9d\x90#d\xca\x9c\x99\0\x10", 10), 32, std::vector<size_t>{}).err,
		  binary_refused);
}

// s gzip'd as one member of exactly `total` bytes, a comment in its header
// making up the size.
std::string gzip_sized(const std::string &s, size_t total)
{
	const std::string deflated = deflate_with(s, -15, 9);
	// The header of 10 bytes with FCOMMENT set, the comment and its NUL,
	// the data, the CRC and the size.
	EXPECT_GE(total, 10 + 1 + deflated.size() + 8);
	std::string out("\x1f\x8b\x08\x10\0\0\0\0\0\x03", 10);
	out += std::string(total - 10 - 1 - deflated.size() - 8, 'c') + '\0';
	out += deflated;
	const uLong crc = crc32(0, (const Bytef *)s.data(), (uInt)s.size());
	for (uLong v : { crc, (uLong)s.size() })
		for (int i = 0; i < 4; i++)
			out += (char)(v >> (8 * i) & 0xff);
	EXPECT_EQ(out.size(), total);
	return out;
}

// gzip'd input converts as what it holds, whatever its size against the
// head read before the choice (4 KiB and a byte, or a whole first read of
// 128 KiB) and the gzip layer's reads of 64 KiB: the head is handed to
// zlib to its last byte, however zlib's reads cut it.
TEST(GzippedInput, ConvertsAsThePlainFontAtAnySize)
{
	std::vector<unsigned char> v;
	for (int i = 0; i < 96 * 8; i++)
		v.push_back((unsigned char)(i * 37 >> 3));
	const std::string font = xbm_of(8, 96 * 8, v);
	const mem_result plain = mem_convert(font, 32);
	ASSERT_EQ(plain.status, 0);
	for (size_t total : { 2000u, 4097u, 4098u, 65535u, 65536u, 65537u, 65538u, 100000u, 131072u, 131073u, 196609u })
		for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1000 }, { 65537 } }) {
			const std::string gz = gzip_sized(font, total);
			mem_result r = mem_convert(gz, 32, reads);
			EXPECT_EQ(r.status, 0) << total << " bytes, reads of " << (reads.empty() ? 0 : reads[0]);
			EXPECT_EQ(r.err, plain.err) << total << " bytes, reads of " << (reads.empty() ? 0 : reads[0]);
			EXPECT_SAME(r.out, plain.out);
		}
}

// A read of gzip'd input that fails is told and fails the run, in the
// head or after it.
TEST(GzippedInput, ReadFailureIsTold)
{
	std::vector<unsigned char> v(96 * 8, 0x18);
	const std::string gz = gzip_sized(xbm_of(8, 96 * 8, v), 20000);
	// Reads of 1000 bytes: the head is the first five.
	for (size_t fails : { 1u, 2u, 5u, 6u, 12u }) {
		mem_faults f;
		f.reads = { 1000 };
		f.read_fails = fails, f.read_errno = EIO;
		mem_result r = mem_convert(gz, settings{}, f);
		EXPECT_EQ(r.status, 1) << "read " << fails;
		EXPECT_EQ(r.err, "font.xbm: Input/output error\n") << "read " << fails;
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

// Two characters, A and B, as every kind of input draws them: each row a
// byte, the leftmost pixel the high bit.
const std::vector<int> two_rows = { 0x18, 0x24, 0x42, 0x7e, 0x42, 0x42, 0x00, 0xff,
				    0x7c, 0x42, 0x7c, 0x42, 0x42, 0x7c, 0x00, 0x81 };

// A and B as a kind of input holds them, and the settings that convert
// them as codes 65 and 66.
struct two_chars {
	const char *kind;
	std::string bytes;
	settings set;
};

std::vector<two_chars> two_chars_in_each_kind()
{
	settings image, font;
	image.first = 65;
	image.codes_from = font.codes_from = 65;
	image.codes_to = font.codes_to = 66;
	std::vector<two_chars> kinds;

	// The first header line is longer than the kept text's first bytes,
	// and --grid holds the header until the image begins: the held text
	// is read back from its scratch file.
	std::string xbm = "#define f_width 8 /*" + std::string(10000, '-') + "*/\n#define f_height 16\n"
			  "static char f_bits[] = {\n";
	for (int v : two_rows) {
		char lit[8];
		snprintf(lit, sizeof lit, "0x%02x,", mirror(v));
		xbm += lit;
	}
	xbm += "};\n";
	settings grid = image;
	grid.grid = true;
	kinds.push_back({ "xbm", xbm, grid });
	kinds.push_back({ "xbm.gz", deflate_with(xbm, 15 + 16, 9), grid });

	std::string raw;
	for (int v : two_rows)
		raw += (char)v;
	settings raw_set = image;
	raw_set.raw = true;
	kinds.push_back({ "raw", raw, raw_set });

	// PSF 2: 600 glyphs of 8 x 8, blank but for 65 and 66, so that the
	// file outgrows the head.
	std::string psf = "\x72\xb5\x4a\x86";
	for (uint32_t word : { 0u, 32u, 0u, 600u, 8u, 8u, 8u })
		for (int i = 0; i < 4; i++)
			psf += (char)(word >> 8 * i & 0xff);
	psf += std::string(65 * 8, '\0') + raw + std::string((600 - 67) * 8, '\0');
	kinds.push_back({ "psf", psf, font });
	kinds.push_back({ "psf.gz", deflate_with(psf, 15 + 16, 9), font });

#if FONTDEFB_FONTS
	std::string bdf = "STARTFONT 2.1\nFONT -test-cells-medium-r-normal--8-80-75-75-c-80-ISO10646-1\nSIZE 8 75 75\n"
			  "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\n";
	for (int i = 0; i < 100; i++)
		bdf += "COMMENT a line of the 6 KiB that make the file outgrow the head\n";
	bdf += "CHARS 2\n";
	for (int c = 0; c < 2; c++) {
		bdf += "STARTCHAR c\nENCODING " + std::to_string(65 + c) + "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
		       "BITMAP\n";
		for (int y = 0; y < 8; y++) {
			char row[8];
			snprintf(row, sizeof row, "%02X\n", two_rows[(size_t)(c * 8 + y)]);
			bdf += row;
		}
		bdf += "ENDCHAR\n";
	}
	kinds.push_back({ "bdf", bdf + "ENDFONT\n", font });
#endif
#if FONTDEFB_PNG
	const png_form grey = { PNG_COLOR_TYPE_GRAY, 8, false, {}, {} };
	const std::string png = encode_png(grey, 8, 16, [](uint32_t x, uint32_t y) {
		return png_samples{ (uint16_t)(two_rows[y] >> (7 - x) & 1 ? 0 : 255) };
	});
	kinds.push_back({ "png", png, image });
#endif
	return kinds;
}

// The bytes of a conversion's DEFB lines, as it wrote them.
std::vector<int> written(const std::string &out)
{
	std::vector<int> v = values_of(out);
	for (int &b : v)
		b = mirror(b);
	return v;
}

const two_chars &kind_named(const std::vector<two_chars> &kinds, const std::string &name)
{
	for (const two_chars &k : kinds)
		if (name == k.kind)
			return k;
	ADD_FAILURE() << "no input of kind " << name;
	return kinds[0];
}

// Every kind, converted twice in one process one after the other: the
// second run gets what the first got, so nothing the first run left
// (its heads, blocks, kept text, a library it loaded) changes the second.
TEST(Runs, TwiceInARowGiveTheSame)
{
	for (const two_chars &k : two_chars_in_each_kind()) {
		const mem_result first = mem_convert(k.bytes, k.set, mem_faults{});
		const mem_result second = mem_convert(k.bytes, k.set, mem_faults{});
		EXPECT_EQ(written(first.out), two_rows) << k.kind;
		EXPECT_EQ(first.err, "") << k.kind;
		EXPECT_EQ(first.status, 0) << k.kind;
		EXPECT_SAME(second.out, first.out) << k.kind;
		EXPECT_EQ(second.err, first.err) << k.kind;
		EXPECT_EQ(second.status, first.status) << k.kind;
	}
}

// A failed read of the input, in the head (the first 4 KiB and more) or
// after it, is told once, whichever source reads it, and fails the run;
// what was written is a true beginning of the output. The reads are 64
// bytes: the first, the second, and the last but one fail (the last may
// hold what a PNG reader needs not read, its end chunk).
TEST(Faults, AFailedReadIsToldOnceWhateverTheSource)
{
	for (const two_chars &k : two_chars_in_each_kind()) {
		const mem_result clean = mem_convert(k.bytes, k.set, mem_faults{});
		ASSERT_EQ(clean.status, 0) << k.kind;
		const size_t reads = (k.bytes.size() + 63) / 64;
		for (size_t fails : { (size_t)1, (size_t)2, reads > 1 ? reads - 1 : 1 }) {
			mem_faults f;
			f.reads.assign(1, 64);  // reads of 64 bytes; as "= { 64 }" g++ 12 sees a null argument
			f.read_fails = fails, f.read_errno = EIO;
			const mem_result r = mem_convert(k.bytes, k.set, f);
			EXPECT_EQ(r.err, "font.xbm: Input/output error\n") << k.kind << ", read " << fails;
			EXPECT_EQ(r.status, 1) << k.kind << ", read " << fails;
			EXPECT_SAME(clean.out.substr(0, r.out.size()), r.out) << k.kind << ", read " << fails;
		}
	}
}

// A font file and a PNG image converted from two threads at once, round
// after round, the first round racing the libraries' loading: each run
// gets what it gets alone, so no two runs share memory. Without FreeType
// the font file is a PSF; without libpng the image is XBM text.
TEST(Runs, TwoAtOnceGiveWhatEachGivesAlone)
{
	const std::vector<two_chars> kinds = two_chars_in_each_kind();
	const two_chars &font = kind_named(kinds, FONTDEFB_FONTS ? "bdf" : "psf");
	const two_chars &image = kind_named(kinds, FONTDEFB_PNG ? "png" : "xbm");
	const int rounds = 20;
	std::vector<mem_result> font_runs((size_t)rounds), image_runs((size_t)rounds);
	for (int i = 0; i < rounds; i++) {
		// Both threads wait at the gate, so that their runs overlap.
		std::atomic<int> waiting(0);
		auto convert_at_gate = [&waiting](const two_chars &k, mem_result *r) {
			waiting++;
			while (waiting.load() < 2)
				std::this_thread::yield();
			*r = mem_convert(k.bytes, k.set, mem_faults{});
		};
		std::thread a(convert_at_gate, std::cref(font), &font_runs[(size_t)i]);
		std::thread b(convert_at_gate, std::cref(image), &image_runs[(size_t)i]);
		a.join();
		b.join();
	}
	const struct { const two_chars *k; const std::vector<mem_result> *runs; } each[] = {
		{ &font, &font_runs },
		{ &image, &image_runs },
	};
	for (auto &e : each) {
		const mem_result alone = mem_convert(e.k->bytes, e.k->set, mem_faults{});
		EXPECT_EQ(written(alone.out), two_rows) << e.k->kind;
		EXPECT_EQ(alone.err, "") << e.k->kind;
		EXPECT_EQ(alone.status, 0) << e.k->kind;
		for (int i = 0; i < rounds; i++) {
			const mem_result &r = (*e.runs)[(size_t)i];
			EXPECT_SAME(r.out, alone.out) << e.k->kind << ", round " << i;
			EXPECT_EQ(r.err, alone.err) << e.k->kind << ", round " << i;
			EXPECT_EQ(r.status, alone.status) << e.k->kind << ", round " << i;
		}
	}
}

} // namespace
