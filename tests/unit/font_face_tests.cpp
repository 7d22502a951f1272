// Unit tests of the FreeType font reader: BDF fonts written here from
// chosen pixels (and the same fonts made PCF by bdftopcf), a TrueType font
// of square pixels made with fontTools, a strike of fonttosfnt's made grey
// by fontTools, Windows FNT and FON fonts written here byte by byte, and
// the X11 misc fonts of xfonts-base read by a small PCF reader of the
// tests' own.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_cells.h"
#include "font_file.h"

namespace {

typedef std::vector<unsigned char> bytes;

// What draw_face gave, with the column as text: a line a row, `#` for
// ink, the leftmost pixel first.
struct drawn {
	bool ok = false;
	int first = 0;
	std::string rows;
	std::string error;
	std::string warnings[4];
};

std::string draw_row(unsigned v)
{
	std::string s;
	for (int x = 0; x < 8; x++)
		s += v >> x & 1 ? '#' : '.';
	return s + "\n";
}

drawn draw(const bytes &font, font_request req = {})
{
	font_column col;
	drawn d;
	d.ok = draw_face(font.data(), font.size(), &req, &col);
	d.first = col.first;
	for (size_t i = 0; i < col.size; i++)
		d.rows += draw_row(col.rows[i]);
	free(col.rows);
	d.error = col.error;
	for (int i = 0; i < 4; i++)
		d.warnings[i] = col.warnings[i];
	return d;
}

// As draw, the font read in place from a file that holds `base` other
// bytes before it, its first head_n bytes given as read already; with
// file_has_head false, the file holds zeros where they lie, so that only
// the bytes given can draw the font.
drawn draw_in_place(const bytes &font, size_t head_n, size_t base, font_request req = {}, bool file_has_head = true)
{
	drawn d;
	char path[] = "/tmp/font_face_in_place.XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return d;
	unlink(path);
	bytes file(base, 0x5a);
	file.insert(file.end(), font.begin(), font.end());
	if (!file_has_head)
		std::fill(file.begin() + (ptrdiff_t)base, file.begin() + (ptrdiff_t)(base + head_n), 0);
	if (write(fd, file.data(), file.size()) == (ssize_t)file.size()) {
		font_file_view v = { fd, (off_t)base, font.size(), font.data(), head_n };
		font_column col;
		d.ok = draw_face_file(&v, &req, &col);
		d.first = col.first;
		for (size_t i = 0; i < col.size; i++)
			d.rows += draw_row(col.rows[i]);
		free(col.rows);
		d.error = col.error;
		for (int i = 0; i < 3; i++)
			d.warnings[i] = col.warnings[i];
	}
	close(fd);
	return d;
}

font_request codes(int mode, int from, int to)
{
	font_request r;
	r.mode = mode;
	r.codes_from = from;
	r.codes_to = to;
	return r;
}

// A request at a size and an ascent given by hand (--size, --ascent), for
// a font whose characters do not all fit, so that each glyph is placed by
// its offsets alone.
font_request by_hand(font_request r, int size, int ascent)
{
	r.size = size;
	r.ascent = ascent;
	return r;
}

// A scratch folder for the files the tools read and write, removed at
// the end of the run.
std::string scratch()
{
	static std::string dir;
	if (dir.empty()) {
		char t[] = "/tmp/font_face_tests.XXXXXX";
		EXPECT_NE(mkdtemp(t), nullptr);
		dir = t;
		atexit([] { std::string cmd = "rm -rf " + dir; (void)!system(cmd.c_str()); });
	}
	return dir;
}

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream f(path, std::ios::binary);
	f << text;
}

bytes read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs a shell command; its exit status.
int run(const std::string &cmd)
{
	int st = system(cmd.c_str());
	return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The standard output of a shell command, as bytes.
bytes output_of(const std::string &cmd)
{
	bytes out;
	FILE *f = popen(cmd.c_str(), "r");
	if (!f)
		return out;
	unsigned char buf[65536];
	size_t k;
	while ((k = fread(buf, 1, sizeof buf, f)) > 0)
		out.insert(out.end(), buf, buf + k);
	pclose(f);
	return out;
}

// An X11 misc font of xfonts-base, inflated.
bytes x11_font(const char *name)
{
	return output_of(std::string("gzip -dc /usr/share/fonts/X11/misc/") + name + ".pcf.gz");
}

// A glyph of a BDF font: its code, its rows (`#` ink), and its BBX
// offsets: x from the origin, y of its bottom row from the baseline.
struct bdf_glyph {
	int code;
	std::vector<std::string> rows;
	int xoff = 0, yoff = 0;
};

struct bdf_font {
	int ascent = 7, descent = 1;
	int pixel_size = 8;
	// Where set, no PIXEL_SIZE: the size is the SIZE line's, these
	// points at 100 dots an inch.
	int points_at_100_dpi = 0;
	const char *registry = "ISO10646";
	const char *encoding = "1";
	std::vector<bdf_glyph> glyphs;
};

std::string bdf_text(const bdf_font &f)
{
	std::ostringstream s;
	int w = 8, h = f.ascent + f.descent;
	s << "STARTFONT 2.1\nFONT -test-cells-medium-r-normal--" << f.pixel_size << "-80-75-75-c-80-" << f.registry
	  << "-" << f.encoding << "\nSIZE ";
	if (f.points_at_100_dpi)
		s << f.points_at_100_dpi << " 100 100";
	else
		s << f.pixel_size << " 75 75";
	s << "\nFONTBOUNDINGBOX " << w << " " << h << " 0 " << -f.descent << "\nSTARTPROPERTIES "
	  << (f.points_at_100_dpi ? 5 : 6) << "\nFONT_ASCENT " << f.ascent << "\nFONT_DESCENT " << f.descent << "\n";
	if (!f.points_at_100_dpi)
		s << "PIXEL_SIZE " << f.pixel_size << "\n";
	s << "AVERAGE_WIDTH 80\nCHARSET_REGISTRY \""
	  << f.registry << "\"\nCHARSET_ENCODING \"" << f.encoding << "\"\nENDPROPERTIES\nCHARS "
	  << f.glyphs.size() << "\n";
	for (const bdf_glyph &g : f.glyphs) {
		int gw = g.rows.empty() ? 0 : (int)g.rows[0].size();
		s << "STARTCHAR c" << g.code << "\nENCODING " << g.code << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX " << gw
		  << " " << g.rows.size() << " " << g.xoff << " " << g.yoff << "\nBITMAP\n";
		for (const std::string &r : g.rows) {
			unsigned v = 0;
			int nbytes = (gw + 7) / 8;
			for (int x = 0; x < gw; x++)
				if (r[(size_t)x] == '#')
					v |= 1u << (nbytes * 8 - 1 - x);
			char hex[16];
			snprintf(hex, sizeof hex, "%0*X\n", nbytes * 2, v);
			s << hex;
		}
		s << "ENDCHAR\n";
	}
	s << "ENDFONT\n";
	return s.str();
}

bytes bdf(const bdf_font &f)
{
	std::string t = bdf_text(f);
	return bytes(t.begin(), t.end());
}

// The same font through bdftopcf.
bytes pcf(const bdf_font &f)
{
	std::string in = scratch() + "/font.bdf", out = scratch() + "/font.pcf";
	write_file(in, bdf_text(f));
	EXPECT_EQ(run("bdftopcf -o " + out + " " + in), 0);
	return read_file(out);
}

// Cells drawn as text: each string a row of 8 pixels.
std::string rows_of(const std::vector<std::string> &rows)
{
	std::string s;
	for (const std::string &r : rows)
		s += r + "\n";
	return s;
}

std::string blank_rows(int n)
{
	std::string s;
	for (int i = 0; i < n; i++)
		s += "........\n";
	return s;
}

// The glyphs of the placement test. A sits on the baseline at x 1;
// g hangs below it by its descent; the bar at x 6 is 3 wide and cut at
// the right; the hat at y 6 (top row 8 above the baseline) rises past
// the ascent of 7 and is cut at the top; the dot sits at x -1, cut at
// the left.
bdf_font placement_font()
{
	bdf_font f;
	f.glyphs = {
		{ 'A', { ".##.", "#..#", "####", "#..#", "#..#" }, 1, 0 },
		{ 'g', { "###", "#.#", "###", "..#", "##." }, 2, -1 },
		{ 'b', { "###" }, 6, 3 },
		{ 'h', { "#.#", "###" }, 0, 6 },
		{ 'd', { "##" }, -1, 0 },
	};
	return f;
}

const char *const placement_expected[] = {
	// A: its top 5 above the baseline, so from row 7 - 5 = 2.
	"........\n"
	"........\n"
	"..##....\n"
	".#..#...\n"
	".####...\n"
	".#..#...\n"
	".#..#...\n"
	"........\n",
	// g: its bottom row is the descent's, row 7; top 4 above the
	// baseline, row 3.
	"........\n"
	"........\n"
	"........\n"
	"..###...\n"
	"..#.#...\n"
	"..###...\n"
	"....#...\n"
	"..##....\n",
	// b: row 7 - 4 = 3, columns 6 and 7 (the third is cut).
	"........\n"
	"........\n"
	"........\n"
	"......##\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n",
	// h: top 8, so its first row is -1 (cut) and the second row 0.
	"###.....\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n",
	// d: column -1 cut, column 0 kept, on the baseline's row 6.
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"........\n"
	"#.......\n"
	"........\n",
};

// One code a group, the glyph's top at ascent - bitmap_top, its left at
// bitmap_left, ink outside cut and named in code order; the same from
// the BDF and from its PCF.
TEST(FontFace, PlacesGlyphsInTheirCells)
{
	bdf_font f = placement_font();
	const int each[] = { 'A', 'g', 'b', 'h', 'd' };
	for (const bytes &font : { bdf(f), pcf(f) }) {
		for (int i = 0; i < 5; i++) {
			SCOPED_TRACE(each[i]);
			drawn d = draw(font, by_hand(codes(32, each[i], each[i]), 8, 7));
			ASSERT_TRUE(d.ok) << d.error;
			EXPECT_EQ(d.first, each[i]);
			EXPECT_EQ(d.rows, placement_expected[i]);
			EXPECT_EQ(d.warnings[0], "");
			EXPECT_EQ(d.warnings[2], "");
		}
		drawn all = draw(font, by_hand(codes(32, 'A', 'h'), 8, 7));
		ASSERT_TRUE(all.ok) << all.error;
		EXPECT_EQ(all.warnings[1], "3 characters reach past their 8 x 8 cell and are cut: 98 b, 100 d, 104 h");
		EXPECT_EQ(all.rows.substr(0, 72), placement_expected[0]);
		EXPECT_EQ(all.rows.substr(('b' - 'A') * 72, 72), placement_expected[2]);
		EXPECT_EQ(all.rows.substr(('d' - 'A') * 72, 72), placement_expected[4]);
		EXPECT_EQ(all.rows.substr(('h' - 'A') * 72, 72), placement_expected[3]);
		EXPECT_EQ(all.rows.size(), (size_t)('h' - 'A' + 1) * 72);
		// Every code between the glyphs is missing: the first five
		// named, the count in full.
		EXPECT_EQ(all.warnings[0],
			  "35 characters are not in the font and are left blank: 66 B, 67 C, 68 D, 69 E, 70 F, ...");
	}
}

// The lists of codes: one in the singular, five named whole, past five
// the first five and "..."; codes outside 33 to 126 by number only.
TEST(FontFace, ListsTheCodesItTellsOf)
{
	bdf_font f = placement_font();
	f.glyphs.push_back({ 127, { "########" }, 0, 0 });
	f.glyphs.push_back({ 32, { "#" }, 0, 8 });
	drawn d = draw(bdf(f), by_hand(codes(32, 31, 32), 8, 7));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.warnings[1], "1 character reaches past its 8 x 8 cell and is cut: 32");
	EXPECT_EQ(d.rows, blank_rows(16));
	d = draw(bdf(f), by_hand(codes(32, 127, 127), 8, 7));
	EXPECT_EQ(d.warnings[0], "");
	EXPECT_EQ(d.rows, blank_rows(6) + "########\n" + blank_rows(1));
	const struct {
		int from, to;
		const char *missing;
	} cases[] = {
		{ 31, 32, "1 character is not in the font and is left blank: 31" },
		{ 30, 32, "2 characters are not in the font and are left blank: 30, 31" },
		{ 27, 32, "5 characters are not in the font and are left blank: 27, 28, 29, 30, 31" },
		{ 26, 32, "6 characters are not in the font and are left blank: 26, 27, 28, 29, 30, ..." },
		{ 120, 127, "7 characters are not in the font and are left blank: 120 x, 121 y, 122 z, 123 {, 124 |, ..." },
	};
	for (const auto &c : cases) {
		d = draw(bdf(f), by_hand(codes(32, c.from, c.to), 8, 7));
		EXPECT_EQ(d.warnings[0], c.missing);
	}
}

// Mode 64: a cell of 4 x 6, the even code in pixels 0 to 3 and the odd
// one in 4 to 7; the column starts at the even code at or below FROM and
// ends with the pair that holds TO.
TEST(FontFace, PairsCodesInModeSixtyFour)
{
	bdf_font f;
	f.ascent = 5;
	f.descent = 1;
	f.pixel_size = 6;
	f.glyphs = {
		{ '@', { "#...", ".#.." }, 0, 3 },
		{ 'A', { ".#.", "#.#", "###", "#.#" }, 0, 0 },
		{ 'B', { "##", "#.", "##" }, 1, -1 },
		{ 'C', { "#####" }, 0, 4 },
		{ 'D', { "#" }, 3, 0 },
	};
	const std::string at_a = // @ then A
		"#.......\n"
		".#...#..\n"
		"....#.#.\n"
		"....###.\n"
		"....#.#.\n"
		"........\n";
	const std::string b_c = // B then C; C's fifth pixel is cut
		"....####\n"
		"........\n"
		"........\n"
		".##.....\n"
		".#......\n"
		".##.....\n";
	const std::string d_e = // D then the missing E
		"........\n"
		"........\n"
		"........\n"
		"........\n"
		"...#....\n"
		"........\n";
	for (const bytes &font : { bdf(f), pcf(f) }) {
		// FROM odd: the pair starts at the even code below it.
		drawn d = draw(font, by_hand(codes(64, 'A', 'B'), 6, 5));
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.first, '@');
		EXPECT_EQ(d.rows, at_a + b_c);
		EXPECT_EQ(d.warnings[1], "1 character reaches past its 4 x 6 cell and is cut: 67 C");
		EXPECT_EQ(d.warnings[0], "");
		// TO even: its pair is drawn whole, E too.
		d = draw(font, by_hand(codes(64, 'B', 'D'), 6, 5));
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.first, 'B');
		EXPECT_EQ(d.rows, b_c + d_e);
		EXPECT_EQ(d.warnings[0], "1 character is not in the font and is left blank: 69 E");
	}
	// By default its C, 5 wide, does not fit the 4 columns of mode 64.
	f.ascent = 6;
	drawn d = draw(bdf(f), codes(64, 'A', 'B'));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font is drawn 6 pixels an em, where its characters take 5 x 6 pixels; a mode 64 "
			   "character is 4 x 6: give --size N to draw it cut at one of them, or use mode 32");
	EXPECT_EQ(d.rows, "");
}

// The default codes are 32 to 127, a group each in mode 32 and a pair
// each in mode 64.
TEST(FontFace, DrawsThirtyTwoToOneTwentySevenByDefault)
{
	bdf_font f = placement_font();
	drawn d = draw(bdf(f), by_hand(font_request{}, 8, 7));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.first, 32);
	EXPECT_EQ(d.rows.size(), 96u * 8 * 9);
	EXPECT_EQ(d.rows.substr(('A' - 32) * 72, 72), placement_expected[0]);
	EXPECT_EQ(d.warnings[0].substr(0, 55), "90 characters are not in the font and are left blank: 3");
	f.ascent = 5;
	f.pixel_size = 6;
	font_request r;
	r.mode = 64;
	d = draw(bdf(f), by_hand(r, 6, 5));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.first, 32);
	EXPECT_EQ(d.rows.size(), 48u * 6 * 9);
}

// --charset spectrum: 94, 96 and 127 as the arrow, the pound and the
// copyright sign where the font has them, else as themselves.
TEST(FontFace, LooksUpTheSpectrumSigns)
{
	bdf_font f;
	f.glyphs = {
		{ 94, { "#" }, 0, 0 },      { 96, { "##" }, 0, 0 },     { 127, { "###" }, 0, 0 },
		{ 0x2191, { "#" }, 0, 6 },  { 0xa3, { "#" }, 1, 6 },
	};
	font_request r = codes(32, 94, 127);
	r.spectrum = true;
	for (const bytes &font : { bdf(f), pcf(f) }) {
		drawn d = draw(font, r);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows.substr(0, 9), "#.......\n");        // 94: the arrow, at the top
		EXPECT_EQ(d.rows.substr(2 * 72, 9), ".#......\n");   // 96: the pound
		EXPECT_EQ(d.rows.substr(33 * 72, 72), blank_rows(6) + "###.....\n" + blank_rows(1)); // no ©: 127
		EXPECT_EQ(d.warnings[2], "");
		drawn plain = draw(font, codes(32, 94, 127));
		EXPECT_EQ(plain.rows.substr(0, 72), blank_rows(6) + "#.......\n" + blank_rows(1));
	}
	f.glyphs.push_back({ 0xa9, { "#" }, 2, 6 });
	drawn signs = draw(pcf(f), r);
	EXPECT_EQ(signs.rows.substr(33 * 72, 9), "..#.....\n"); // 127: the copyright sign
	// Without a Unicode registry the codes are the font's own; the signs
	// are not looked up, and that is told.
	f.registry = "FontSpecific";
	f.encoding = "0";
	f.glyphs.push_back({ 0xa9, { "#" }, 0, 6 });
	for (const bytes &font : { bdf(f), pcf(f) }) {
		drawn d = draw(font, r);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows.substr(0, 72), blank_rows(6) + "#.......\n" + blank_rows(1));
		EXPECT_EQ(d.rows.substr(33 * 72, 72), blank_rows(6) + "###.....\n" + blank_rows(1));
		EXPECT_EQ(d.warnings[2], "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, "
					 "pound and copyright signs: 94, 96 and 127 are the font's own glyphs of those codes");
		drawn plain = draw(font, codes(32, 94, 127));
		EXPECT_EQ(plain.warnings[2], "");
		// Nor where none of the three is drawn.
		font_request others = codes(32, 65, 93);
		others.spectrum = true;
		EXPECT_EQ(draw(font, others).warnings[2], "");
	}
}

// A bitmap font at another size than its own: refused, naming its size;
// at its own size, drawn as without --size. A size FreeType gives in
// parts of a pixel is its nearest whole pixels: 7 points at 100 dots an
// inch, 9.7 pixels, are 10.
TEST(FontFace, TakesABitmapFontAtItsOwnSizeOnly)
{
	bdf_font points = placement_font();
	points.points_at_100_dpi = 7;
	for (const bytes &font : { bdf(points), pcf(points) }) {
		font_request r = codes(32, 'A', 'A');
		r.size = 9;
		drawn d = draw(font, r);
		EXPECT_FALSE(d.ok);
		EXPECT_EQ(d.error, "this font has no size of 9 pixels; its sizes are 10 pixels");
		r.size = 10;
		d = draw(font, r);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows, placement_expected[0]);
	}
	bdf_font f = placement_font();
	for (const bytes &font : { bdf(f), pcf(f) }) {
		font_request r = codes(32, 'A', 'A');
		r.size = 7;
		drawn d = draw(font, r);
		EXPECT_FALSE(d.ok);
		EXPECT_EQ(d.error, "this font has no size of 7 pixels; its sizes are 8 pixels");
		r.size = 8;
		d = draw(font, r);
		ASSERT_TRUE(d.ok) << d.error;
		EXPECT_EQ(d.rows, placement_expected[0]);
	}
}

// The fonts made one bitmap-only OpenType font (OTB) of their sizes by
// fonttosfnt.
bytes otb(const std::vector<bdf_font> &fonts)
{
	std::string cmd = "fonttosfnt -o " + scratch() + "/font.otb";
	for (size_t i = 0; i < fonts.size(); i++) {
		std::string in = scratch() + "/size" + std::to_string(i) + ".bdf";
		write_file(in, bdf_text(fonts[i]));
		cmd += " " + in;
	}
	EXPECT_EQ(run(cmd), 0);
	return read_file(scratch() + "/font.otb");
}

// A size of an OTB: a bar the whole line high, so that the strike's line
// is the font's, and an A that is a row of ink as wide as `mark`, on the
// baseline.
bdf_font strike(int pixels, const char *mark)
{
	bdf_font f;
	f.pixel_size = pixels;
	f.ascent = pixels - 1;
	f.descent = 1;
	f.glyphs = { { '|', std::vector<std::string>((size_t)pixels, "#"), 7, -1 }, { 'A', { mark }, 0, 0 } };
	return f;
}

// An OTB of strikes 6, 8 and 13 pixels high: the largest whose ink fits
// the cell, or the one of --size pixels an em; no other size.
TEST(FontFace, ChoosesAmongTheSizesOfABitmapFont)
{
	bytes font = otb({ strike(6, "#"), strike(8, "##"), strike(13, "###") });
	ASSERT_GT(font.size(), 100u);
	drawn d = draw(font, codes(32, 'A', 'A'));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows, blank_rows(6) + "##......\n" + blank_rows(1));
	// The bar at column 7 fits no 4 x 6 cell.
	d = draw(font, codes(64, 'A', 'A'));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font is drawn 6, 8 and 13 pixels an em, where its characters take 8 x 6, 8 x 8 and "
			   "8 x 13 pixels; a mode 64 character is 4 x 6: give --size N to draw it cut at one of them, "
			   "or use mode 32");
	font_request r = codes(32, 'A', 'A');
	r.size = 13;
	d = draw(font, r);
	ASSERT_TRUE(d.ok) << d.error;
	// Its baseline under row 11, past the cell.
	EXPECT_EQ(d.rows, blank_rows(8));
	EXPECT_EQ(d.warnings[1], "1 character reaches past its 8 x 8 cell and is cut: 65 A");
	r.size = 6;
	d = draw(font, r);
	EXPECT_EQ(d.rows, blank_rows(4) + "#.......\n" + blank_rows(3));
	r.size = 7;
	d = draw(font, r);
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font has no size of 7 pixels; its sizes are 6, 8 and 13 pixels");
	EXPECT_EQ(d.rows, "");
	// Too tall for the cell: each size is named with what its
	// characters take.
	font = otb({ strike(13, "#"), strike(9, "#") });
	d = draw(font, codes(32, 'A', 'A'));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font is drawn 9 and 13 pixels an em, where its characters take 8 x 9 and 8 x 13 "
			   "pixels; a mode 32 character is 8 x 8: give --size N to draw it cut at one of them");
}

// A Windows FNT (version 2) of the codes from `first` on, a glyph each
// of `rows`, 8 pixels wide: its rows each the byte of its code, the
// leftmost pixel in the high bit, the line `height` pixels and the ascent
// one less. Its header is 118 bytes, but FreeType reads the 148 of
// version 3 whatever the version: the glyphs' rows lie past them.
bytes fnt(int height, unsigned char first, const std::vector<unsigned char> &rows)
{
	bytes f(118, 0);
	auto put16 = [&](size_t at, unsigned v) { f[at] = (unsigned char)v; f[at + 1] = (unsigned char)(v >> 8); };
	auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xffff); put16(at + 2, v >> 16); };
	const size_t n = rows.size(), bits = 148, name = bits + n * (size_t)height, size = name + 2;
	put16(0, 0x200);                 // version
	put32(2, (uint32_t)size);        // its bytes
	put16(68, (unsigned)height);     // points, at 72 dots an inch its pixels
	put16(70, 72);
	put16(72, 72);
	put16(74, (unsigned)height - 1); // ascent
	put16(83, 400);                  // weight
	put16(88, (unsigned)height);     // pixel height
	put16(91, 8);                    // average and largest width
	put16(93, 8);
	f[95] = first;                   // the first and last code
	f[96] = (unsigned char)(first + n - 1);
	put16(99, 1);                    // bytes a row
	put32(105, (uint32_t)name);      // the face's name
	f.resize(size, 0);
	for (size_t g = 0; g < n; g++) {  // 8 wide, its column of rows from `bits`
		put16(118 + 4 * g, 8);
		put16(120 + 4 * g, (unsigned)(bits + g * (size_t)height));
		for (int y = 0; y < height; y++)
			f[bits + g * (size_t)height + (size_t)y] = rows[g];
	}
	f[name] = 'T';
	return f;
}

// Of the one code 'A'.
bytes fnt(int height, unsigned char row)
{
	return fnt(height, 'A', { row });
}

// The FNTs as the fonts of a FON: an executable of the old (NE) kind
// whose resource table lists them as its fonts.
bytes fon(const std::vector<bytes> &fonts)
{
	bytes f(0x100, 0);
	auto put16 = [&](size_t at, unsigned v) { f[at] = (unsigned char)v; f[at + 1] = (unsigned char)(v >> 8); };
	f[0] = 'M', f[1] = 'Z';
	put16(0x3c, 0x40);                 // where the NE header is
	f[0x40] = 'N', f[0x41] = 'E';
	put16(0x40 + 0x24, 0x40);          // its resource table, from the header,
	put16(0x40 + 0x26, 0x40 + 12 + 12 * (unsigned)fonts.size());  // and the table after it
	put16(0x80, 0);                    // offsets in bytes
	put16(0x82, 0x8008);               // the fonts' resources
	put16(0x84, (unsigned)fonts.size());
	size_t entry = 0x8a;
	for (const bytes &font : fonts) {
		put16(entry, (unsigned)f.size());  // offset and length
		put16(entry + 2, (unsigned)font.size());
		f.insert(f.end(), font.begin(), font.end());
		entry += 12;
	}
	return f;
}

// A FON's fonts are its sizes: the one chosen is drawn from its own face,
// whichever it is.
TEST(FontFace, ChoosesAmongTheFontsOfAFon)
{
	const bytes font = fon({ fnt(6, 0x80), fnt(8, 0x01) });
	const std::string six = rows_of(std::vector<std::string>(6, "#.......")), eight = rows_of(std::vector<std::string>(8, ".......#"));
	const struct {
		const char *what;
		int mode, size;
		std::string rows, error;
	} cases[] = {
		{ "the tallest that fits mode 32", 32, 0, eight, "" },
		{ "the one that fits mode 64", 64, 0, rows_of(std::vector<std::string>(6, "....#...")), "" },
		{ "its first, asked", 32, 6, six + blank_rows(2), "" },
		{ "its second, asked", 32, 8, eight, "" },
		{ "one it has not", 32, 7, "", "this font has no size of 7 pixels; its sizes are 6 and 8 pixels" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		font_request r = codes(c.mode, 'A', 'A');
		r.size = c.size;
		drawn d = draw(font, r);
		EXPECT_EQ(d.ok, c.error.empty());
		EXPECT_EQ(d.error, c.error);
		EXPECT_EQ(d.rows, c.rows);
	}
}

// Each font of a FON has codes of its own: those drawn are looked up in
// the face of the size chosen, whatever the first face holds.
TEST(FontFace, LooksTheCodesUpInTheFontOfAFonChosen)
{
	// The first font holds only B, in 6 rows; the second A and B, in 8.
	const bytes font = fon({ fnt(6, 'B', { 0x80 }), fnt(8, 'A', { 0x01, 0x02 }) });
	const struct {
		const char *what;
		int code, size;
		std::string rows;
	} cases[] = {
		{ "A, which only the second holds", 'A', 0, rows_of(std::vector<std::string>(8, ".......#")) },
		{ "B, from the second", 'B', 0, rows_of(std::vector<std::string>(8, "......#.")) },
		{ "B, from the first, asked", 'B', 6, rows_of(std::vector<std::string>(6, "#.......")) + blank_rows(2) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		font_request r = codes(32, c.code, c.code);
		r.size = c.size;
		font_column col;
		const bool ok = draw_face(font.data(), font.size(), &r, &col);
		std::string rows;
		for (size_t i = 0; i < col.size; i++)
			rows += draw_row(col.rows[i]);
		free(col.rows);
		EXPECT_TRUE(ok) << col.error;
		EXPECT_FALSE(col.none_held) << col.held;
		EXPECT_EQ(rows, c.rows);
		for (const char *w : col.warnings)
			EXPECT_STREQ(w, "");
	}
}

// A TrueType font of square pixels on a grid of 100 units, 800 an em,
// ascender 700, descender -100 and a line gap of 100 (which is no part of
// the ascent): at 8 pixels an em each square is one
// pixel, the baseline under row 6.
const char *const ttf_script = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
glyphs = {
    'A': ['..##....', '.#..#...', '#....#..', '######..', '#....#..', '#....#..', '#....#..', '........'],
    'g': ['........', '........', '.####...', '#...#...', '#...#...', '.####...', '....#...', '.###....'],
    'W': ['#......#', '#......#', '#......#', '#..##..#', '#.#..#.#', '##....##', '#......#', '........'],
}
# Squares of the pixels drawn, as (x0, y0, x1, y1) in units.
rects = {c: [(x * 100, (6 - y) * 100, x * 100 + 100, (7 - y) * 100)
             for y, row in enumerate(rows) for x, p in enumerate(row) if p == '#'] for c, rows in glyphs.items()}
# U+00B5: a sliver 0.4 pixels wide across the centre of pixel 3 of its
# third row, which a monochrome rendering inks (it covers the centre) and
# a grey one leaves below half; and a square. Off the grid, it is outside
# the default codes, so that the font is drawn 8 pixels an em.
rects['\u00b5'] = [(330, 400, 370, 500), (0, 0, 100, 100)]
names = ['.notdef'] + ['g%d' % ord(c) for c in rects]
fb = FontBuilder(800, isTTF=True)
fb.setupGlyphOrder(names)
# B is drawn by A's glyph, which the two codes share.
fb.setupCharacterMap({**{ord(c): 'g%d' % ord(c) for c in rects}, ord('B'): 'g65'})
out = {'.notdef': TTGlyphPen(None).glyph()}
for c, rs in rects.items():
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rs:
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    out['g%d' % ord(c)] = pen.glyph()
fb.setupGlyf(out)
# The left side bearing is where the glyph's ink starts: FreeType places
# the outline by it.
metrics = {'.notdef': (800, 0)}
for c, rs in rects.items():
    metrics['g%d' % ord(c)] = (800, min(r[0] for r in rs))
fb.setupHorizontalMetrics(metrics)
fb.setupHorizontalHeader(ascent=700, descent=-100, lineGap=100)
fb.setupNameTable({'familyName': 'Cells', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=700, sTypoDescender=-100, usWinAscent=700, usWinDescent=100)
fb.setupPost()
fb.save(sys.argv[1])
fb.font.flavor = 'woff'
fb.save(sys.argv[1] + '.woff')
)";

const std::vector<std::string> ttf_rows[] = {
	{ "..##....", ".#..#...", "#....#..", "######..", "#....#..", "#....#..", "#....#..", "........" },
	{ "........", "........", ".####...", "#...#...", "#...#...", ".####...", "....#...", ".###...." },
	{ "#......#", "#......#", "#......#", "#..##..#", "#.#..#.#", "##....##", "#......#", "........" },
};

// Runs a Python script of fontTools with these arguments; its exit status.
int run_fonttools(const char *script, const std::string &args)
{
	std::string py = scratch() + "/script.py";
	write_file(py, script);
	// The first python3 on PATH may lack fontTools (a pyenv one);
	// Debian's has it with python3-fonttools.
	std::string python = "/usr/bin/python3";
	if (run("python3 -c 'import fontTools' 2>/dev/null") == 0)
		python = "python3";
	return run(python + " " + py + " " + args);
}

const bytes &ttf_font()
{
	static bytes font;
	if (font.empty()) {
		std::string out = scratch() + "/cells.ttf";
		EXPECT_EQ(run_fonttools(ttf_script, out), 0);
		font = read_file(out);
	}
	return font;
}

// An OTB whose strike is 8-bit grey, a byte a pixel: fonttosfnt's of a
// glyph A 4 pixels wide and one high, its pixels then made the greys
// given, as "127,128,255,0" (0 is paper, 255 ink).
const char *const grey_script = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
strike = f['EBLC'].strikes[0]
strike.bitmapSizeTable.bitDepth = 8
for t in strike.indexSubTables:
    t.imageSize = 4
for name, g in f['EBDT'].strikeData[0].items():
    g.imageData = bytes(int(v) for v in sys.argv[3].split(',')) if name == 'A' else bytes(4)
f.save(sys.argv[2])
)";

// A grey glyph is inked from middle grey up, as a PNG's pixel is; its
// ink's box is found from the same pixels, so that ink one pixel left of
// the origin is moved in.
TEST(FontFace, InksAGreyStrikeFromMiddleGreyUp)
{
	const struct {
		int xoff;
		const char *greys, *row;
	} cases[] = { { 0, "127,128,255,0", ".##....." }, { -1, "255,128,0,0", "##......" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.greys);
		bdf_font f;
		f.glyphs = { { 'A', { "####" }, c.xoff, 0 } };
		ASSERT_GT(otb({ f }).size(), 100u);
		const std::string grey = scratch() + "/grey.otb";
		ASSERT_EQ(run_fonttools(grey_script, scratch() + "/font.otb " + grey + " " + c.greys + " 2>/dev/null"), 0);
		drawn d = draw(read_file(grey), codes(32, 'A', 'A'));
		ASSERT_TRUE(d.ok) << d.error;
		// fonttosfnt sets the strike's ascent to the glyphs' own: the
		// row is the cell's first.
		EXPECT_EQ(d.rows, c.row + std::string("\n") + blank_rows(7));
		EXPECT_EQ(d.warnings[1], "");
	}
}

// Rendered monochrome at its em, the squares are the pixels they were
// made from; a glyph two codes share, in each of their cells.
TEST(FontFace, RendersATrueTypeFontPixelForPixel)
{
	const bytes &font = ttf_font();
	ASSERT_GT(font.size(), 100u);
	drawn d = draw(font, codes(32, 'A', 'A'));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows, rows_of(ttf_rows[0]));
	EXPECT_EQ(d.warnings[1], "");
	d = draw(font, codes(32, 'W', 'W'));
	EXPECT_EQ(d.rows, rows_of(ttf_rows[2]));
	d = draw(font, codes(32, 'g', 'g'));
	EXPECT_EQ(d.rows, rows_of(ttf_rows[1]));
	d = draw(font, codes(32, 'f', 'g'));
	EXPECT_EQ(d.warnings[0], "1 character is not in the font and is left blank: 102 f");
	d = draw(font, codes(32, 'A', 'B'));
	EXPECT_EQ(d.rows, rows_of(ttf_rows[0]) + rows_of(ttf_rows[0]));
	// The same font as WOFF.
	bytes woff = read_file(scratch() + "/cells.ttf.woff");
	ASSERT_EQ(std::string(woff.begin(), woff.begin() + 4), "wOFF");
	d = draw(woff, codes(32, 'A', 'A'));
	ASSERT_TRUE(d.ok) << d.error;
	EXPECT_EQ(d.rows, rows_of(ttf_rows[0]));
	// With the sliver judged, the font is on no grid up to 256 pixels
	// an em but 80: at --size 8 it is FreeType's approximation.
	d = draw(font, codes(32, 0xb5, 0xb5));
	EXPECT_FALSE(d.ok);
	EXPECT_EQ(d.error, "this font is drawn 80 pixels an em, where its characters take 80 x 80 pixels; a mode 32 "
			   "character is 8 x 8: give --size N to draw it at another size");
	d = draw(font, by_hand(codes(32, 0xb5, 0xb5), 8, -1));
	EXPECT_EQ(d.rows, blank_rows(2) + "...#....\n" + blank_rows(3) + "#.......\n" + blank_rows(1));
	EXPECT_EQ(d.warnings[3], "at 8 pixels an em the outlines fall between pixels: the characters are FreeType's "
				 "approximation; this font is drawn 80 pixels an em");
}

// --size 16: each square 2 x 2 pixels, the ascent 14, so the cell holds
// the glyph's top-left quarter and the rest is cut.
TEST(FontFace, RendersATrueTypeFontAtTheSizeAsked)
{
	const bytes &font = ttf_font();
	font_request r = codes(32, 'A', 'A');
	r.size = 16;
	drawn d = draw(font, r);
	ASSERT_TRUE(d.ok) << d.error;
	std::string want;
	for (int y = 0; y < 8; y++) {
		std::string row;
		for (int x = 0; x < 8; x++)
			row += ttf_rows[0][(size_t)y / 2][(size_t)x / 2];
		want += row + "\n";
	}
	EXPECT_EQ(d.rows, want);
	EXPECT_EQ(d.warnings[1], "1 character reaches past its 8 x 8 cell and is cut: 65 A");
	// Mode 64 at --size 8: the glyph as at 8 x 8, cut to 4 x 6; A is
	// odd, in pixels 4 to 7.
	r = codes(64, 'A', 'A');
	r.size = 8;
	d = draw(font, r);
	ASSERT_TRUE(d.ok) << d.error;
	want.clear();
	for (int y = 0; y < 6; y++)
		want += "...." + ttf_rows[0][(size_t)y].substr(0, 4) + "\n";
	EXPECT_EQ(d.first, '@');
	EXPECT_EQ(d.rows, want);
	EXPECT_EQ(d.warnings[1], "1 character reaches past its 4 x 6 cell and is cut: 65 A");
	EXPECT_EQ(d.warnings[0], "1 character is not in the font and is left blank: 64 @");
}

// A PCF file read here: what each code's glyph holds, by the format's
// own tables, for the fonts whose placement is checked against the
// reader's.
struct pcf_reader {
	bytes d;
	size_t table[16] = {};  // offset of each table by its type's bit
	bool has[16] = {};
	uint32_t fmt(size_t off) const { return (uint32_t)d[off] | (uint32_t)d[off + 1] << 8 | (uint32_t)d[off + 2] << 16 | (uint32_t)d[off + 3] << 24; }
	// A number of k bytes in the byte order of the table's format.
	long num(size_t off, int k, uint32_t format) const
	{
		unsigned long v = 0;
		for (int i = 0; i < k; i++)
			v |= (unsigned long)d[off + (size_t)i] << (format & 4 ? 8 * (k - 1 - i) : 8 * i);
		if (k == 2)
			return (int16_t)v;
		return (int32_t)v;
	}
};

pcf_reader read_pcf(const bytes &d)
{
	pcf_reader r;
	r.d = d;
	uint32_t n = r.fmt(4);
	for (uint32_t i = 0; i < n; i++) {
		uint32_t type = r.fmt(8 + 16 * i), off = r.fmt(8 + 16 * i + 12);
		for (int b = 0; b < 16; b++)
			if (type == 1u << b) {
				r.table[b] = off;
				r.has[b] = true;
			}
	}
	return r;
}

// The column of codes FROM to TO in mode 32 or 64 as the PCF's tables
// place them: a glyph's pixel x, y at left bearing + x, font ascent -
// glyph ascent + y. Codes without a glyph are blank; the codes whose ink
// falls outside are counted in `cut`.
std::string pcf_column(const pcf_reader &p, int mode, int from, int to, int *missing, int *cut)
{
	const int accel = p.has[8] ? 8 : 1, metrics = 2, bitmaps = 3, encodings = 5;
	size_t a = p.table[accel];
	uint32_t af = p.fmt(a);
	long ascent = p.num(a + 4 + 8, 4, af);
	// Metrics: compressed (bytes less 0x80) or full (shorts).
	size_t m = p.table[metrics];
	uint32_t mf = p.fmt(m);
	bool compressed = mf & 0x100;
	// Bitmaps: offsets, then the data; rows padded to 1 << (format & 3)
	// bytes, in units of 1 << (format >> 4 & 3) bytes.
	size_t b = p.table[bitmaps];
	uint32_t bf = p.fmt(b);
	long glyphs = p.num(b + 4, 4, bf);
	size_t data = b + 8 + 4 * (size_t)glyphs + 16;
	int pad = 1 << (bf & 3), unit = 1 << (bf >> 4 & 3);
	bool msbyte = bf & 4, msbit = bf & 8;
	size_t e = p.table[encodings];
	uint32_t ef = p.fmt(e);
	long min2 = p.num(e + 4, 2, ef), max2 = p.num(e + 6, 2, ef), min1 = p.num(e + 8, 2, ef),
	     max1 = p.num(e + 10, 2, ef);
	int cw = mode == 64 ? 4 : 8, ch = mode == 64 ? 6 : 8, per = mode == 64 ? 2 : 1;
	if (mode == 64) {
		from &= ~1;
		to |= 1;
	}
	std::vector<unsigned> rows((size_t)(to - from + 1) / (size_t)per * (size_t)ch);
	*missing = *cut = 0;
	for (int code = from; code <= to; code++) {
		long b1 = code >> 8, b2 = code & 0xff, index = 0xffff;
		if (b1 >= min1 && b1 <= max1 && b2 >= min2 && b2 <= max2)
			index = p.num(e + 14 + 2 * (size_t)((b1 - min1) * (max2 - min2 + 1) + (b2 - min2)), 2, ef) & 0xffff;
		if (index == 0xffff) {
			++*missing;
			continue;
		}
		long lsb, rsb, gasc, gdesc;
		if (compressed) {
			size_t q = m + 6 + 5 * (size_t)index;
			lsb = (long)p.d[q] - 0x80;
			rsb = (long)p.d[q + 1] - 0x80;
			gasc = (long)p.d[q + 3] - 0x80;
			gdesc = (long)p.d[q + 4] - 0x80;
		} else {
			size_t q = m + 8 + 12 * (size_t)index;
			lsb = p.num(q, 2, mf);
			rsb = p.num(q + 2, 2, mf);
			gasc = p.num(q + 6, 2, mf);
			gdesc = p.num(q + 8, 2, mf);
		}
		long w = rsb - lsb, h = gasc + gdesc;
		size_t stride = ((size_t)(w + 7) / 8 + (size_t)pad - 1) / (size_t)pad * (size_t)pad;
		size_t start = data + (size_t)p.num(b + 8 + 4 * (size_t)index, 4, bf);
		size_t group = (size_t)(code - from) / (size_t)per * (size_t)ch;
		int shift = (code - from) % per * 4;
		bool was_cut = false;
		for (long y = 0; y < h; y++)
			for (long x = 0; x < w; x++) {
				size_t k = (size_t)x / 8;
				if (msbyte != msbit)
					k = (k & ~(size_t)(unit - 1)) | ((size_t)unit - 1 - (k & (size_t)(unit - 1)));
				unsigned char byte = p.d[start + (size_t)y * stride + k];
				bool ink = msbit ? byte & (0x80 >> (x & 7)) : byte & (1 << (x & 7));
				if (!ink)
					continue;
				long cx = lsb + x, cy = ascent - gasc + y;
				if (cx < 0 || cx >= cw || cy < 0 || cy >= ch)
					was_cut = true;
				else
					rows[group + (size_t)cy] |= 1u << (cx + shift);
			}
		*cut += was_cut;
	}
	std::string s;
	for (unsigned v : rows)
		s += draw_row(v);
	return s;
}

// The count a message starts with, 0 for none.
int count_in(const std::string &warning)
{
	return warning.empty() ? 0 : atoi(warning.c_str());
}

// Real fonts: 4x6 in mode 64, clR8x8 and 5x8 in mode 32, all their codes
// 0 to 255, against the PCF reader above; and our own BDF made PCF by
// bdftopcf, to check that reader on a font whose pixels are known.
TEST(FontFace, DrawsTheX11MiscFontsAsTheirTablesSay)
{
	bdf_font f = placement_font();
	int missing, cut;
	EXPECT_EQ(pcf_column(read_pcf(pcf(f)), 32, 'A', 'A', &missing, &cut), placement_expected[0]);
	EXPECT_EQ(pcf_column(read_pcf(pcf(f)), 32, 'h', 'h', &missing, &cut), placement_expected[3]);
	EXPECT_EQ(cut, 1);
	// clR5x6 and clR6x6 are too wide for mode 64, which takes them only
	// at --size 6, cut. 5x8's first 2048 codes are more glyphs than the
	// reader keeps from their metrics to draw them: those past it are
	// loaded again, and drawn alike.
	const struct {
		const char *name;
		int mode, size, to;
	} fonts[] = { { "4x6", 64, 0, 255 },	{ "clR8x8", 32, 0, 255 }, { "5x8", 32, 0, 255 },
		      { "5x8", 32, 0, 2047 },	{ "clR5x6", 64, 6, 255 }, { "clR6x6", 64, 6, 255 } };
	for (const auto &t : fonts) {
		SCOPED_TRACE(t.name + std::string(" to ") + std::to_string(t.to));
		bytes font = x11_font(t.name);
		ASSERT_GT(font.size(), 1000u);
		drawn d = draw(font, by_hand(codes(t.mode, 0, t.to), t.size, -1));
		ASSERT_TRUE(d.ok) << d.error;
		int del_missing, del_cut;
		pcf_column(read_pcf(font), 32, 127, 127, &del_missing, &del_cut);
		std::string want = pcf_column(read_pcf(font), t.mode, 0, t.to, &missing, &cut);
		EXPECT_EQ(d.rows, want);
		// DEL, which has no glyph, is blank with no word said.
		EXPECT_EQ(count_in(d.warnings[0]), missing - del_missing);
		EXPECT_EQ(count_in(d.warnings[1]), cut);
		// Enough ink that an empty column cannot pass.
		EXPECT_GT(std::count(want.begin(), want.end(), '#'), 500);
	}
}

// A font taller than the cell: the size error, naming its smallest size.
TEST(FontFace, RefusesAFontTallerThanTheCell)
{
	const struct {
		const char *name;
		int mode;
		const char *error;
	} cases[] = {
		{ "8x13", 32, "this font is drawn 13 pixels an em, where its characters take 8 x 12 pixels; a mode 32 "
			      "character is 8 x 8: give --size N to draw it cut at one of them" },
		{ "5x8", 64, "this font is drawn 8 pixels an em, where its characters take 5 x 8 pixels; a mode 64 "
			     "character is 4 x 6: give --size N to draw it cut at one of them, or use mode 32" },
	};
	for (const auto &c : cases) {
		font_request r;
		r.mode = c.mode;
		drawn d = draw(x11_font(c.name), r);
		EXPECT_FALSE(d.ok);
		EXPECT_EQ(d.error, c.error);
		EXPECT_EQ(d.rows, "");
	}
}

// Read in place, by offset, a font draws as it does from memory, however
// much of its start was read already (those bytes taken as given, not
// read again) and wherever it starts in the file; a damaged one is refused
// the same way.
TEST(FontFace, ReadsAFileInPlaceAsFromMemory)
{
	const bytes &ttf = ttf_font();
	const struct {
		const char *what;
		bytes font;
		font_request req;
	} cases[] = {
		{ "TrueType", ttf, codes(32, 'A', 'z') },
		{ "TrueType cut short", bytes(ttf.begin(), ttf.begin() + (ptrdiff_t)(ttf.size() / 3)), codes(32, 'A', 'z') },
		{ "PCF", x11_font("4x6"), codes(64, 0, 255) },
		{ "BDF", bdf(placement_font()), codes(32, 'A', 'h') },
		{ "OTB of three strikes", otb({ strike(6, "#"), strike(8, "##"), strike(13, "###") }), codes(32, 'A', 'A') },
	};
	for (const auto &c : cases) {
		const drawn want = draw(c.font, c.req);
		const size_t n = c.font.size();
		for (size_t head_n : { (size_t)0, (size_t)12, n / 2, n })
			for (size_t base : { 0u, 7u })
				for (bool file_has_head : { true, false }) {
					SCOPED_TRACE(std::string(c.what) + " head " + std::to_string(head_n) + " base " +
						     std::to_string(base) + (file_has_head ? "" : ", only in memory"));
					drawn d = draw_in_place(c.font, head_n, base, c.req, file_has_head);
					EXPECT_EQ(d.ok, want.ok);
					EXPECT_EQ(d.rows, want.rows);
					EXPECT_EQ(d.error, want.error);
					for (int i = 0; i < 3; i++)
						EXPECT_EQ(d.warnings[i], want.warnings[i]);
				}
	}
	EXPECT_TRUE(draw(ttf, codes(32, 'A', 'z')).ok);
	EXPECT_FALSE(draw(bytes(ttf.begin(), ttf.begin() + (ptrdiff_t)(ttf.size() / 3)), codes(32, 'A', 'z')).ok);
}

// Damaged files: not drawn, and said so.
TEST(FontFace, RefusesDamagedFiles)
{
	const bytes &ttf = ttf_font();
	bdf_font f = placement_font();
	std::string text = bdf_text(f);
	// FreeType's BDF reader passes over most lines it cannot read; a
	// glyph without its name, or the properties without their end, it
	// refuses.
	std::string broken = text, unended = text;
	broken.replace(broken.find("STARTCHAR c65"), 13, "STARTCHAR");
	unended.replace(unended.find("ENDPROPERTIES"), 13, "ENDPROPS");
	bytes p = pcf(f);
	bytes garbage = { 0, 1, 0, 0 };
	for (int i = 0; i < 200; i++)
		garbage.push_back((unsigned char)(i * 37 + 11));
	const struct {
		const char *what;
		bytes font;
	} cases[] = {
		{ "a TrueType font cut short", bytes(ttf.begin(), ttf.begin() + (ptrdiff_t)(ttf.size() / 3)) },
		{ "a TrueType head only", bytes(ttf.begin(), ttf.begin() + 12) },
		{ "garbage after an sfnt magic", garbage },
		{ "a PCF cut short", bytes(p.begin(), p.begin() + (ptrdiff_t)(p.size() / 2)) },
		{ "a BDF with a broken line", bytes(broken.begin(), broken.end()) },
		{ "a BDF whose properties do not end", bytes(unended.begin(), unended.end()) },
		{ "a BDF cut short", bytes(text.begin(), text.begin() + (ptrdiff_t)(text.size() / 2)) },
		{ "nothing", bytes() },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		drawn d = draw(c.font, codes(32, 'A', 'h'));
		EXPECT_FALSE(d.ok);
		EXPECT_EQ(d.error.rfind("not a valid font file: ", 0), 0u) << d.error;
		EXPECT_EQ(d.error.find("FreeType error"), std::string::npos) << d.error;
		EXPECT_EQ(d.rows, "");
	}
	// A glyph whose BITMAP is left out gets no bitmap from FreeType: it
	// is drawn blank (the sanitizers watch the read).
	std::string no_bitmap = text;
	size_t at = no_bitmap.find("BITMAP\n", no_bitmap.find("STARTCHAR c65"));
	no_bitmap.erase(at, no_bitmap.find("ENDCHAR", at) - at);
	drawn d = draw(bytes(no_bitmap.begin(), no_bitmap.end()), codes(32, 'A', 'A'));
	if (d.ok) {
		std::string blank;
		for (int y = 0; y < 8; y++)
			blank += "........\n";
		EXPECT_EQ(d.rows, blank);
	}
}

// The memory FreeType is given holds it to font_memory_budget: a block,
// new or grown, that would take the bytes held past it is refused, and a
// block freed gives its bytes back, once. Blocks as large as the budget
// cost no real memory here, as only their first bytes are touched.
TEST(FontFace, HoldsFreeTypeToItsMemoryBudget)
{
	const size_t half = font_memory_budget / 2;
	{
		SCOPED_TRACE("blocks of the whole budget, made and freed in turn");
		counted_memory c;
		for (int i = 0; i < 3; i++) {
			void *all = counted_resize(&c, nullptr, font_memory_budget);
			ASSERT_NE(all, nullptr) << i;
			counted_free(&c, all);
		}
		EXPECT_FALSE(c.refused);
	}
	{
		SCOPED_TRACE("two halves, one freed, and new blocks");
		counted_memory c;
		void *a = counted_resize(&c, nullptr, half);
		void *b = counted_resize(&c, nullptr, half);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		EXPECT_FALSE(c.refused);
		EXPECT_EQ(counted_resize(&c, nullptr, 1), nullptr);
		EXPECT_TRUE(c.refused);
		counted_free(&c, b);
		EXPECT_EQ(counted_resize(&c, nullptr, half + 1), nullptr);
		void *again = counted_resize(&c, nullptr, half);
		EXPECT_NE(again, nullptr);
		counted_free(&c, again);
		counted_free(&c, a);
	}
	{
		SCOPED_TRACE("a block grown beside a half, and shrunk");
		counted_memory c;
		void *a = counted_resize(&c, nullptr, half);
		unsigned char *g = (unsigned char *)counted_resize(&c, nullptr, 1);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(g, nullptr);
		*g = 0xa5;
		// Grown past the budget, the block would be moved: the rest
		// cannot go on.
		ASSERT_EQ(counted_resize(&c, g, half + 1), nullptr);
		EXPECT_TRUE(c.refused);
		EXPECT_EQ(*g, 0xa5);
		c.refused = false;
		g = (unsigned char *)counted_resize(&c, g, half);
		ASSERT_NE(g, nullptr);
		EXPECT_EQ(*g, 0xa5);
		EXPECT_FALSE(c.refused);
		EXPECT_EQ(counted_resize(&c, nullptr, 1), nullptr);
		g = (unsigned char *)counted_resize(&c, g, 1);
		ASSERT_NE(g, nullptr);
		EXPECT_EQ(*g, 0xa5);
		void *rest = counted_resize(&c, nullptr, half - 1);
		EXPECT_NE(rest, nullptr);
		counted_free(&c, rest);
		counted_free(&c, g);
		counted_free(&c, a);
	}
}

} // namespace
