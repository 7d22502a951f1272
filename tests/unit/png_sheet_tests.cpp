// Unit tests of the PNG sheet encoder: each sheet decoded by libpng's
// simplified reader into 8-bit grey (not by the tool's reader) and its
// text chunks parsed by hand, against the groups' bytes; then read back
// by the tool's own reader with --grid.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "fzx_font.h"
#include "png_image.h"
#include "mem_convert.h"
#include "png_sheet.h"

namespace {

// A sheet as an independent reader sees it.
struct decoded {
	bool ok;
	uint32_t width, height;
	std::vector<unsigned char> grey;   // 8 bits a pixel, row by row
	int bit_depth, color_type;         // from the IHDR chunk
	std::vector<std::pair<std::string, std::string>> text;  // tEXt chunks in order
};

uint32_t be32(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

decoded decode(const unsigned char *data, size_t size)
{
	decoded d = {};
	png_image image;
	memset(&image, 0, sizeof image);
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, data, size)) {
		ADD_FAILURE() << image.message;
		return d;
	}
	image.format = PNG_FORMAT_GRAY;
	d.width = image.width;
	d.height = image.height;
	d.grey.resize(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, nullptr, d.grey.data(), 0, nullptr)) {
		ADD_FAILURE() << image.message;
		png_image_free(&image);
		return d;
	}
	// The chunks by hand: length, type, data, CRC (checked by libpng above).
	for (size_t at = 8; at + 12 <= size;) {
		const size_t len = be32(data + at);
		const std::string type((const char *)data + at + 4, 4);
		const char *body = (const char *)data + at + 8;
		if (type == "IHDR") {
			d.bit_depth = body[8];
			d.color_type = body[9];
		} else if (type == "tEXt") {
			std::string all(body, len);
			size_t nul = all.find('\0');
			d.text.emplace_back(all.substr(0, nul), nul == std::string::npos ? "" : all.substr(nul + 1));
		}
		at += 12 + len;
	}
	d.ok = true;
	return d;
}

int reversed(int b)
{
	int r = 0;
	for (int i = 0; i < 8; i++)
		r |= (b >> i & 1) << (7 - i);
	return r;
}

// The literals of the DEFB lines in order, as numbers: "038h" is 0x38.
std::vector<int> defb_values(const std::string &out)
{
	std::vector<int> v;
	for (size_t at = 0; (at = out.find("\tDEFB\t", at)) != std::string::npos;) {
		size_t end = out.find_first_of(";\n", at);
		std::string line = out.substr(at + 6, end - at - 6);
		for (size_t p = 0; p < line.size();) {
			size_t h = line.find('h', p);
			if (h == std::string::npos)
				break;
			v.push_back(std::stoi(line.substr(p, h - p), nullptr, 16));
			p = line.find_first_not_of(", \t", h + 1);
			if (p == std::string::npos)
				break;
		}
		at = end;
	}
	return v;
}

std::vector<unsigned char> random_bytes(size_t n, unsigned seed)
{
	std::mt19937 rng(seed);
	std::vector<unsigned char> v(n);
	for (auto &b : v)
		b = (unsigned char)rng();
	return v;
}

// Every pixel of the sheet against the bytes: the cell of group g is at
// column g % 16, row g / 16; its row r is byte g * step + r, leftmost
// pixel in bit 0; ink black, paper white, paper where there is no byte.
void expect_pixels(const decoded &d, const std::vector<unsigned char> &v, int step)
{
	size_t wrong = 0;
	for (uint32_t y = 0; y < d.height; y++)
		for (uint32_t x = 0; x < d.width; x++) {
			const size_t g = (y / (uint32_t)step) * 16 + x / 8, i = g * (size_t)step + y % (uint32_t)step;
			const bool ink = i < v.size() && (v[i] >> (x % 8) & 1);
			const unsigned char got = d.grey[(size_t)y * d.width + x];
			if (got != (ink ? 0 : 255) && wrong++ < 5)
				ADD_FAILURE() << "pixel " << x << "," << y << " is " << (int)got << ", byte " << i;
		}
	EXPECT_EQ(wrong, 0u);
}

struct sheet_case {
	int mode;
	size_t groups;      // whole groups
	size_t extra;       // bytes of a short last group after them
	uint32_t width, height;
};

// One character and one pair; a row short by one, a whole row, one over;
// the 96 printable codes; a short last group in the first row and alone
// in a new row of cells.
const sheet_case cases[] = {
	{ 32, 1, 0, 8, 8 },
	{ 32, 15, 0, 120, 8 },
	{ 32, 16, 0, 128, 8 },
	{ 32, 17, 0, 128, 16 },
	{ 32, 96, 0, 128, 48 },
	{ 32, 3, 5, 32, 8 },
	{ 32, 16, 1, 128, 16 },
	{ 32, 0, 3, 8, 8 },
	{ 64, 1, 0, 8, 6 },
	{ 64, 15, 0, 120, 6 },
	{ 64, 16, 0, 128, 6 },
	{ 64, 17, 0, 128, 12 },
	{ 64, 96, 0, 128, 36 },
	{ 64, 47, 4, 128, 18 },
	{ 64, 32, 1, 128, 18 },
};

// The note a sheet of these groups carries, in its own chunk and in the
// Comment, as a reader of its own reads it.
std::vector<std::pair<std::string, std::string>> note_chunks(uint64_t first, uint64_t last, int mode)
{
	const std::string note = "codes " + std::to_string(first) + " to " + std::to_string(last) + ", mode " +
				 std::to_string(mode);
	return { { "fontdefb sheet", note }, { "Comment", "fontdefb sheet: " + note } };
}

TEST(PngSheet, DrawsTheGroupsInCellsSixteenAcross)
{
	unsigned seed = 1;
	for (const sheet_case &c : cases) {
		const int step = c.mode == 64 ? 6 : 8;
		const std::vector<unsigned char> v = random_bytes(c.groups * (size_t)step + c.extra, seed++);
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << v.size() << " bytes");
		png_sheet s;
		// What an earlier failure left is not kept.
		memset(&s, 'x', sizeof s);
		s.error[sizeof s.error - 1] = '\0';
		ASSERT_TRUE(encode_sheet(v.data(), v.size(), c.mode, 32, "Sample Font", &s)) << s.error;
		EXPECT_STREQ(s.error, "");
		decoded d = decode(s.data, s.size);
		ASSERT_TRUE(d.ok);
		EXPECT_EQ(d.width, c.width);
		EXPECT_EQ(d.height, c.height);
		EXPECT_EQ(d.bit_depth, 1);
		EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_GRAY);
		const size_t groups = c.groups + (c.extra > 0);
		std::vector<std::pair<std::string, std::string>> text = { { "Title", "Sample Font" } };
		for (auto &t : note_chunks(32, 32 + groups * (c.mode == 64 ? 2 : 1) - 1, c.mode))
			text.push_back(t);
		EXPECT_EQ(d.text, text);
		expect_pixels(d, v, step);

		// The tool's reader gives back the bytes of the groups the note
		// names, mirrored as DEFB writes them, a short last group filled
		// out with paper, and not the paper cells after it.
		settings st;
		st.mode = c.mode;
		st.first = 0;
		st.quiet = true;
		mem_result r = mem_convert(std::string((const char *)s.data, s.size), st, mem_faults{});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		std::vector<int> want(groups * (size_t)step, 0);
		for (size_t i = 0; i < v.size(); i++)
			want[i] = reversed(v[i]);
		EXPECT_EQ(defb_values(r.out), want);
		free(s.data);
	}
}

// No Title where none is given, its bytes kept as they are where one is;
// the note's codes counted from the first code given, past 255 too.
TEST(PngSheet, WritesTheTitleGivenAndTheNote)
{
	const unsigned char v[16] = { 0x18, 0x24, 0x42, 0x7e, 0x42, 0x42, 0x42, 0x00 };
	const struct { const char *title; size_t n; int mode; uint64_t first, last; } text[] = {
		{ nullptr, 8, 32, 0, 0 },
		{ "A", 8, 32, 65, 65 },
		{ "", 16, 32, 12354, 12355 },
		{ "two\nlines \xe9", 7, 64, 65535, 65538 },
		{ nullptr, 12, 64, 32, 35 },
	};
	for (auto &t : text) {
		png_sheet s;
		ASSERT_TRUE(encode_sheet(v, t.n, t.mode, t.first, t.title, &s)) << s.error;
		decoded d = decode(s.data, s.size);
		std::vector<std::pair<std::string, std::string>> want;
		if (t.title)
			want.emplace_back("Title", t.title);
		for (auto &c : note_chunks(t.first, t.last, t.mode))
			want.push_back(c);
		EXPECT_EQ(d.text, want) << (t.title ? t.title : "(none)");
		expect_pixels(d, std::vector<unsigned char>(v, v + t.n), t.mode == 64 ? 6 : 8);
		free(s.data);
	}
}

// The note as the reader takes it: the chunk's text, or the Comment's with
// its lead; anything else is no note, and the sheet a plain image.
TEST(PngSheet, ReadsTheNoteAloneAsANote)
{
	const struct { const char *text; bool comment, ok; sheet_note want; } notes[] = {
		{ "codes 32 to 127, mode 32", false, true, { 32, 127, 32 } },
		{ "codes 12354 to 12451, mode 64", false, true, { 12354, 12451, 64 } },
		{ "codes 65535 to 65630, mode 32", false, true, { 65535, 65630, 32 } },
		{ "codes 0 to 0, mode 48", false, true, { 0, 0, 48 } },
		{ "codes 32 to 34, mode fzx", false, true, { 32, 34, mode_fzx } },
		{ "codes 32 to 34, mode 0", false, false, {} },
		{ "fontdefb sheet: codes 32 to 127, mode 64", true, true, { 32, 127, 64 } },
		// Today's Comment of an older sheet is no note.
		{ "fontdefb: codes 32 to 127, mode 32", true, false, {} },
		{ "fontdefb sheet: codes 32 to 127, mode 32", false, false, {} },
		{ "codes 32 to 127, mode 32", true, false, {} },
		{ "codes 32 to 127, mode 32\n", false, false, {} },
		{ "codes 32 to 127, mode ", false, false, {} },
		{ "codes 32 to 127,mode 32", false, false, {} },
		{ "codes -1 to 127, mode 32", false, false, {} },
		{ "codes 128 to 127, mode 32", false, false, {} },
		{ "codes 65536 to 65540, mode 32", false, false, {} },
		{ "codes 32 to 99999999999999999999, mode 32", false, false, {} },
		{ "codes 32 to 127, mode 1000", false, false, {} },
		{ "", false, false, {} },
	};
	for (auto &n : notes) {
		sheet_note got = { 1, 2, 3 };
		EXPECT_EQ(read_sheet_note(n.text, strlen(n.text), n.comment, &got), n.ok) << n.text;
		if (n.ok) {
			EXPECT_EQ(got.first, n.want.first) << n.text;
			EXPECT_EQ(got.last, n.want.last) << n.text;
			EXPECT_EQ(got.mode, n.want.mode) << n.text;
		}
	}
	// The bytes given, no further.
	sheet_note got = {};
	EXPECT_TRUE(read_sheet_note("codes 1 to 2, mode 32 and more", 21, false, &got));
	EXPECT_EQ(got.mode, 32);
	EXPECT_FALSE(read_sheet_note("codes 1 to 2, mode 32", 19, false, &got));
}

// The largest sheet the PNG reader takes, 16 M pixels, is drawn whole and
// read back; a group more is refused with the sizes, nothing encoded.
TEST(PngSheet, KeepsToThePngReadersLimits)
{
	const struct { int mode; size_t bytes; uint32_t height; const char *error; } limits[] = {
		{ 32, 2097152, 131072, nullptr },
		{ 32, 2097153, 0, "the PNG sheet would be 128 x 131080 pixels, 262145 groups; the PNG reader reads "
				  "at most 1000000 pixels a side and 16 M pixels in all" },
		{ 64, 2097120, 131070, nullptr },
		{ 64, 2097121, 0, "the PNG sheet would be 128 x 131076 pixels, 349521 groups; the PNG reader reads "
				  "at most 1000000 pixels a side and 16 M pixels in all" },
	};
	const std::vector<unsigned char> v = random_bytes(2097153, 99);
	for (auto &l : limits) {
		png_sheet s;
		bool ok = encode_sheet(v.data(), l.bytes, l.mode, 0, "big", &s);
		if (!l.error) {
			ASSERT_TRUE(ok) << s.error;
			decoded d = decode(s.data, s.size);
			EXPECT_EQ(d.width, 128u);
			EXPECT_EQ(d.height, l.height);
			expect_pixels(d, std::vector<unsigned char>(v.begin(), v.begin() + (ptrdiff_t)l.bytes), l.mode == 64 ? 6 : 8);
			// And the tool's reader takes it: its bytes, as --binary
			// writes them (the DEFB values), are the groups'.
			settings st;
			st.mode = l.mode;
			st.grid = true;
			st.binary = true;
			st.quiet = true;
			mem_result r = mem_convert(std::string((const char *)s.data, s.size), st, mem_faults{});
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.err, "");
			ASSERT_EQ(r.out.size(), l.bytes);
			size_t wrong = 0;
			for (size_t i = 0; i < l.bytes; i++)
				wrong += (unsigned char)r.out[i] != reversed(v[i]);
			EXPECT_EQ(wrong, 0u);
			free(s.data);
		} else {
			EXPECT_FALSE(ok);
			EXPECT_STREQ(s.error, l.error);
			EXPECT_EQ(s.data, nullptr);
			EXPECT_EQ(s.size, 0u);
		}
	}
}

// What cannot be drawn at all: no bytes, a mode that is neither 32 nor
// 64, a count whose sheet is far past any limit (the bytes are not read).
TEST(PngSheet, RefusesWhatIsNoSheet)
{
	const unsigned char v[8] = {};
	const struct { size_t n; int mode; const char *error; } bad[] = {
		{ 0, 32, "cannot draw a PNG sheet of no characters: a PNG image is at least one pixel across" },
		{ 8, 48, "cannot draw a PNG sheet in mode 48: the modes are 32 and 64" },
		{ 8, 0, "cannot draw a PNG sheet in mode 0: the modes are 32 and 64" },
		{ SIZE_MAX, 64, "the PNG sheet would be 128 x 1152921504606846978 pixels, 3074457345618258603 groups; "
				"the PNG reader reads at most 1000000 pixels a side and 16 M pixels in all" },
	};
	for (auto &b : bad) {
		png_sheet s;
		s.data = (unsigned char *)&s;
		s.size = 1;
		EXPECT_FALSE(encode_sheet(v, b.n, b.mode, 0, "t", &s));
		EXPECT_STREQ(s.error, b.error);
		EXPECT_EQ(s.data, nullptr);
		EXPECT_EQ(s.size, 0u);
	}
}

// An FZX font of random characters: every width, shift and kern the
// format holds, blank ones, rows past the height; calloc'd (it is large).
fzx_font *random_fzx(unsigned seed, int last)
{
	std::mt19937 rng(seed);
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	f->height = 11;
	f->tracking = 2;
	f->last = last;
	for (int c = fzx_first; c <= last; c++) {
		fzx_char &ch = fzx_of(f, c);
		ch.width = 1 + (int)(rng() % 16);
		ch.shift = (int)(rng() % 16);
		ch.kern = (int)(rng() % 4);
		ch.at = f->used;
		ch.rows = rng() % 5 == 0 ? 0 : 1 + (int)(rng() % 12);
		for (int y = 0; y < ch.rows; y++)
			f->pool[f->used++] = (uint16_t)(rng() % 4 == 0 ? 0 : (rng() | 0x8000u) & (0xffffu << (16 - ch.width)));
		// Blank rows inside, even first, but the last row inked, as a
		// definition ends.
		if (ch.rows)
			f->pool[f->used - 1] |= 0x8000;
	}
	return f;
}

TEST(FzxSheet, DrawsEachCharacterAtItsShiftAndReadsBackAsTheFont)
{
	for (int last : { 32, 47, 48, 127, 255 }) {
		fzx_font *f = random_fzx((unsigned)last, last);
		png_sheet s;
		ASSERT_TRUE(encode_fzx_sheet(f, "t", &s)) << s.error;
		decoded d = decode(s.data, s.size);
		ASSERT_TRUE(d.ok);
		int cw = 1, ch = f->height;
		std::string metrics;
		for (int c = fzx_first; c <= last; c++) {
			const fzx_char &x = fzx_of(f, c);
			cw = std::max(cw, x.width);
			ch = std::max(ch, x.shift + x.rows);
			metrics += (c == fzx_first ? " " : "; ") + std::to_string(x.width) + " " + std::to_string(x.shift) +
				   " " + std::to_string(x.kern);
		}
		const int count = last - fzx_first + 1, across = std::min(count, 16);
		ASSERT_EQ(d.width, (uint32_t)(cw * across)) << last;
		ASSERT_EQ(d.height, (uint32_t)(ch * ((count + 15) / 16))) << last;
		std::vector<unsigned char> want(d.grey.size(), 255);
		for (int c = fzx_first; c <= last; c++) {
			const fzx_char &x = fzx_of(f, c);
			const int i = c - fzx_first, x0 = i % 16 * cw, y0 = i / 16 * ch;
			for (int y = 0; y < x.rows; y++)
				for (int px = 0; px < x.width; px++)
					if (f->pool[x.at + (uint32_t)y] >> (15 - px) & 1)
						want[(size_t)(y0 + x.shift + y) * d.width + (size_t)(x0 + px)] = 0;
		}
		EXPECT_TRUE(d.grey == want) << last;
		const std::string note = "codes 32 to " + std::to_string(last) + ", mode fzx";
		const std::vector<std::pair<std::string, std::string>> text = {
			{ "Title", "t" }, { "fontdefb sheet", note }, { "Comment", "fontdefb sheet: " + note },
			{ "fontdefb fzx", "height 11, tracking 2, cells " + std::to_string(cw) + "x" + std::to_string(ch) +
						  ", width shift kern:" + metrics },
		};
		EXPECT_EQ(d.text, text);
		// Read back in mode fzx: the same file.
		settings st;
		st.mode = mode_fzx;
		st.binary = true;
		mem_result r = mem_convert(std::string((const char *)s.data, s.size), st, mem_faults{});
		size_t n;
		int far;
		ASSERT_TRUE(fzx_size(f, &n, &far));
		std::string bytes(n, '\0');
		fzx_encode(f, (unsigned char *)&bytes[0]);
		EXPECT_EQ(r.status, 0) << last;
		EXPECT_EQ(r.err, "") << last;
		EXPECT_TRUE(r.out == bytes) << last;
		// Its cells and codes are the metrics', whatever --grid, --cell
		// and --first say.
		st.grid = true;
		st.cell_w = 8;
		st.cell_h = 8;
		st.first = 40;
		mem_result given = mem_convert(std::string((const char *)s.data, s.size), st, mem_faults{});
		EXPECT_EQ(given.status, 0) << last;
		EXPECT_EQ(given.err, "") << last;
		EXPECT_TRUE(given.out == bytes) << last;
		// And as source, plain and drawn: the values are the file's bytes.
		const unsigned char *b = (const unsigned char *)bytes.data();
		const std::vector<int> want_values(b, b + bytes.size());
		for (bool draw : { false, true }) {
			settings src;
			src.mode = mode_fzx;
			src.draw = draw;
			mem_result t = mem_convert(std::string((const char *)s.data, s.size), src, mem_faults{});
			EXPECT_EQ(t.status, 0);
			const std::vector<int> got = defb_values(t.out);
			EXPECT_TRUE(got == want_values) << last << (draw ? " drawn" : "");
		}
		free(s.data);
		free(f);
	}
}

TEST(FzxSheet, InkOutsideAMetricsBoxIsLeftOutAndTold)
{
	// '!' 2 wide at shift 2, '"' 3 wide and '#' 1 wide at shift 0, in
	// cells 3 x 8: a pixel drawn above the shift of '!', one right of the
	// width of '#', and none outside '"'.
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	f->height = 8;
	f->tracking = 1;
	f->last = 35;
	fzx_put_blank(f, 32, 4);
	const uint16_t bang[] = { 0xc000, 0x4000 }, quote[] = { 0xa000 }, dot[] = { 0x8000 };
	ASSERT_TRUE(fzx_put(f, 33, 2, 0, 2, bang, 2));
	ASSERT_TRUE(fzx_put(f, 34, 3, 0, 0, quote, 1));
	ASSERT_TRUE(fzx_put(f, 35, 1, 0, 0, dot, 1));
	png_sheet s;
	ASSERT_TRUE(encode_fzx_sheet(f, "t", &s)) << s.error;
	decoded d = decode(s.data, s.size);
	free(s.data);
	ASSERT_TRUE(d.ok);
	ASSERT_EQ(d.width, 12u);
	d.grey[1 * d.width + 3] = 0;      // above the shift of '!'
	d.grey[4 * d.width + 9 + 2] = 0;  // right of the width of '#'

	png_form form = { PNG_COLOR_TYPE_GRAY, 8, false, {}, {} };
	for (const auto &t : d.text)
		form.texts.push_back({ PNG_TEXT_COMPRESSION_NONE, t.first, t.second });
	const std::string edited = encode_png(form, d.width, d.height, [&](uint32_t x, uint32_t y) {
		return png_samples{ d.grey[(size_t)y * d.width + x], 0, 0, 0 };
	});
	settings st;
	st.mode = mode_fzx;
	st.binary = true;
	mem_result r = mem_convert(edited, st, mem_faults{});
	size_t n;
	int far;
	ASSERT_TRUE(fzx_size(f, &n, &far));
	std::string bytes(n, '\0');
	fzx_encode(f, (unsigned char *)&bytes[0]);
	free(f);
	EXPECT_EQ(r.status, 0);
	EXPECT_TRUE(r.out == bytes);
	EXPECT_EQ(r.err, "font.xbm: warning: 2 characters of the sheet, at codes 33 and 35, hold ink outside the "
			 "box their metrics give (right of the width, or above the shift), which is left out: the widths and "
			 "shifts are those of the sheet's text chunk 'fontdefb fzx'\n");
}

TEST(FzxSheet, DrawsCellsAsTallAsTheHeightWhereTheCharactersEndAbove)
{
	// Characters that all end 7 rows above the height: the cells are as
	// tall as the height all the same.
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	f->height = 10;
	f->tracking = 1;
	f->last = 33;
	fzx_put_blank(f, 32, 4);
	const uint16_t rows[] = { 0x8000 };
	ASSERT_TRUE(fzx_put(f, 33, 1, 0, 2, rows, 1));
	png_sheet s;
	ASSERT_TRUE(encode_fzx_sheet(f, "t", &s)) << s.error;
	decoded d = decode(s.data, s.size);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.width, 6u);
	EXPECT_EQ(d.height, 10u);
	free(s.data);
	free(f);
}

TEST(FzxSheet, WritesADefinitionPastTheCellsRowsOnLinesOfAsMany)
{
	// A character of 270 rows, as an FZX file may hold and its sheet
	// draws: its definition goes on past a line of 255 rows.
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	f->height = 8;
	f->tracking = 1;
	f->last = 33;
	fzx_put_blank(f, 32, 4);
	std::vector<uint16_t> rows(270);
	for (size_t y = 0; y < rows.size(); y++)
		rows[y] = (uint16_t)(0x8000 >> (y % 9));
	ASSERT_TRUE(fzx_put(f, 33, 9, 1, 0, rows.data(), (int)rows.size()));
	png_sheet s;
	ASSERT_TRUE(encode_fzx_sheet(f, "t", &s)) << s.error;
	settings src;
	src.mode = mode_fzx;
	mem_result t = mem_convert(std::string((const char *)s.data, s.size), src, mem_faults{});
	EXPECT_EQ(t.status, 0);
	EXPECT_EQ(t.err, "");
	size_t n;
	int far;
	ASSERT_TRUE(fzx_size(f, &n, &far));
	std::string bytes(n, '\0');
	fzx_encode(f, (unsigned char *)&bytes[0]);
	const unsigned char *b = (const unsigned char *)bytes.data();
	EXPECT_TRUE(defb_values(t.out) == std::vector<int>(b, b + bytes.size()));
	// The header, two entries, the closing word, and two lines of 255 and
	// 15 rows, the first naming the code.
	size_t lines = 0, named = 0;
	for (size_t at = 0; (at = t.out.find("\tDEFB\t", at)) != std::string::npos; at++) {
		const std::string line = t.out.substr(at, t.out.find('\n', at) - at);
		lines++;
		const std::string name = "\t; 33 !";
		named += line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
		EXPECT_LE(std::count(line.begin(), line.end(), 'h'), 2 * 255 + 1) << line.substr(0, 40);
	}
	EXPECT_EQ(lines, 6u);
	EXPECT_EQ(named, 1u);
	free(s.data);
	free(f);
}

TEST(FzxSheet, TakesOnlyMetricsTheFormatHolds)
{
	fzx_sheet m;
	const std::string good = "height 9, tracking 0, cells 16x20, width shift kern: 3 0 0; 16 15 3; 1 2 1";
	ASSERT_TRUE(read_fzx_sheet(good.data(), good.size(), 34, &m));
	EXPECT_EQ(m.height, 9);
	EXPECT_EQ(m.tracking, 0);
	EXPECT_EQ(m.cell_w, 16);
	EXPECT_EQ(m.cell_h, 20);
	EXPECT_EQ(m.last, 34);
	const int width[] = { 3, 16, 1 }, shift[] = { 0, 15, 2 }, kern[] = { 0, 3, 1 };
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(m.width[i], width[i]);
		EXPECT_EQ(m.shift[i], shift[i]);
		EXPECT_EQ(m.kern[i], kern[i]);
	}
	const struct { const char *text; int last; } bad[] = {
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 0 0; 16 15 3; 1 2 1", 35 },  // a code short
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 0 0; 16 15 3; 1 2 1", 33 },  // one over
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 0 0; 16 15 3; 1 2 1", 31 },
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 0 0; 16 15 3; 1 2 1 ", 34 },
		{ "height 9, tracking 0, cells 16x20, width shift kern: 0 0 0", 32 },
		{ "height 9, tracking 0, cells 8x20, width shift kern: 9 0 0", 32 },  // wider than its cell
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 16 0", 32 },
		{ "height 9, tracking 0, cells 16x20, width shift kern: 3 0 4", 32 },
		{ "height 9, tracking 0, cells 17x20, width shift kern: 3 0 0", 32 },
		{ "height 9, tracking 0, cells 0x20, width shift kern: 3 0 0", 32 },
		{ "height 9, tracking 0, cells 8x0, width shift kern: 3 0 0", 32 },
		{ "height 9, tracking 0, cells 8x271, width shift kern: 3 0 0", 32 },
		{ "height 256, tracking 0, cells 8x8, width shift kern: 3 0 0", 32 },
		{ "height 9, tracking 256, cells 8x8, width shift kern: 3 0 0", 32 },
		{ "height 9, tracking 0, cells 8x8, width shift kern: 3 0", 32 },
		{ "height 9, tracking 0, cells 8x8 width shift kern: 3 0 0", 32 },
		{ "", 32 },
	};
	for (auto &b : bad)
		EXPECT_FALSE(read_fzx_sheet(b.text, strlen(b.text), b.last, &m)) << b.text << " / " << b.last;
	const std::string tallest = "height 255, tracking 255, cells 16x270, width shift kern: 16 15 3";
	EXPECT_TRUE(read_fzx_sheet(tallest.data(), tallest.size(), 32, &m));
	const std::string narrowest = "height 1, tracking 0, cells 1x1, width shift kern: 1 0 0";
	EXPECT_TRUE(read_fzx_sheet(narrowest.data(), narrowest.size(), 32, &m));
}

}  // namespace
