// Unit tests of the PSF reader: Debian's console fonts (console-setup-linux),
// read through the gzip layer and checked against this file's own plain
// reading of them, and fonts built here from chosen pixels for the exact
// rules: lookup, cells, cuts, missing codes, sizes and damaged files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

#include "font_file.h"
#include "gzip_input.h"

namespace {

const std::string font_dir = "/usr/share/consolefonts/";

ssize_t read_fd(void *ctx, char *p, size_t n)
{
	return read(*(int *)ctx, p, n);
}

// The inflated bytes of a .psf.gz file, through gzip_read.
std::string read_gz(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0) {
		ADD_FAILURE() << path << ": " << strerror(errno);
		return "";
	}
	gzip_reader *g = gzip_open(read_fd, &fd, UINT64_MAX);
	std::string out;
	char buf[1000];
	ssize_t r;
	while ((r = gzip_read(g, buf, sizeof buf)) > 0)
		out.append(buf, (size_t)r);
	EXPECT_EQ(r, 0) << path << ": " << gzip_error(g);
	gzip_close(g);
	close(fd);
	return out;
}

// A font as this test reads it: each glyph a grid of '#' and '.', and the
// code points of the table (the first glyph naming one) where it has one.
struct plain_font {
	int width = 0, height = 0;
	std::vector<std::vector<std::string>> glyphs;
	bool has_table = false;
	std::map<uint32_t, int> points;
};

uint32_t word_at(const std::string &s, size_t at)
{
	uint32_t v = 0;
	for (int i = 3; i >= 0; i--)
		v = v << 8 | (unsigned char)s.at(at + (size_t)i);
	return v;
}

// Reads a PSF file that is known to be whole.
plain_font read_plain(const std::string &s)
{
	plain_font f;
	size_t start, count, bytes_a_row;
	if ((unsigned char)s.at(0) == 0x36) {
		f.width = 8;
		f.height = (unsigned char)s.at(3);
		count = (s.at(2) & 1) ? 512 : 256;
		f.has_table = (s.at(2) & 6) != 0;
		start = 4;
		bytes_a_row = 1;
	} else {
		start = word_at(s, 8);
		f.has_table = word_at(s, 12) & 1;
		count = word_at(s, 16);
		f.height = (int)word_at(s, 24);
		f.width = (int)word_at(s, 28);
		bytes_a_row = ((size_t)f.width + 7) / 8;
	}
	size_t at = start;
	for (size_t g = 0; g < count; g++) {
		std::vector<std::string> rows;
		for (int y = 0; y < f.height; y++) {
			std::string row;
			for (int x = 0; x < f.width; x++) {
				unsigned char byte = (unsigned char)s.at(at + (size_t)x / 8);
				int bit = 7 - x % 8;
				row += (byte >> bit & 1) ? '#' : '.';
			}
			rows.push_back(row);
			at += bytes_a_row;
		}
		f.glyphs.push_back(rows);
	}
	if (!f.has_table)
		return f;
	bool psf1 = (unsigned char)s.at(0) == 0x36;
	int g = 0;
	bool skipping = false;
	while (at < s.size() && g < (int)count) {
		uint32_t u;
		if (psf1) {
			u = (uint32_t)(unsigned char)s.at(at) | (uint32_t)(unsigned char)s.at(at + 1) << 8;
			at += 2;
			if (u == 0xffff) {
				g++;
				skipping = false;
				continue;
			}
			if (u == 0xfffe) {
				skipping = true;
				continue;
			}
		} else {
			unsigned char b = (unsigned char)s.at(at);
			if (b == 0xff || b == 0xfe) {
				at++;
				if (b == 0xff)
					g++;
				skipping = b == 0xfe;
				continue;
			}
			// The count of leading one bits is the sequence's length.
			int len = 1;
			while (b >= 0x80 && len < 4 && (b << len & 0x80))
				len++;
			if (len == 1) {
				u = b;
			} else {
				u = b & (0x7f >> len);
				for (int i = 1; i < len; i++)
					u = u << 6 | ((unsigned char)s.at(at + (size_t)i) & 0x3f);
			}
			at += (size_t)len;
		}
		if (!skipping)
			f.points.emplace(u, g);
	}
	return f;
}

// The glyph a code is drawn from, -1 where none.
int glyph_of(const plain_font &f, int code, bool spectrum)
{
	if (spectrum && f.has_table) {
		std::map<int, uint32_t> signs = { { 94, 0x2191 }, { 96, 0xa3 }, { 127, 0xa9 } };
		if (signs.count(code) && f.points.count(signs[code]))
			return f.points.at(signs[code]);
	}
	if (f.has_table)
		return f.points.count((uint32_t)code) ? f.points.at((uint32_t)code) : -1;
	return code < (int)f.glyphs.size() ? code : -1;
}

// The column this test expects: each code's glyph from the cell's top
// left, what lies outside the cell left out.
std::vector<unsigned char> expected_column(const plain_font &f, int mode, int from, int to, bool spectrum)
{
	int cell_w = mode == 32 ? 8 : 4, cell_h = mode == 32 ? 8 : 6;
	// In mode 64 every pair is whole: from the even code at or below
	// FROM to the odd one at or above TO.
	int first = mode == 32 ? from : from - from % 2;
	int last = mode == 32 ? to : to | 1;
	int groups = mode == 32 ? to - from + 1 : (last - first + 1) / 2;
	std::vector<unsigned char> col((size_t)groups * (size_t)cell_h);
	for (int code = first; code <= last; code++) {
		int g = glyph_of(f, code, spectrum);
		if (g < 0)
			continue;
		int group = mode == 32 ? code - first : (code - first) / 2;
		int shift = mode == 32 ? 0 : (code % 2) * 4;
		for (int y = 0; y < f.height && y < cell_h; y++)
			for (int x = 0; x < f.width && x < cell_w; x++)
				if (f.glyphs[(size_t)g][(size_t)y][(size_t)x] == '#')
					col[(size_t)group * (size_t)cell_h + (size_t)y] |= (unsigned char)(1 << (x + shift));
	}
	return col;
}

// One run of draw_psf, its column freed.
struct drawn {
	bool ok;
	std::vector<unsigned char> rows;
	int first;
	std::string error, warnings[3];
	bool rows_null;
	std::string held;  // where none of the codes is in the font
};

drawn draw(const std::string &font, int mode, int from = 32, int to = 127, bool spectrum = false, int size = 0)
{
	font_request req;
	req.mode = mode;
	req.size = size;
	req.codes_from = from;
	req.codes_to = to;
	req.spectrum = spectrum;
	font_column col;
	drawn d;
	d.ok = draw_psf((const unsigned char *)font.data(), font.size(), &req, &col);
	d.rows_null = col.rows == nullptr;
	if (col.rows)
		d.rows.assign(col.rows, col.rows + col.size);
	free(col.rows);
	d.first = col.first;
	d.error = col.error;
	d.held = col.none_held ? col.held : "";
	for (int i = 0; i < 3; i++)
		d.warnings[i] = col.warnings[i];
	return d;
}

// --- Fonts built from pixels -------------------------------------------

void put_word(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		s += (char)(v >> 8 * i & 0xff);
}

// Glyph pixels as rows of '#' and '.', each row as wide as the font.
using glyph = std::vector<std::string>;

std::string glyph_bytes(const glyph &rows, int width)
{
	std::string out;
	for (const std::string &row : rows) {
		std::string bytes(((size_t)width + 7) / 8, '\0');
		for (int x = 0; x < width; x++)
			if (row[(size_t)x] == '#')
				bytes[(size_t)x / 8] = (char)(bytes[(size_t)x / 8] | 0x80 >> (x % 8));
		out += bytes;
	}
	return out;
}

// A PSF 1 font of 256 or 512 8-wide glyphs; table: each glyph's list of
// 16-bit entries (with the ffff after each list added here).
std::string psf1(const std::vector<glyph> &glyphs, int height, const std::vector<std::vector<uint16_t>> *table = nullptr)
{
	std::string s = "\x36\x04";
	s += (char)((glyphs.size() == 512 ? 1 : 0) | (table ? 2 : 0));
	s += (char)height;
	for (const glyph &g : glyphs)
		s += glyph_bytes(g, 8);
	if (table)
		for (const auto &list : *table) {
			for (uint16_t u : list) {
				s += (char)(u & 0xff);
				s += (char)(u >> 8);
			}
			s += "\xff\xff";
		}
	return s;
}

// A PSF 2 font; table: each glyph's entries as raw bytes (UTF-8, fe), the
// ff after each list added here.
std::string psf2(const std::vector<glyph> &glyphs, int width, int height, const std::vector<std::string> *table = nullptr)
{
	std::string s = "\x72\xb5\x4a\x86";
	put_word(s, 0);
	put_word(s, 32);
	put_word(s, table ? 1 : 0);
	put_word(s, (uint32_t)glyphs.size());
	put_word(s, (uint32_t)(((width + 7) / 8) * height));
	put_word(s, (uint32_t)height);
	put_word(s, (uint32_t)width);
	for (const glyph &g : glyphs)
		s += glyph_bytes(g, width);
	if (table)
		for (const std::string &list : *table)
			s += list + "\xff";
	return s;
}

glyph blank(int width, int height)
{
	return glyph((size_t)height, std::string((size_t)width, '.'));
}

// n glyphs, glyph i with i's low bits as its top row from the left (so the
// test can tell the glyphs apart) and one pixel at (i % width, height - 1).
std::vector<glyph> numbered(size_t n, int width, int height)
{
	std::vector<glyph> gs;
	for (size_t i = 0; i < n; i++) {
		glyph g = blank(width, height);
		for (int x = 0; x < width && x < 8; x++)
			if (i >> x & 1)
				g[0][(size_t)x] = '#';
		g[(size_t)height - 1][i % (size_t)width] = '#';
		gs.push_back(g);
	}
	return gs;
}

// --- Debian's console fonts -----------------------------------------------

TEST(PsfRealFonts, DrawnAsTheirOwnPixelsInModeAndCodes)
{
	struct { const char *file; int from, to; bool spectrum; } cases[] = {
		{ "Lat15-VGA8.psf.gz", 32, 127, false },  // the default codes
		{ "Lat15-VGA8.psf.gz", 65, 90, false },
		{ "Lat15-VGA8.psf.gz", 160, 255, false },  // through the table only
		{ "Lat15-VGA8.psf.gz", 32, 127, true },
		{ "Uni1-VGA8.psf.gz", 32, 127, true },     // 512 glyphs
		{ "Arabic-VGA8.psf.gz", 0, 1800, false },
		{ "Greek-VGA8.psf.gz", 900, 1000, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.from) + "-" + std::to_string(c.to));
		std::string font = read_gz(font_dir + c.file);
		ASSERT_FALSE(font.empty());
		plain_font f = read_plain(font);
		drawn d = draw(font, 32, c.from, c.to, c.spectrum);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.first, c.from);
		EXPECT_EQ(d.rows, expected_column(f, 32, c.from, c.to, c.spectrum));
		EXPECT_EQ(d.warnings[1], "");
		EXPECT_EQ(d.warnings[2], "");
	}
}

TEST(PsfRealFonts, TableLookupAndSpectrumSigns)
{
	std::string font = read_gz(font_dir + "Lat15-VGA8.psf.gz");
	plain_font f = read_plain(font);
	// U+007F is in no glyph's list: DEL, blank with no word said.
	drawn d = draw(font, 32);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.warnings[0], "");
	std::vector<unsigned char> last(d.rows.end() - 8, d.rows.end());
	EXPECT_EQ(last, std::vector<unsigned char>(8, 0));
	// With the Spectrum's signs 127 is the copyright sign, 96 the pound and
	// 94 the up arrow, each a glyph other than the ASCII one.
	drawn s = draw(font, 32, 32, 127, true);
	ASSERT_TRUE(s.ok);
	EXPECT_EQ(s.warnings[0], "");
	struct { int code; uint32_t point; } signs[] = { { 94, 0x2191 }, { 96, 0xa3 }, { 127, 0xa9 } };
	for (const auto &sign : signs) {
		ASSERT_TRUE(f.points.count(sign.point));
		std::vector<unsigned char> cell(s.rows.begin() + (sign.code - 32) * 8, s.rows.begin() + (sign.code - 31) * 8);
		EXPECT_EQ(cell, expected_column(f, 32, (int)sign.point, (int)sign.point, false)) << sign.code;
		std::vector<unsigned char> plain(d.rows.begin() + (sign.code - 32) * 8, d.rows.begin() + (sign.code - 31) * 8);
		EXPECT_NE(cell, plain) << sign.code;
	}
	// The codes beside them stay ASCII.
	EXPECT_TRUE(std::equal(s.rows.begin(), s.rows.begin() + (94 - 32) * 8, d.rows.begin()));
}

TEST(PsfRealFonts, TooTallRefusedWithTheSizeError)
{
	struct { const char *file; int mode; const char *error; } cases[] = {
		{ "Lat15-VGA16.psf.gz", 32,
		  "this font is drawn 16 pixels an em, where its characters take 8 x 15 pixels; a mode 32 character is 8 x 8: "
		  "give --size N to draw it cut at one of them" },
		{ "Lat15-VGA8.psf.gz", 64,
		  "this font is drawn 8 pixels an em, where its characters take 8 x 8 pixels; a mode 64 character is 4 x 6: "
		  "give --size N to draw it cut at one of them, or use mode 32" },
		{ "Lat15-Terminus12x6.psf.gz", 32,
		  "this font is drawn 12 pixels an em, where its characters take 6 x 12 pixels; a mode 32 character is 8 x 8: "
		  "give --size N to draw it cut at one of them" },
	};
	for (const auto &c : cases) {
		drawn d = draw(read_gz(font_dir + c.file), c.mode);
		EXPECT_FALSE(d.ok) << c.file;
		EXPECT_EQ(d.error, c.error) << c.file;
		EXPECT_TRUE(d.rows_null) << c.file;
	}
}

// Every font the package ships is a valid file: drawn, or too tall.
TEST(PsfRealFonts, EveryShippedFontReads)
{
	DIR *dir = opendir(font_dir.c_str());
	ASSERT_NE(dir, nullptr);
	int fonts = 0, drawn_ok = 0;
	while (dirent *e = readdir(dir)) {
		std::string name = e->d_name;
		if (name.size() < 7 || name.compare(name.size() - 7, 7, ".psf.gz") != 0)
			continue;
		std::string font = read_gz(font_dir + name);
		plain_font f = read_plain(font);
		drawn d = draw(font, 32, 0, 600);
		fonts++;
		if (f.height <= 8) {
			ASSERT_TRUE(d.ok) << name << ": " << d.error;
			EXPECT_EQ(d.rows, expected_column(f, 32, 0, 600, false)) << name;
			drawn_ok++;
		} else {
			EXPECT_FALSE(d.ok) << name;
			EXPECT_EQ(d.error.rfind("this font is drawn ", 0), 0u) << name << ": " << d.error;
		}
	}
	closedir(dir);
	EXPECT_GT(fonts, 100);
	EXPECT_GT(drawn_ok, 5);
}

// A shipped PSF 2 font with its UTF-8 table, its glyphs cut down to fit:
// the rows 2 to 9 of Terminus 12x6 in mode 32, rows 3 to 8 in mode 64,
// where its 6 pixels are wider than the cell of 4.
TEST(PsfRealFonts, ShippedPsf2TableThroughACutDownCopy)
{
	std::string font = read_gz(font_dir + "Lat15-Terminus12x6.psf.gz");
	plain_font f = read_plain(font);
	ASSERT_EQ(f.width, 6);
	size_t table_at = word_at(font, 8) + f.glyphs.size() * 12;
	std::string table = font.substr(table_at);
	for (int mode : { 32, 64 }) {
		int top = mode == 32 ? 2 : 3, height = mode == 32 ? 8 : 6;
		std::vector<glyph> gs;
		for (const auto &g : f.glyphs)
			gs.push_back(glyph(g.begin() + top, g.begin() + top + height));
		std::string cut = psf2(gs, 6, height);
		cut[12] = 1;  // has a table: the shipped one, copied
		cut += table;
		plain_font c = read_plain(cut);
		ASSERT_EQ(c.points, f.points);
		drawn d = draw(cut, mode, 32, 255, true, height);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows, expected_column(c, mode, 32, 255, true)) << mode;
		if (mode == 64)
			EXPECT_NE(d.warnings[1].find(" characters reach past their 4 x 6 cell and are cut: "), std::string::npos) << d.warnings[1];
		else
			EXPECT_EQ(d.warnings[1], "");
	}
}

// --- Fonts built here ---------------------------------------------------------

TEST(PsfBuilt, BitOrderAndPlacementInBothModes)
{
	// Glyph 65: the leftmost pixel of row 0, the rightmost of row 1 and the
	// fourth of the last row; 66 the second pixel of row 2.
	std::vector<glyph> gs(256, blank(8, 6));
	gs[65][0] = "#.......";
	gs[65][1] = ".......#";
	gs[65][5] = "...#....";
	gs[66][2] = ".#......";
	gs[67] = glyph(6, "##......");
	std::string font = psf1(gs, 6);
	drawn d = draw(font, 32, 65, 66);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows, (std::vector<unsigned char>{ 0x01, 0x80, 0, 0, 0, 0x08, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0 }));
	// Mode 64: 65 is odd, in pixels 4 to 7 of the pair 64-65, whose 64
	// is drawn too (blank here); 65's pixel 7 is cut. 66 (even) in pixels
	// 0 to 3 of the next pair, 67 beside it.
	drawn p = draw(font, 64, 65, 67, false, 6);
	ASSERT_TRUE(p.ok) << p.error;
	EXPECT_EQ(p.first, 64);
	EXPECT_EQ(p.rows, (std::vector<unsigned char>{ 0x10, 0, 0, 0, 0, 0x80, 0x30, 0x30, 0x32, 0x30, 0x30, 0x30 }));
	EXPECT_EQ(p.warnings[1], "1 character reaches past its 4 x 6 cell and is cut: 65 A");
	// The pair that holds the last code is whole: 66 alone makes the pair
	// 66-67, 67 drawn beside it.
	drawn e = draw(font, 64, 66, 66, false, 6);
	ASSERT_TRUE(e.ok);
	EXPECT_EQ(e.first, 66);
	EXPECT_EQ(e.rows, (std::vector<unsigned char>{ 0x30, 0x30, 0x32, 0x30, 0x30, 0x30 }));
	// A font lower than the cell is drawn from its top: the rest is paper.
	drawn t = draw(psf1(numbered(256, 8, 5), 5), 32, 32, 32);
	EXPECT_EQ(t.rows, (std::vector<unsigned char>{ 0x20, 0, 0, 0, 0x01, 0, 0, 0 }));
}

TEST(PsfBuilt, NoTableCodesAreGlyphNumbers)
{
	for (size_t count : { 256u, 512u }) {
		std::vector<glyph> gs = numbered(count, 8, 8);
		std::string one = psf1(gs, 8), two = psf2(gs, 8, 8);
		for (const std::string &font : { one, two }) {
			plain_font f = read_plain(font);
			drawn d = draw(font, 32, 0, 600);
			ASSERT_TRUE(d.ok) << d.error;
			EXPECT_EQ(d.rows, expected_column(f, 32, 0, 600, false));
			EXPECT_EQ(d.rows[300 * 8], count == 512 ? (300 & 0xff) : 0);
			EXPECT_EQ(d.warnings[0], count == 512 ? "89 characters are not in the font and are left blank: 512, 513, 514, 515, 516, ..."
			                                       : "345 characters are not in the font and are left blank: 256, 257, 258, 259, 260, ...");
		}
	}
}

TEST(PsfBuilt, MissingCodesWarning)
{
	std::string font = psf1(numbered(256, 8, 8), 8);
	struct { int from, to; const char *warning; } cases[] = {
		{ 32, 255, "" },
		{ 255, 256, "1 character is not in the font and is left blank: 256" },
		{ 254, 258, "3 characters are not in the font and are left blank: 256, 257, 258" },
		{ 255, 260, "5 characters are not in the font and are left blank: 256, 257, 258, 259, 260" },
		{ 255, 261, "6 characters are not in the font and are left blank: 256, 257, 258, 259, 260, ..." },
	};
	for (const auto &c : cases) {
		drawn d = draw(font, 32, c.from, c.to);
		ASSERT_TRUE(d.ok);
		EXPECT_EQ(d.warnings[0], c.warning) << c.from << "-" << c.to;
		EXPECT_EQ(d.rows.size(), (size_t)(c.to - c.from + 1) * 8);
	}
	// None of them in the font: no rows, and the codes it holds.
	drawn none = draw(font, 32, 256, 260);
	ASSERT_TRUE(none.ok);
	EXPECT_TRUE(none.rows_null);
	EXPECT_EQ(none.held, "0-255");
	EXPECT_EQ(none.warnings[0], "");
	// Through a table: the printable ones named with their character.
	std::vector<std::vector<uint16_t>> table(256);
	table[1] = { 'A' };
	table[3] = { 0x263a };
	table[4] = { 'C', 'D', 'E' };
	table[5] = { 'G' };
	none = draw(psf1(numbered(256, 8, 8), 8, &table), 32, 300, 301);
	EXPECT_TRUE(none.rows_null);
	EXPECT_EQ(none.held, "65, 67-69, 71, 9786");
	drawn t = draw(psf1(numbered(256, 8, 8), 8, &table), 32, 64, 66);
	EXPECT_EQ(t.warnings[0], "2 characters are not in the font and are left blank: 64 @, 66 B");
}

TEST(PsfBuilt, TableLookupFirstGlyphWinsAndSequencesSkipped)
{
	std::vector<glyph> gs = numbered(256, 8, 8);
	// PSF 1: 'A' listed by glyphs 5 and 9 (5 wins); 'B' in a sequence of
	// glyph 7 only; 'C' after glyph 8's sequence is part of it too; 'D'
	// before a sequence counts.
	std::vector<std::vector<uint16_t>> t1(256);
	t1[5] = { 'A' };
	t1[9] = { 'A', 'E' };
	t1[7] = { 0xfffe, 'B', 0x301 };
	t1[8] = { 0xfffe, 0x41, 0x300, 0xfffe, 'C' };
	t1[10] = { 'D', 0xfffe, 'E', 0x301 };
	// PSF 2: the same in UTF-8, with code points of two and three bytes.
	std::vector<std::string> t2(256);
	t2[5] = "A";
	t2[9] = "AE";
	t2[7] = "\xfe" "B\xcc\x81";
	t2[8] = "\xfe" "A\xcc\x80\xfe" "C";
	t2[10] = "D\xfe" "E\xcc\x81";
	t2[20] = "\xc2\xa3";        // U+00A3
	t2[21] = "\xe2\x86\x91";    // U+2191
	t2[22] = "\xf0\x9f\x98\x80" "F";  // U+1F600, then 'F'
	t2[23] = "\xc4\x80";        // U+0100
	t2[24] = "\xef\xbf\xbd";    // U+FFFD
	t2[25] = "\xf4\x8f\xbf\xbf";  // U+10FFFF, the last
	for (int version : { 1, 2 }) {
		std::string font = version == 1 ? psf1(gs, 8, &t1) : psf2(gs, 8, 8, &t2);
		drawn d = draw(font, 32, 65, 70);
		ASSERT_TRUE(d.ok) << d.error;
		auto top = [&](int code) { return d.rows[(size_t)(code - 65) * 8]; };
		EXPECT_EQ(top('A'), 5);
		EXPECT_EQ(top('B'), 0);
		EXPECT_EQ(top('C'), 0);
		EXPECT_EQ(top('D'), 10);
		EXPECT_EQ(top('E'), 9);
		EXPECT_EQ(top('F'), version == 2 ? 22 : 0);
		EXPECT_EQ(d.warnings[0], version == 1 ? "3 characters are not in the font and are left blank: 66 B, 67 C, 70 F"
		                                      : "2 characters are not in the font and are left blank: 66 B, 67 C");
	}
	// Either of the PSF 1 mode's two table bits says there is a table.
	for (char mode : { 0x02, 0x04, 0x06 }) {
		std::string font = psf1(gs, 8, &t1);
		font[2] = mode;
		drawn d = draw(font, 32, 65, 65);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows[0], 5) << (int)mode;
	}
	drawn u = draw(psf2(gs, 8, 8, &t2), 32, 0xa3, 0xa3);
	EXPECT_EQ(u.rows[0], 20);
	const struct { int code, glyph; } above[] = { { 0x2191, 21 }, { 0x100, 23 }, { 0xfffd, 24 }, { 0x1f600, 22 }, { 0x10ffff, 25 } };
	for (const auto &c : above) {
		drawn a = draw(psf2(gs, 8, 8, &t2), 32, c.code, c.code);
		ASSERT_TRUE(a.ok) << a.error;
		EXPECT_EQ(a.rows[0], c.glyph) << c.code;
	}
}

TEST(PsfBuilt, SpectrumSigns)
{
	std::vector<glyph> gs = numbered(256, 8, 8);
	// The arrow in glyph 200, no pound sign, the copyright sign in 201; '^'
	// '`' and DEL as themselves in 94, 96 and 127.
	std::vector<std::string> t(256);
	t[200] = "\xe2\x86\x91";
	t[201] = "\xc2\xa9";
	t[94] = "^";
	t[96] = "`";
	t[127] = "\x7f";
	std::string font = psf2(gs, 8, 8, &t);
	auto top = [](const drawn &d, int code) { return d.rows[(size_t)(code - 32) * 8]; };
	drawn s = draw(font, 32, 32, 127, true);
	ASSERT_TRUE(s.ok);
	EXPECT_EQ(top(s, 94), 200);
	EXPECT_EQ(top(s, 96), 96);
	EXPECT_EQ(top(s, 127), 201);
	EXPECT_EQ(s.warnings[2], "");
	drawn plain = draw(font, 32, 32, 127, false);
	EXPECT_EQ(top(plain, 94), 94);
	EXPECT_EQ(top(plain, 127), 127);
	// No table: the glyphs of those numbers, and told that the signs could
	// not be looked up, where one of those codes is drawn.
	std::string bare = psf2(gs, 8, 8);
	drawn b = draw(bare, 32, 32, 127, true);
	ASSERT_TRUE(b.ok);
	EXPECT_EQ(top(b, 94), 94);
	EXPECT_NE(b.warnings[2].find("no Unicode map"), std::string::npos) << b.warnings[2];
	EXPECT_EQ(draw(bare, 32, 32, 127, false).warnings[2], "");
	EXPECT_EQ(draw(bare, 32, 32, 93, true).warnings[2], "");
	EXPECT_NE(draw(bare, 32, 127, 127, true).warnings[2], "");
}

TEST(PsfBuilt, WideGlyphsCutAndTold)
{
	// 12 pixels wide: ink at pixel 8 or past it in the glyphs of the codes
	// listed; the last glyph's ink past 8 lies in no pixel (width 12, bits
	// 12 to 15 of the row are padding).
	auto font_with = [](int width, const std::vector<int> &wide) {
		std::vector<glyph> gs(256, blank(width, 8));
		for (size_t i = 0; i < 256; i++)
			gs[i][0][0] = '#';
		for (int code : wide)
			gs[(size_t)code][3][(size_t)width - 1] = '#';
		return gs;
	};
	std::vector<glyph> gs = font_with(12, { 36, 64, 81, 106, 121 });
	drawn d = draw(psf2(gs, 12, 8), 32, 32, 127, false, 8);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.warnings[1], "5 characters reach past their 8 x 8 cell and are cut: 36 $, 64 @, 81 Q, 106 j, 121 y");
	EXPECT_EQ(d.rows, expected_column(read_plain(psf2(gs, 12, 8)), 32, 32, 127, false));
	gs = font_with(12, { 32, 36, 64, 81, 106, 127 });
	EXPECT_EQ(draw(psf2(gs, 12, 8), 32, 32, 127, false, 8).warnings[1],
	          "6 characters reach past their 8 x 8 cell and are cut: 32, 36 $, 64 @, 81 Q, 106 j, ...");
	// Width 9: pixel 8 is the first cut.
	gs = font_with(9, { 40 });
	EXPECT_EQ(draw(psf2(gs, 9, 8), 32, 32, 127, false, 8).warnings[1], "1 character reaches past its 8 x 8 cell and is cut: 40 (");
	// Wide but paper past the cell: nothing told.
	gs = font_with(12, {});
	EXPECT_EQ(draw(psf2(gs, 12, 8), 32).warnings[1], "");
	// Ink in the padding bits after the last pixel is no pixel.
	std::string padded = psf2(font_with(10, {}), 10, 8);
	for (size_t g = 0; g < 256; g++)
		padded[32 + g * 16 + 1] |= 0x3f;
	drawn p = draw(padded, 32);
	EXPECT_EQ(p.warnings[1], "");
	EXPECT_EQ(p.rows[0], 0x01);
	EXPECT_EQ(p.rows[1], 0);
	// Mode 64: the cell is 4 wide; a 6 x 6 font's pixels 4 and 5 are cut.
	std::vector<glyph> six(256, blank(6, 6));
	six[65][0] = "....#.";
	six[66][5] = "#....#";
	six[67][2] = "...#..";
	drawn m = draw(psf2(six, 6, 6), 64, 64, 67, false, 6);
	ASSERT_TRUE(m.ok);
	EXPECT_EQ(m.warnings[1], "2 characters reach past their 4 x 6 cell and are cut: 65 A, 66 B");
	EXPECT_EQ(m.rows, (std::vector<unsigned char>{ 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x01 }));
}

// Glyphs wider and taller than any cell are drawn and told as their
// whole pixels give, ink far past the cell as cut as ink just past it,
// their padding bits no pixel; a glyph drawn by many codes the same for
// each.
TEST(PsfBuilt, GlyphsLargerThanAnyCellDrawnWhole)
{
	const int width = 100, height = 40;
	std::vector<glyph> gs = numbered(256, width, height);
	for (glyph &g : gs)
		g[(size_t)height - 1] = std::string((size_t)width, '.');
	const struct { int code, x, y; } ink[] = {
		{ 36, width - 1, 5 }, { 64, 40, 0 }, { 81, 0, height - 1 }, { 106, 33, 33 }, { 121, 31, 31 },
		{ 122, 32, 2 }, { 123, 2, 32 },
	};
	for (const auto &i : ink)
		gs[(size_t)i.code][(size_t)i.y][(size_t)i.x] = '#';
	std::string font = psf2(gs, width, height);
	// Bits 100 to 103 of every row are padding.
	for (size_t at = 32 + 12; at < font.size(); at += 13)
		font[at] = (char)(font[at] | 0x0f);
	const std::string cut = "7 characters reach past their 8 x 8 cell and are cut: 36 $, 64 @, 81 Q, 106 j, 121 y, ...";
	drawn d = draw(font, 32, 32, 127, false, height);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.warnings[1], cut);
	EXPECT_EQ(d.rows, expected_column(read_plain(font), 32, 32, 127, false));
	EXPECT_EQ(draw(font, 32, 122, 123, false, height).warnings[1],
	          "2 characters reach past their 8 x 8 cell and are cut: 122 z, 123 {");
	drawn m = draw(font, 64, 32, 127, false, height);
	ASSERT_TRUE(m.ok) << m.error;
	EXPECT_EQ(m.rows, expected_column(read_plain(font), 64, 32, 127, false));
	// One glyph for every code of a table: each cell alike, each cut.
	std::vector<std::string> table(256);
	for (int c = 32; c < 128; c++)
		table[36] += (char)c;
	drawn t = draw(psf2(gs, width, height, &table), 32, 32, 127, false, height);
	ASSERT_TRUE(t.ok) << t.error;
	EXPECT_EQ(t.warnings[1].rfind("96 characters reach past", 0), 0u) << t.warnings[1];
	// Where the glyph stands is the placement's own (its ink alone is
	// judged here, not the whole font's): every cell as the first, and
	// that one inked.
	ASSERT_EQ(t.rows.size(), (size_t)96 * 8);
	EXPECT_NE(std::vector<unsigned char>(t.rows.begin(), t.rows.begin() + 8), std::vector<unsigned char>(8, 0));
	for (size_t at = 8; at < t.rows.size(); at++)
		EXPECT_EQ(t.rows[at], t.rows[at % 8]) << at;
}

TEST(PsfBuilt, ModeSixtyFourCodesAndHeight)
{
	std::vector<glyph> gs = numbered(256, 4, 6);
	std::string font = psf2(gs, 4, 6);
	plain_font f = read_plain(font);
	// An odd first code: the column starts at the even one, drawn too.
	struct { int from, to, first; size_t size; } cases[] = {
		{ 32, 127, 32, 48 * 6 }, { 33, 127, 32, 48 * 6 }, { 33, 126, 32, 48 * 6 }, { 32, 32, 32, 6 }, { 0, 255, 0, 128 * 6 },
	};
	for (const auto &c : cases) {
		drawn d = draw(font, 64, c.from, c.to);
		ASSERT_TRUE(d.ok);
		EXPECT_EQ(d.first, c.first);
		EXPECT_EQ(d.rows.size(), c.size);
		EXPECT_EQ(d.rows, expected_column(f, 64, c.from, c.to, false)) << c.from << "-" << c.to;
		EXPECT_EQ(d.warnings[0], "");
	}
	EXPECT_EQ(draw(font, 64, 33, 33).rows[0] & 0x0f, 0);
	// 7 rows do not fit mode 64's cell; 6 do, and 8 fit mode 32's.
	drawn t = draw(psf2(numbered(256, 4, 7), 4, 7), 64);
	EXPECT_FALSE(t.ok);
	EXPECT_EQ(t.error, "this font is drawn 7 pixels an em, where its characters take 4 x 7 pixels; a mode 64 character is 4 x 6: "
	                   "give --size N to draw it cut at one of them, or use mode 32");
	drawn n = draw(psf1(numbered(256, 8, 9), 9), 32);
	EXPECT_FALSE(n.ok);
	EXPECT_EQ(n.error, "this font is drawn 9 pixels an em, where its characters take 8 x 9 pixels; a mode 32 character is 8 x 8: "
	                   "give --size N to draw it cut at one of them");
}

// --size names the font's one size, its height, or is refused; named, a
// font taller than the cell is drawn from its top, its lower rows cut and
// told, as a bitmap font through FreeType is.
TEST(PsfBuilt, SizeAskedIsItsHeight)
{
	const std::string font = psf1(numbered(256, 8, 9), 9);
	drawn d = draw(font, 32, 32, 127, false, 9);
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows, expected_column(read_plain(font), 32, 32, 127, false));
	EXPECT_EQ(d.warnings[1], "96 characters reach past their 8 x 8 cell and are cut: 32, 33 !, 34 \", 35 #, 36 $, ...");
	d = draw(font, 32, 32, 127, false, 8);
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font has no size of 8 pixels; its sizes are 9 pixels");
	EXPECT_TRUE(d.rows_null);
}

// --- Damaged files -------------------------------------------------------------

TEST(PsfDamaged, RefusedAsNotValid)
{
	std::vector<glyph> gs = numbered(256, 8, 8);
	std::vector<std::vector<uint16_t>> t1(256, std::vector<uint16_t>{ 'x' });
	std::vector<std::string> t2(256, "\xc2\xa3");
	std::string one = psf1(gs, 8), two = psf2(gs, 8, 8), one_t = psf1(gs, 8, &t1), two_t = psf2(gs, 8, 8, &t2);
	auto with_word = [](std::string s, size_t at, uint32_t v) {
		for (int i = 0; i < 4; i++)
			s[at + (size_t)i] = (char)(v >> 8 * i);
		return s;
	};
	std::string one_zero = one;
	one_zero[3] = 0;
	std::string no_table = one;
	no_table[2] = 2;  // says it has a table, has none
	std::string bad_utf8 = two_t;
	bad_utf8[bad_utf8.size() - 2] = 0x41;  // a continuation byte alone
	// A table whose first glyph lists one code point, in these bytes.
	auto listing = [&](const std::string &bytes) {
		std::vector<std::string> t(256, "A");
		t[0] = bytes;
		return psf2(gs, 8, 8, &t);
	};
	struct { const char *what; std::string font; } cases[] = {
		{ "PSF 1 header cut", one.substr(0, 3) },
		{ "PSF 2 header cut", two.substr(0, 31) },
		{ "PSF 2 magic alone", two.substr(0, 4) },
		{ "PSF 1 glyphs cut", one.substr(0, one.size() - 1) },
		{ "PSF 2 glyphs cut", two.substr(0, two.size() - 1) },
		{ "PSF 1 charsize 0", one_zero },
		{ "PSF 2 charsize 0", with_word(two, 20, 0) },
		{ "PSF 2 charsize off the rows", with_word(two, 20, 9) },
		{ "PSF 2 charsize short of the rows", with_word(two, 20, 4) },
		{ "PSF 2 height 0", with_word(with_word(two, 24, 0), 20, 0) },
		{ "PSF 2 width 0", with_word(with_word(two, 28, 0), 20, 0) },
		{ "PSF 2 huge length", with_word(two, 16, 0xffffffff) },
		{ "PSF 2 length 0", with_word(two, 16, 0) },
		{ "PSF 2 huge height", with_word(with_word(two, 24, 0x80000000), 20, 0) },
		{ "PSF 2 huge header size", with_word(two, 8, 0xffffffff) },
		{ "PSF 2 header size past the end", with_word(two, 8, (uint32_t)two.size() + 1) },
		{ "PSF 2 header size short", with_word(two, 8, 16) },
		{ "PSF 1 table missing", no_table },
		{ "PSF 1 table cut", one_t.substr(0, one_t.size() - 1) },
		{ "PSF 1 table's last end cut", one_t.substr(0, one_t.size() - 2) },
		{ "PSF 2 table cut", two_t.substr(0, two_t.size() - 1) },
		{ "PSF 2 table cut inside UTF-8", two_t.substr(0, two_t.size() - 2) },
		{ "PSF 2 table not UTF-8", bad_utf8 },
		{ "PSF 2 table overlong 2 bytes", listing("\xc1\xbf") },
		{ "PSF 2 table overlong 3 bytes", listing("\xe0\x9f\xbf") },
		{ "PSF 2 table overlong 4 bytes", listing("\xf0\x8f\xbf\xbf") },
		{ "PSF 2 table past U+10FFFF", listing("\xf4\x90\x80\x80") },
		{ "PSF 2 table past U+10FFFF by its lead", listing("\xf7\xbf\xbf\xbf") },
		{ "PSF 2 charsize a byte past the rows", with_word(two + std::string(256, '\0'), 20, 9) },
		{ "not PSF", "hello world" },
	};
	for (const auto &c : cases) {
		for (int mode : { 32, 64 }) {
			drawn d = draw(c.font, mode);
			EXPECT_FALSE(d.ok) << c.what;
			EXPECT_EQ(d.error.rfind("not a valid font file: ", 0), 0u) << c.what << ": " << d.error;
			EXPECT_GT(d.error.size(), strlen("not a valid font file: ") + 5) << c.what;
			EXPECT_TRUE(d.rows_null) << c.what;
		}
	}
	EXPECT_EQ(draw(one.substr(0, one.size() - 1), 32).error, "not a valid font file: the glyphs end past the end of the file");
	EXPECT_EQ(draw(with_word(two + std::string(256, '\0'), 20, 9), 32).error,
	          "not a valid font file: the glyph size does not match the width and height");
	EXPECT_EQ(draw(listing("\xc1\xbf"), 32).error,
	          "not a valid font file: the Unicode table holds a code point that is not UTF-8");
	// The same files whole are fine.
	for (const std::string &s : { one, two, one_t, two_t })
		EXPECT_TRUE(draw(s, 32).ok);
}

TEST(PsfDamaged, EveryPrefixRefused)
{
	std::vector<glyph> gs = numbered(256, 8, 6);
	std::vector<std::vector<uint16_t>> t1(256, std::vector<uint16_t>{ 'x', 0xfffe, 'y', 'z' });
	std::vector<std::string> t2(256, "\xe2\x86\x91\xfe" "ab");
	for (const std::string &font : { psf1(gs, 6, &t1), psf2(gs, 8, 6, &t2), psf1(gs, 6), psf2(gs, 8, 6) }) {
		for (size_t n = 0; n < font.size(); n++) {
			font_request req;
			font_column col;
			// A copy of its own size, so that ASan sees a read past it.
			std::vector<unsigned char> cut(font.begin(), font.begin() + (long)n);
			ASSERT_FALSE(draw_psf(cut.data(), n, &req, &col)) << n;
			ASSERT_EQ(std::string(col.error).rfind("not a valid font file: ", 0), 0u) << n;
			ASSERT_EQ(col.rows, nullptr);
		}
		font_request req;
		font_column col;
		EXPECT_TRUE(draw_psf((const unsigned char *)font.data(), font.size(), &req, &col));
		free(col.rows);
	}
}

}  // namespace
