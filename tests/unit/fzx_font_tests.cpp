// The FZX file's bytes: a font written and read back, and the checks of
// a file read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fzx_font.h"

namespace {

struct font_deleter {
	void operator()(fzx_font *f) const { free(f); }
};
using font_ptr = std::unique_ptr<fzx_font, font_deleter>;

font_ptr new_font(int height, int tracking, int last)
{
	font_ptr f((fzx_font *)calloc(1, sizeof(fzx_font)));
	f->height = height;
	f->tracking = tracking;
	f->last = last;
	for (int c = fzx_first; c <= last; c++)
		fzx_put_blank(f.get(), c, tracking + 1);
	return f;
}

std::vector<unsigned char> encoded(const fzx_font *f)
{
	size_t n = 0;
	int far = 0;
	if (!fzx_size(f, &n, &far)) {
		ADD_FAILURE() << "past the offsets at " << far;
		return {};
	}
	std::vector<unsigned char> b(n);
	fzx_encode(f, b.data());
	return b;
}

// Two characters after the space: '!' 3 wide, shifted 2, kern 1; '"' 10
// wide, its rows two bytes each.
font_ptr two_characters()
{
	font_ptr f = new_font(8, 1, 34);
	const uint16_t bang[] = { 0xe000, 0x4000, 0x0000, 0x4000 };
	EXPECT_TRUE(fzx_put(f.get(), 33, 3, 1, 2, bang, 4));
	const uint16_t quote[] = { 0x8040, 0xffc0, 0, 0 };  // blank rows at the end are dropped
	EXPECT_TRUE(fzx_put(f.get(), 34, 10, 0, 0, quote, 4));
	return f;
}

}  // namespace

TEST(FzxBytes, LaidOutAsTheFormatSays)
{
	font_ptr f = two_characters();
	const std::vector<unsigned char> want = {
		8, 1, 34,                 // height, tracking, last code
		11, 0x00, 0x00,           // ' ': offset 11 to byte 14, blank, width 1
		8, 0x40, 0x22,            // '!': offset 8 (14) kern 1, shift 2, width 3
		9, 0x00, 0x09,            // '"': offset 9 (18), width 10
		10, 0x00,                 // closing word: 12 + 10 = 22, the end
		0xe0, 0x40, 0x00, 0x40,   // '!'
		0x80, 0x40, 0xff, 0xc0,   // '"'
	};
	EXPECT_EQ(encoded(f.get()), want);
	EXPECT_TRUE(looks_fzx(want.data(), want.size()));
}

TEST(FzxBytes, ReadBackAsWritten)
{
	font_ptr f = two_characters();
	const std::vector<unsigned char> b = encoded(f.get());
	font_ptr g = new_font(0, 0, 32);
	char why[256] = "";
	ASSERT_TRUE(fzx_decode(b.data(), b.size(), g.get(), why, sizeof why)) << why;
	EXPECT_EQ(encoded(g.get()), b);
	EXPECT_EQ(fzx_of(g.get(), 33).kern, 1);
	EXPECT_EQ(fzx_of(g.get(), 33).shift, 2);
	EXPECT_EQ(fzx_of(g.get(), 34).rows, 2);
}

TEST(FzxBytes, AShiftPast15IsBlankRows)
{
	font_ptr f = new_font(40, 0, 32);
	const uint16_t dot = 0x8000;
	ASSERT_TRUE(fzx_put(f.get(), 32, 1, 0, 20, &dot, 1));
	const fzx_char &c = fzx_of(f.get(), 32);
	EXPECT_EQ(c.shift, 15);
	EXPECT_EQ(c.rows, 6);
}

TEST(FzxBytes, AFontPastTheOffsetsIsRefusedNamingTheFirstCharacterOut)
{
	// 16-wide characters of 255 rows: 510 bytes each, so the 33rd
	// definition lies past 16383 bytes from its entry.
	font_ptr f = new_font(255, 0, 100);
	uint16_t rows[255];
	for (int i = 0; i < 255; i++)
		rows[i] = 0xffff;
	for (int c = 32; c <= 100; c++)
		ASSERT_TRUE(fzx_put(f.get(), c, 16, 0, 0, rows, 255));
	size_t n = 0;
	int far = 0;
	EXPECT_FALSE(fzx_size(f.get(), &n, &far));
	EXPECT_EQ(far, 32 + 32);
}

// Codes 32 and 33, 33's entry at byte 6 and the definitions from byte
// 11: a definition of 32 of n bytes (8 wide, a byte a row) puts 33's at
// 5 + n bytes from its entry. At 16383 it is written, and read back with
// a closing word past the 14 bits of an offset; at 16384 it is refused.
TEST(FzxBytes, OffsetsReach16383AndNoFurther)
{
	const std::vector<uint16_t> ink(16379, 0x8000);
	font_ptr f = new_font(8, 0, 33);
	ASSERT_TRUE(fzx_put(f.get(), 32, 8, 0, 0, ink.data(), 16378));
	ASSERT_TRUE(fzx_put(f.get(), 33, 8, 0, 0, ink.data(), 200));
	const std::vector<unsigned char> b = encoded(f.get());
	ASSERT_EQ(b.size(), 11u + 16378 + 200);
	EXPECT_EQ(b[6] | (b[7] & 0x3f) << 8, 16383);
	font_ptr g = new_font(0, 0, 32);
	char why[256] = "";
	ASSERT_TRUE(fzx_decode(b.data(), b.size(), g.get(), why, sizeof why)) << why;
	EXPECT_EQ(fzx_of(g.get(), 33).rows, 200);

	font_ptr far_font = new_font(8, 0, 33);
	ASSERT_TRUE(fzx_put(far_font.get(), 32, 8, 0, 0, ink.data(), 16379));
	ASSERT_TRUE(fzx_put(far_font.get(), 33, 8, 0, 0, ink.data(), 1));
	size_t n = 0;
	int far = 0;
	EXPECT_FALSE(fzx_size(far_font.get(), &n, &far));
	EXPECT_EQ(far, 33);
}

// The pool takes rows up to its last one and refuses a row past it.
TEST(FzxBytes, ThePoolTakesRowsToItsLast)
{
	font_ptr f = new_font(255, 0, 255);
	uint16_t rows[255];
	for (uint16_t &r : rows)
		r = 0xffff;
	// 240 blank rows below a shift of 15, then 255 drawn: 495 a character.
	int c = 32;
	while (f->used + 495 <= (uint32_t)fzx_pool_rows)
		ASSERT_TRUE(fzx_put(f.get(), c++, 16, 0, 255, rows, 255));
	const int left = fzx_pool_rows - (int)f->used;
	ASSERT_LT(left, 255);
	EXPECT_TRUE(fzx_put(f.get(), c++, 16, 0, 0, rows, left));
	EXPECT_EQ(f->used, (uint32_t)fzx_pool_rows);
	EXPECT_FALSE(fzx_put(f.get(), c, 16, 0, 0, rows, 1));
}

TEST(FzxBytes, DamagedFilesAreRefusedWithTheirReason)
{
	const std::vector<unsigned char> good = encoded(two_characters().get());
	struct {
		const char *what;
		std::vector<unsigned char> bytes;
		const char *why;
	} cases[] = {
		{ "cut in the last definition", std::vector<unsigned char>(good.begin(), good.end() - 1),
		  "a damaged FZX font: the definition of 34 runs past the end of the file" },
		{ "a byte past the end", [&] { auto b = good; b.push_back(0); return b; }(),
		  "a damaged FZX font: the file holds 1 byte past the end of its last definition, that of 34" },
		{ "an offset out of order", [&] { auto b = good; b[6] = 2; return b; }(),
		  "a damaged FZX font: the definition of 33 lies inside the table" },
		{ "the last code's offset in the table", [&] { auto b = good; b[9] = 2; return b; }(),
		  "a damaged FZX font: the definition of 34 lies inside the table" },
		{ "an offset past the end", [&] { auto b = good; b[9] = 200; return b; }(),
		  "a damaged FZX font: the definition of 34 lies past the end of the file" },
		{ "odd bytes of a wide character", [&] { auto b = good; b[12] = 9; b.pop_back(); return b; }(),
		  "a damaged FZX font: the definition of 34 is no whole number of rows of 2 bytes" },
	};
	for (const auto &c : cases) {
		font_ptr g = new_font(0, 0, 32);
		char why[256] = "";
		EXPECT_FALSE(fzx_decode(c.bytes.data(), c.bytes.size(), g.get(), why, sizeof why)) << c.what;
		EXPECT_STREQ(why, c.why) << c.what;
	}
}
