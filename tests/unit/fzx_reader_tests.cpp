// An FZX font read: drawn into mode 32 and 64's cells by the font-fit
// rules, told from its first bytes, and converted whole, as it is in
// mode fzx, or refused with its reason where it is damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "file_kind.h"
#include "font_file.h"
#include "fzx_font.h"
#include "mem_convert.h"

namespace {

struct font_deleter {
	void operator()(fzx_font *f) const { free(f); }
};
using font_ptr = std::unique_ptr<fzx_font, font_deleter>;

// A font of codes 32 to last, all blank but those put.
font_ptr new_font(int height, int last)
{
	font_ptr f((fzx_font *)calloc(1, sizeof(fzx_font)));
	f->height = height;
	f->tracking = 1;
	f->last = last;
	for (int c = fzx_first; c <= last; c++)
		fzx_put_blank(f.get(), c, 3);
	return f;
}

// 'A' 3 wide, 2 rows below the line's top, kerned 2; 'B' 2 wide at the
// top, 3 rows; the rest of 32 to 66 blank.
font_ptr two_letters(int height)
{
	font_ptr f = new_font(height, 66);
	const uint16_t a[] = { 0xe000, 0xa000 };
	EXPECT_TRUE(fzx_put(f.get(), 65, 3, 2, 2, a, 2));
	const uint16_t b[] = { 0xc000, 0x4000, 0xc000 };
	EXPECT_TRUE(fzx_put(f.get(), 66, 2, 0, 0, b, 3));
	return f;
}

std::string bytes_of(const fzx_font *f)
{
	size_t n = 0;
	int far = 0;
	EXPECT_TRUE(fzx_size(f, &n, &far));
	std::string b(n, '\0');
	fzx_encode(f, (unsigned char *)&b[0]);
	return b;
}

struct drawn {
	bool ok;
	std::vector<unsigned char> rows;
	std::string error, warnings;
};

drawn draw(const fzx_font *f, int mode, int from, int to, int size = 0)
{
	font_request req;
	req.mode = mode;
	req.codes_from = from;
	req.codes_to = to;
	req.size = size;
	font_column col;
	drawn d = { draw_fzx(f, &req, &col), {}, col.error, "" };
	if (col.rows)
		d.rows.assign(col.rows, col.rows + col.size);
	free(col.rows);
	for (const char *w : col.warnings)
		d.warnings += w;
	return d;
}

}  // namespace

// A cell's pixels are XBM's: the leftmost in bit 0. Each character's left
// edge is column 0 whatever its kern, and its rows start at its shift.
TEST(FzxCells, LeftEdgeAtColumnZeroAndRowsFromTheShift)
{
	font_ptr f = two_letters(8);
	const drawn d = draw(f.get(), 32, 65, 66);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.warnings, "");
	const std::vector<unsigned char> want = {
		0, 0, 0x07, 0x05, 0, 0, 0, 0,  // A
		0x03, 0x02, 0x03, 0, 0, 0, 0, 0,  // B
	};
	EXPECT_EQ(d.rows, want);
	// Mode 64: the pair 64 and 65, A in the right half, from the same rows.
	const drawn pair = draw(f.get(), 64, 65, 65);
	ASSERT_TRUE(pair.ok) << pair.error;
	const std::vector<unsigned char> want_pair = { 0, 0, 0x70, 0x50, 0, 0 };
	EXPECT_EQ(pair.rows, want_pair);
}

// The font's line is its one strike: ink past the cell moves the whole
// font as every font file's, and a character wider than the cell is
// refused but at --size of the height, where it is cut and told.
TEST(FzxCells, OneStrikeOfTheFontsHeight)
{
	font_ptr f = new_font(8, 65);
	const uint16_t a[] = { 0xe000, 0xa000 };
	ASSERT_TRUE(fzx_put(f.get(), 65, 3, 0, 2, a, 2));
	const uint16_t tall[] = { 0x8000, 0, 0, 0, 0, 0, 0, 0x8000 };
	ASSERT_TRUE(fzx_put(f.get(), 64, 1, 0, 1, tall, 8));  // rows 1 to 8 of a line of 8
	const drawn up = draw(f.get(), 32, 64, 65);
	ASSERT_TRUE(up.ok) << up.error;
	EXPECT_EQ(up.rows[0], 0x01);
	EXPECT_EQ(up.rows[7], 0x01);
	EXPECT_EQ(up.rows[8 + 1], 0x07);  // A moved up a row with it

	font_ptr wide = two_letters(8);
	const uint16_t bar[] = { 0xfff0 };
	ASSERT_TRUE(fzx_put(wide.get(), 64, 12, 0, 0, bar, 1));
	const drawn refused = draw(wide.get(), 32, 64, 64);
	EXPECT_FALSE(refused.ok);
	EXPECT_NE(refused.error.find("this font is drawn 8 pixels an em"), std::string::npos) << refused.error;
	const drawn cut = draw(wide.get(), 32, 64, 64, 8);
	ASSERT_TRUE(cut.ok) << cut.error;
	EXPECT_EQ(cut.rows[0], 0xff);
	EXPECT_NE(cut.warnings.find("1 character reaches past its 8 x 8 cell and is cut: 64 @"), std::string::npos)
		<< cut.warnings;
}

// Codes past the last are not in the font; none of those asked is told
// with the codes the font holds.
TEST(FzxCells, CodesAreTheFontsOwn)
{
	font_ptr f = two_letters(8);
	const drawn d = draw(f.get(), 32, 66, 67);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows.size(), 16u);
	EXPECT_NE(d.warnings.find("1 character is not in the font and is left blank: 67 C"), std::string::npos)
		<< d.warnings;
	font_request req;
	req.codes_from = 200;
	req.codes_to = 210;
	font_column col;
	ASSERT_TRUE(draw_fzx(f.get(), &req, &col));
	EXPECT_TRUE(col.none_held);
	EXPECT_STREQ(col.held, "32-66");
}

// Told by its header and first entry, after the kinds with a magic
// number; text and bytes that merely start alike are not.
TEST(FzxKind, ToldByItsHeaderAndFirstEntry)
{
	font_ptr f = two_letters(8);
	const std::string b = bytes_of(f.get());
	EXPECT_EQ(sniff_kind((const unsigned char *)b.data(), b.size(), true), file_kind::fzx);
	std::string off = b;
	off[3] = (char)(off[3] + 1);  // the first definition a byte later
	EXPECT_EQ(sniff_kind((const unsigned char *)off.data(), off.size(), true), file_kind::binary);
	// A height of 54 and a tracking of 4 begin as PSF 1's magic, but the
	// last code is no PSF 1 mode byte.
	std::string tall = b;
	tall[0] = 0x36;
	tall[1] = 0x04;
	EXPECT_EQ(sniff_kind((const unsigned char *)tall.data(), tall.size(), true), file_kind::fzx);
	std::string psf = tall;
	psf[2] = 0x02;  // mode 2: 256 glyphs and a Unicode table
	EXPECT_EQ(sniff_kind((const unsigned char *)psf.data(), psf.size(), true), file_kind::psf);
	// A last code of 31 would give a table of no entries: its closing
	// word at byte 3 holding 2 is no FZX font.
	std::string low = b;
	low[2] = 31;
	low[3] = 2;
	low[4] = 0;
	EXPECT_EQ(sniff_kind((const unsigned char *)low.data(), low.size(), true), file_kind::binary);
	// The first entry's kern bits are no part of its offset.
	std::string kerned = b;
	kerned[4] = (char)(kerned[4] | 0xc0);
	EXPECT_EQ(sniff_kind((const unsigned char *)kerned.data(), kerned.size(), true), file_kind::fzx);
	const std::string text = "#define a_width 8\n";
	EXPECT_EQ(sniff_kind((const unsigned char *)text.data(), text.size(), true), file_kind::text);
}

// In mode fzx the font comes out as it went in, but for the blank rows a
// definition ended in, and the tracking where --tracking gives it.
TEST(FzxConvert, ModeFzxWritesTheFontAsItIs)
{
	font_ptr f = two_letters(9);
	f->tracking = 2;
	const std::string b = bytes_of(f.get());
	settings s;
	s.mode = mode_fzx;
	s.binary = true;
	mem_result r = mem_convert(b, s, mem_faults{});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, b);

	// The last definition, B's, given a blank row more: the same font.
	std::string padded = b + '\0';
	padded[3 + 3 * (66 - 32 + 1)] = (char)(padded[3 + 3 * (66 - 32 + 1)] + 1);
	r = mem_convert(padded, s, mem_faults{});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, b);

	s.tracking = 0;
	r = mem_convert(b, s, mem_faults{});
	EXPECT_EQ(r.status, 0);
	std::string retracked = b;
	retracked[1] = 0;
	EXPECT_EQ(r.out, retracked);
}

TEST(FzxConvert, OptionsThatWouldChangeTheFontAreRefusedInModeFzx)
{
	const std::string b = bytes_of(two_letters(8).get());
	const struct {
		const char *option;
		void (*give)(settings *);
	} options[] = {
		{ "--codes", [](settings *s) { s->codes_from = 65, s->codes_to = 66; } },
		{ "-i", [](settings *s) { s->invert = true; } },
		{ "--charset", [](settings *s) { s->charset = true; } },
		{ "--size", [](settings *s) { s->size = 8; } },
		{ "--ascent", [](settings *s) { s->ascent = 6; } },
	};
	for (const auto &o : options) {
		settings s;
		s.mode = mode_fzx;
		o.give(&s);
		mem_result r = mem_convert(b, s, mem_faults{});
		EXPECT_EQ(r.status, 1) << o.option;
		EXPECT_EQ(r.out, "") << o.option;
		EXPECT_EQ(r.err, std::string("font.xbm: ") + o.option +
					 " does not go with an FZX font in mode fzx, which is written as it is\n");
	}
	// In mode 32 they are a font file's.
	settings s;
	s.codes_from = 65;
	s.codes_to = 66;
	s.mode = 32;
	s.binary = true;
	const mem_result r = mem_convert(b, s, mem_faults{});
	EXPECT_EQ(r.status, 0) << r.err;
	const std::string want("\0\0\xe0\xa0\0\0\0\0\xc0\x40\xc0\0\0\0\0\0", 16);
	EXPECT_EQ(r.out, want);
}

// A damaged file: status 1, its reason, nothing written, in every mode.
TEST(FzxConvert, DamagedFileRefusedWithItsReason)
{
	const std::string b = bytes_of(two_letters(8).get());
	const std::string cut = b.substr(0, b.size() - 1);
	for (int mode : { mode_fzx, 32, 64 }) {
		settings s;
		s.mode = mode;
		mem_result r = mem_convert(cut, s, mem_faults{});
		EXPECT_EQ(r.status, 1) << mode;
		EXPECT_EQ(r.out, "") << mode;
		EXPECT_EQ(r.err, "font.xbm: a damaged FZX font: the definition of 66 runs past the end of the file\n")
			<< mode;
	}
}
