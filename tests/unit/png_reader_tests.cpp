// Unit tests of the PNG reader: images made with libpng from chosen
// pixels, converted in memory, against the XBM text of the same pixels.

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "defb_writer.h"
#include "convert.h"
#include "ink.h"
#include "mem_convert.h"
#include "png_image.h"
#include "png_reader.h"

namespace {

// A picture: which pixels are ink.
struct picture {
	uint32_t width, height;
	std::vector<bool> ink;
	bool at(uint32_t x, uint32_t y) const { return ink[(size_t)y * width + x]; }
};

// About a quarter ink, as a font is, the same for each seed.
picture random_picture(uint32_t width, uint32_t height, unsigned seed)
{
	std::mt19937 rng(seed);
	picture p = { width, height, std::vector<bool>((size_t)width * height) };
	for (size_t i = 0; i < p.ink.size(); i++)
		p.ink[i] = rng() % 4 == 0;
	return p;
}

// The picture as an XBM file names it: the header of `convert font.png
// font.xbm`, then its rows, 8 pixels a byte, leftmost in the lowest bit.
std::string xbm_of(const picture &p)
{
	char line[200];
	snprintf(line, sizeof line, "#define font_width %u\n#define font_height %u\nstatic char font_bits[] = {\n",
		 p.width, p.height);
	std::string out = line;
	size_t n = 0;
	for (uint32_t y = 0; y < p.height; y++)
		for (uint32_t x0 = 0; x0 < p.width; x0 += 8) {
			int v = 0;
			for (uint32_t x = x0; x < p.width && x < x0 + 8; x++)
				v |= p.at(x, y) << (x - x0);
			snprintf(line, sizeof line, "0x%02x,%s", v, ++n % 12 ? " " : "\n");
			out += line;
		}
	return out + "};\n";
}

// The same messages but for the line numbers, which only XBM text has:
// "font.xbm:LINE: warning" becomes "font.xbm: warning".
std::string without_lines(const std::string &err)
{
	const std::string name = "font.xbm:";
	std::string out;
	for (size_t at = 0; at < err.size();) {
		size_t end = err.find('\n', at);
		end = end == std::string::npos ? err.size() : end + 1;
		std::string line = err.substr(at, end - at);
		size_t d = name.size();
		while (line.compare(0, name.size(), name) == 0 && d < line.size() && isdigit((unsigned char)line[d]))
			d++;
		if (d > name.size() && d < line.size() && line[d] == ':')
			line.erase(name.size(), d + 1 - name.size());
		out += line;
		at = end;
	}
	return out;
}

// How a form draws ink and paper.
struct png_case {
	const char *what;
	png_form form;
	png_samples ink, paper;
};

const png_case cases[] = {
	// Grey, just either side of middle grey where the depth allows.
	{ "grey 1", { PNG_COLOR_TYPE_GRAY, 1, false, {}, {} }, { 0 }, { 1 } },
	{ "grey 2", { PNG_COLOR_TYPE_GRAY, 2, false, {}, {} }, { 1 }, { 2 } },
	{ "grey 4", { PNG_COLOR_TYPE_GRAY, 4, false, {}, {} }, { 7 }, { 8 } },
	{ "grey 8", { PNG_COLOR_TYPE_GRAY, 8, false, {}, {} }, { 127 }, { 128 } },
	{ "grey 16", { PNG_COLOR_TYPE_GRAY, 16, false, {}, {} }, { 0x7fff }, { 0x8000 } },
	// A transparent black is paper.
	{ "grey 8, key", { PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, true, { 0 } }, { 50 }, { 0 } },
	{ "grey 1, key", { PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, true, { 1 } }, { 0 }, { 1 } },
	{ "grey-alpha 8", { PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {} }, { 0, 255 }, { 0, 0 } },
	{ "grey-alpha 16", { PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {}, {} }, { 0x1000, 0xffff }, { 0xffff, 0xffff } },
	// Colours weigh as Rec. 601 luma: dark red and pure red are ink,
	// yellow and green paper.
	{ "rgb 8", { PNG_COLOR_TYPE_RGB, 8, false, {}, {} }, { 200, 0, 0 }, { 255, 255, 0 } },
	{ "rgb 16", { PNG_COLOR_TYPE_RGB, 16, false, {}, {} }, { 0xffff, 0, 0 }, { 0, 0xffff, 0 } },
	{ "rgb 8, key", { PNG_COLOR_TYPE_RGB, 8, false, {}, {}, true, { 0, 0, 0 } }, { 0, 0, 200 }, { 0, 0, 0 } },
	{ "rgba 8", { PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {} }, { 0, 0, 0, 255 }, { 0, 0, 0, 0 } },
	{ "rgba 16", { PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {} }, { 0, 0, 0, 0xffff }, { 0xffff, 0xffff, 0xffff, 0xffff } },
	{ "palette 1", { PNG_COLOR_TYPE_PALETTE, 1, false, { { 255, 255, 255 }, { 0, 0, 0 } }, {} }, { 1 }, { 0 } },
	{ "palette 2, alpha",
	  { PNG_COLOR_TYPE_PALETTE, 2, false, { { 0, 0, 0 }, { 255, 255, 255 }, { 255, 0, 0 }, { 0, 0, 255 } }, { 0 } },
	  { 3 }, { 0 } },
	{ "palette 4", { PNG_COLOR_TYPE_PALETTE, 4, false, { { 9, 9, 9 }, { 1, 2, 3 }, { 250, 250, 250 } }, {} }, { 1 }, { 2 } },
	{ "palette 8", { PNG_COLOR_TYPE_PALETTE, 8, false, { { 255, 255, 0 }, { 0, 128, 0 } }, { 255, 255 } }, { 1 }, { 0 } },
};

std::string png_of(png_form form, const picture &p, png_samples ink, png_samples paper)
{
	return encode_png(form, p.width, p.height, [&](uint32_t x, uint32_t y) { return p.at(x, y) ? ink : paper; });
}

// Every form, plain and interlaced, and sizes that leave bytes part blank
// and interlacing passes empty, gives the output of the XBM of its pixels.
TEST(Png, GivesTheOutputOfItsXbm)
{
	const uint32_t sizes[][2] = { { 8, 16 }, { 1, 1 }, { 6, 8 }, { 3, 5 }, { 13, 17 }, { 16, 24 }, { 9, 2 }, { 8, 2048 } };
	for (const png_case &c : cases)
		for (bool interlaced : { false, true })
			for (auto &size : sizes) {
				picture p = random_picture(size[0], size[1], size[0] * 131 + size[1]);
				png_form form = c.form;
				form.interlaced = interlaced;
				std::string png = png_of(form, p, c.ink, c.paper);
				ASSERT_FALSE(png.empty()) << c.what;
				mem_result want = mem_convert(xbm_of(p), 32);
				mem_result got = mem_convert(png, 32);
				const std::string where = std::string(c.what) + (interlaced ? ", interlaced, " : ", ") +
							  std::to_string(size[0]) + "x" + std::to_string(size[1]);
				// libpng decodes these wrongly: they are refused.
				if (interlaced && form.bit_depth == 16) {
					EXPECT_EQ(got.status, 1) << where;
					EXPECT_EQ(got.out, "") << where;
					EXPECT_EQ(got.err, "font.xbm: a 16-bit interlaced PNG image is not read, as libpng "
							   "decodes it wrongly; save it with 8-bit samples or without "
							   "interlacing\n")
						<< where;
					continue;
				}
				EXPECT_EQ(got.out, want.out) << where;
				EXPECT_EQ(got.err, without_lines(want.err)) << where;
				EXPECT_EQ(got.status, want.status) << where;
				EXPECT_EQ(got.size.width, (int)size[0]) << where;
				EXPECT_EQ(got.size.height, (int)size[1]) << where;
			}
}

// The image as libpng's simplified reader decodes it, to 8-bit RGBA with
// 16-bit samples taken as sRGB, each pixel inked by the rule: the
// reference the reader's pixels are held to.
picture simplified_ink(const std::string &png)
{
	png_image im;
	memset(&im, 0, sizeof im);
	im.version = PNG_IMAGE_VERSION;
	picture p = { 0, 0, {} };
	if (!png_image_begin_read_from_memory(&im, png.data(), png.size()))
		return p;
	im.format = PNG_FORMAT_RGBA;
	im.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
	std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(im));
	if (!png_image_finish_read(&im, nullptr, rgba.data(), 0, nullptr)) {
		png_image_free(&im);
		return p;
	}
	p = { im.width, im.height, std::vector<bool>((size_t)im.width * im.height) };
	for (size_t i = 0; i < p.ink.size(); i++)
		p.ink[i] = is_ink_rgba(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
	return p;
}

// Every colour type at every bit depth, with and without a tRNS chunk
// (alpha for some palette entries, or a colour key that some pixels
// have), with no gAMA and with three, plain and interlaced, every sample
// drawn at random over its whole range: the reader's pixels are the
// simplified reader's.
TEST(Png, ReadsThePixelsOfTheSimplifiedReader)
{
	const struct { int type; std::vector<int> depths; } types[] = {
		{ PNG_COLOR_TYPE_GRAY, { 1, 2, 4, 8, 16 } },     { PNG_COLOR_TYPE_GRAY_ALPHA, { 8, 16 } },
		{ PNG_COLOR_TYPE_RGB, { 8, 16 } },               { PNG_COLOR_TYPE_RGB_ALPHA, { 8, 16 } },
		{ PNG_COLOR_TYPE_PALETTE, { 1, 2, 4, 8 } },
	};
	const int gammas[] = { 0, 45455, 100000, 80000 };
	const uint32_t width = 37, height = 23;
	unsigned seed = 0;
	size_t images = 0;
	for (auto &t : types)
		for (int depth : t.depths)
			for (bool trns : { false, true })
				for (int gamma : gammas)
					for (bool interlaced : { false, true }) {
						const bool alpha = t.type & PNG_COLOR_MASK_ALPHA;
						if ((trns && alpha) || (interlaced && depth == 16))
							continue;
						std::mt19937 rng(++seed);
						const unsigned top = (1u << depth) - 1;
						png_form form = { t.type, depth, interlaced, {}, {} };
						form.gamma = gamma;
						const int channels = t.type == PNG_COLOR_TYPE_PALETTE ? 1
								     : (t.type & PNG_COLOR_MASK_COLOR ? 3 : 1) + alpha;
						if (t.type == PNG_COLOR_TYPE_PALETTE) {
							for (unsigned i = 0; i <= top; i++)
								form.palette.push_back({ (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng() });
							if (trns)
								for (unsigned i = 0; i <= top / 2; i++)
									form.palette_alpha.push_back((uint8_t)rng());
						}
						// Samples from a few values, so that the
						// key's come up often.
						std::vector<uint16_t> values;
						for (int i = 0; i < 6; i++)
							values.push_back((uint16_t)(rng() & top));
						if (trns && t.type != PNG_COLOR_TYPE_PALETTE) {
							form.has_key = true;
							form.key = { values[0], values[1], values[2] };
							if (channels == 1)
								form.key[0] = values[0];
						}
						std::vector<png_samples> px((size_t)width * height);
						for (auto &s : px)
							for (size_t c = 0; c < (size_t)channels; c++)
								s[c] = t.type == PNG_COLOR_TYPE_PALETTE ? (uint16_t)(rng() & top)
								       : rng() % 2 ? values[rng() % values.size()]
										   : (uint16_t)(rng() & top);
						if (form.has_key)
							for (size_t i = 0; i < px.size(); i += 5)
								px[i] = { form.key[0], form.key[1], form.key[2], 0 };
						std::string png = encode_png(form, width, height,
									     [&](uint32_t x, uint32_t y) { return px[(size_t)y * width + x]; });
						const std::string where = "type " + std::to_string(t.type) + ", depth " +
									  std::to_string(depth) + (trns ? ", tRNS" : "") +
									  ", gAMA " + std::to_string(gamma) +
									  (interlaced ? ", interlaced" : "");
						ASSERT_FALSE(png.empty()) << where;
						picture want = simplified_ink(png);
						ASSERT_EQ(want.width, width) << where;
						// Quiet: the warnings of a drawing and of
						// XBM text differ in their advice.
						settings quiet;
						quiet.quiet = true;
						mem_result w = mem_convert(xbm_of(want), quiet, mem_faults{});
						mem_result got = mem_convert(png, quiet, mem_faults{});
						EXPECT_EQ(got.out, w.out) << where;
						EXPECT_EQ(got.err, "") << where;
						EXPECT_EQ(got.status, 0) << where;
						images++;
					}
	EXPECT_EQ(images, 184u);
}

// The text chunks before the image data, each kind, in file order; a
// file damaged before them has none.
TEST(Png, ReadsTheTextChunks)
{
	png_form form = { PNG_COLOR_TYPE_GRAY, 1, false, {}, {} };
	const std::string long_text(3000, 'x');
	form.texts = { { PNG_TEXT_COMPRESSION_NONE, "Title", "a font" },
		       { PNG_TEXT_COMPRESSION_zTXt, "Comment", "codes 32-127, mode 32\nand more" + long_text },
		       { PNG_ITXT_COMPRESSION_NONE, "Author", "\xc3\xa9t\xc3\xa9" },
		       { PNG_ITXT_COMPRESSION_zTXt, "Description", long_text } };
	const std::string png = encode_png(form, 8, 8, [](uint32_t x, uint32_t y) { return png_samples{ (uint16_t)((x + y) % 2) }; });
	std::vector<std::pair<std::string, std::string>> got;
	auto take = [](void *ctx, const png_text_chunk *t) {
		static_cast<decltype(got) *>(ctx)->emplace_back(t->key, std::string(t->text, t->length));
	};
	ASSERT_TRUE(png_text_chunks((const unsigned char *)png.data(), png.size(), take, &got));
	ASSERT_EQ(got.size(), form.texts.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(got[i].first, form.texts[i].key);
		EXPECT_EQ(got[i].second, form.texts[i].value);
	}
	got.clear();
	std::string bad = png;
	bad[8 + 8 + 3] ^= 1;
	EXPECT_FALSE(png_text_chunks((const unsigned char *)bad.data(), bad.size(), take, &got));
	EXPECT_FALSE(png_text_chunks((const unsigned char *)png.data(), 20, take, &got));
	EXPECT_TRUE(got.empty());
	// No text: none given.
	const std::string plain = png_of(cases[0].form, random_picture(8, 8, 1), cases[0].ink, cases[0].paper);
	EXPECT_TRUE(png_text_chunks((const unsigned char *)plain.data(), plain.size(), take, &got));
	EXPECT_TRUE(got.empty());
}

// A sheet's note, in any kind of text chunk, its own or the Comment, makes
// the PNG that sheet: read without --grid as the plain image is read with
// --grid, --first and --codes for the codes it names. The own chunk comes
// first; a text of another form is no note; an older Comment leaves a
// plain image; the other mode is refused.
TEST(Png, ReadsASheetByItsNote)
{
	typedef png_form::text text;
	const int none = PNG_TEXT_COMPRESSION_NONE, ztxt = PNG_TEXT_COMPRESSION_zTXt,
		  itxt = PNG_ITXT_COMPRESSION_NONE, itxt_z = PNG_ITXT_COMPRESSION_zTXt;
	const struct {
		const char *what;
		std::vector<text> texts;
		int mode;
		int first, from, to;  // the plain image read with --grid from first, codes from-to; -1: no sheet
		const char *err;
	} notes[] = {
		{ "own chunk", { { none, "fontdefb sheet", "codes 65 to 67, mode 32" } }, 32, 65, 65, 67, "" },
		{ "own zTXt", { { ztxt, "fontdefb sheet", "codes 300 to 301, mode 32" } }, 32, 300, 300, 301, "" },
		{ "Comment iTXt", { { itxt, "Comment", "fontdefb sheet: codes 12354 to 12354, mode 32" } }, 32, 12354,
		  12354, 12354, "" },
		{ "Comment compressed iTXt", { { itxt_z, "Comment", "fontdefb sheet: codes 32 to 39, mode 64" } }, 64,
		  32, 32, 39, "" },
		{ "own first", { { none, "Comment", "fontdefb sheet: codes 0 to 1, mode 32" },
				 { none, "fontdefb sheet", "codes 10 to 11, mode 32" } }, 32, 10, 10, 11, "" },
		{ "bad own, good Comment", { { none, "fontdefb sheet", "codes 10 to 11 mode 32" },
					    { none, "Comment", "fontdefb sheet: codes 20 to 23, mode 32" } }, 32, 20, 20, 23, "" },
		{ "older Comment", { { none, "Comment", "fontdefb: codes 65 to 67, mode 32" } }, 32, -1, 0, 0, "" },
		{ "Comment as own key", { { none, "fontdefb sheet", "fontdefb sheet: codes 65 to 67, mode 32" } }, 32, -1,
		  0, 0, "" },
		{ "other mode", { { none, "fontdefb sheet", "codes 32 to 63, mode 64" } }, 32, -2, 0, 0,
		  "font.xbm: this sheet is drawn in mode 64, as its text says: convert it in mode 64\n" },
		{ "other mode 32", { { ztxt, "Comment", "fontdefb sheet: codes 32 to 63, mode 32" } }, 64, -2, 0, 0,
		  "font.xbm: this sheet is drawn in mode 32, as its text says: convert it in mode 32\n" },
		{ "a later mode", { { none, "fontdefb sheet", "codes 32 to 63, mode 128" } }, 64, -2, 0, 0,
		  "font.xbm: this sheet is drawn in mode 128, as its text says: convert it in mode 128\n" },
		// An FZX sheet's codes start at the space: metrics under a note
		// from any other code are no sheet's.
		{ "fzx note past the space",
		  { { none, "fontdefb sheet", "codes 33 to 33, mode fzx" },
		    { none, "fontdefb fzx", "height 8, tracking 1, cells 8x8, width shift kern: 1 0 0; 1 0 0" } },
		  mode_fzx, -2, 0, 0,
		  "font.xbm: this sheet is drawn in mode fzx, but its text lacks the characters' metrics, its chunk "
		  "'fontdefb fzx', or holds them damaged\n" },
	};
	// Two rows of four cells, ink a pattern of their place.
	const auto pixel = [](uint32_t x, uint32_t y) { return png_samples{ (uint16_t)((x * 7 + y * 3) % 5 != 0) }; };
	for (auto &c : notes) {
		SCOPED_TRACE(c.what);
		png_form form = { PNG_COLOR_TYPE_GRAY, 1, false, {}, {} };
		const uint32_t height = c.mode == 64 ? 12 : 16;
		const std::string plain = encode_png(form, 32, height, pixel);
		form.texts = c.texts;
		const std::string png = encode_png(form, 32, height, pixel);
		for (bool grid : { false, true }) {
			settings st;
			st.mode = c.mode;
			st.grid = grid;
			st.quiet = true;
			mem_result got = mem_convert(png, st, mem_faults{});
			EXPECT_EQ(got.err, c.err);
			if (c.first == -2) {
				EXPECT_EQ(got.status, 1);
				EXPECT_EQ(got.out, "");
				continue;
			}
			if (c.first >= 0) {
				st.grid = true;
				st.first = c.first;
				st.codes_from = c.from;
				st.codes_to = c.to;
			}
			mem_result want = mem_convert(plain, st, mem_faults{});
			EXPECT_EQ(got.status, 0);
			EXPECT_EQ(got.out, want.out) << grid;
			EXPECT_NE(got.out, "");
		}
	}
}

// The ink of each pixel of an RGBA image, one a row, each in the leftmost
// pixel of an 8-pixel row.
std::vector<bool> ink_of(const std::vector<png_samples> &pixels)
{
	png_form rgba = { PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {} };
	std::string png = encode_png(rgba, 8, (uint32_t)pixels.size(), [&](uint32_t x, uint32_t y) {
		return x == 0 ? pixels[y] : png_samples{ 255, 255, 255, 255 };
	});
	settings s;
	s.quiet = true;
	mem_result r = mem_convert(png, s, mem_faults{});
	// Each literal, 0NNh, follows a tab or a blank.
	std::vector<bool> ink;
	for (size_t at = r.out.find("\tDEFB\t"); at != std::string::npos && at + 4 <= r.out.size(); at++)
		if ((r.out[at - 1] == '\t' || r.out[at - 1] == ' ') && r.out[at] == '0' && r.out[at + 3] == 'h')
			ink.push_back(std::stoi(r.out.substr(at + 1, 2), nullptr, 16) == 0x80);
	return ink;
}

// One rule for every pixel: alpha below 128 is paper, whatever the colour;
// otherwise ink where the grey, (299 R + 587 G + 114 B) / 1000 rounded, is
// below 128. The colour is not laid on white first.
TEST(Png, InkIsAnOpaquePixelDarkerThanMiddleGrey)
{
	const struct { png_samples rgba; bool ink; } pixels[] = {
		{ { 0, 0, 0, 255 }, true },
		{ { 255, 255, 255, 255 }, false },
		{ { 127, 127, 127, 255 }, true },
		{ { 128, 128, 128, 255 }, false },
		// Alpha at half is opaque enough, whatever it would be on white;
		// below half is paper, whatever the colour.
		{ { 0, 0, 0, 128 }, true },
		{ { 100, 100, 100, 128 }, true },
		{ { 127, 127, 127, 128 }, true },
		{ { 0, 0, 0, 127 }, false },
		{ { 0, 0, 0, 0 }, false },
		{ { 255, 255, 255, 0 }, false },
		// The weights: red 299, green 587, blue 114 of 1000.
		{ { 255, 0, 0, 255 }, true },
		{ { 0, 255, 0, 255 }, false },
		{ { 0, 0, 255, 255 }, true },
		{ { 255, 0, 255, 255 }, true },
		{ { 0, 255, 255, 255 }, false },
		{ { 255, 255, 0, 255 }, false },
		{ { 200, 90, 200, 255 }, false },
		{ { 40, 150, 40, 255 }, true },
		// Grey 127.913 rounds to 128, 127.413 to 127.
		{ { 128, 128, 127, 255 }, false },
		{ { 128, 127, 128, 255 }, true },
		// 587 * 204 + 114 * 68 = 127500: 127.5 rounds up, to paper; one
		// less blue is ink.
		{ { 0, 204, 68, 255 }, false },
		{ { 0, 204, 67, 255 }, true },
	};
	std::vector<png_samples> in;
	std::vector<bool> want;
	for (auto &p : pixels) {
		in.push_back(p.rgba);
		want.push_back(p.ink);
	}
	std::vector<bool> got = ink_of(in);
	ASSERT_EQ(got.size(), want.size());
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_EQ(got[i], want[i]) << "pixel " << i;
}

TEST(Png, NamesTheImageAsItsXbmExportWould)
{
	const struct { const char *path, *name; } names[] = {
		{ "font.png", "font" },
		{ "fonts/my-font.v2.png", "my_font_v2" },
		{ "/a.b/c", "c" },
		{ "2x.png", "_x" },
		{ "12ab.png", "_2ab" },
		{ "A_9.PNG", "A_9" },
		{ "\xc3\xbc.png", "__" },
		{ ".png", "_png" },
		{ "standard input", "standard_input" },
		{ "/usr/share/consolefonts/Lat15-VGA8.psf.gz", "Lat15_VGA8" },
		{ "a.gz", "a" },
		{ ".gz", "_gz" },
	};
	char name[256];
	for (auto &n : names) {
		name_image(n.path, name, sizeof name);
		EXPECT_STREQ(name, n.name) << n.path;
	}
	name_image("abcdefgh.png", name, 5);
	EXPECT_STREQ(name, "abcd");

	picture p = random_picture(8, 16, 1);
	mem_result r = mem_convert(png_of(cases[0].form, p, cases[0].ink, cases[0].paper), 32);
	EXPECT_EQ(r.out.substr(0, r.out.find("\tDEFB")),
		  ";#define font_width 8\n;#define font_height 16\n;static char font_bits[] = {\n");
}

// However the reads and the writes are cut, and in blocks of rows that
// end anywhere, the output is the same: for 1-bit grey, taken as it is,
// and for 8-bit grey, taken as RGBA.
TEST(Png, GivesTheSameOutputHoweverItIsRead)
{
	for (const png_case *c : { &cases[0], &cases[3] })
		for (uint32_t height : { 8191u, 8192u, 8193u, 20000u })
			for (bool interlaced : { false, true }) {
				picture p = random_picture(8, height, height);
				png_form form = c->form;
				form.interlaced = interlaced;
				std::string png = png_of(form, p, c->ink, c->paper);
				mem_result want = mem_convert(xbm_of(p), 32);
				for (std::vector<size_t> reads : { std::vector<size_t>{}, { 1 }, { 7, 3, 4096 } }) {
					mem_faults f;
					f.reads = reads;
					f.writes = { 5, 4093 };
					mem_result got = mem_convert(png, 32, f);
					EXPECT_EQ(got.out, want.out) << c->what << ", " << height << " rows, reads " << reads.size();
					EXPECT_EQ(got.status, 0);
				}
			}
	// Rows wider than a block.
	picture wide = random_picture(70001, 3, 7);
	mem_result got = mem_convert(png_of(cases[3].form, wide, cases[3].ink, cases[3].paper), 32);
	EXPECT_EQ(got.out, mem_convert(xbm_of(wide), 32).out);
}

// The bytes of a chunk: length, type, data and CRC.
std::string chunk(const std::string &type, const std::string &data)
{
	auto be32 = [](uint32_t v) {
		return std::string{ (char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v };
	};
	return be32((uint32_t)data.size()) + type + data + be32(png_chunk_crc(type + data));
}

std::string ihdr(uint32_t width, uint32_t height, int depth, int color_type, int interlace)
{
	std::string d;
	for (uint32_t v : { width, height })
		for (int s = 24; s >= 0; s -= 8)
			d += (char)(v >> s);
	d += { (char)depth, (char)color_type, 0, 0, (char)interlace };
	return chunk("IHDR", d);
}

const std::string signature = "\x89PNG\r\n\x1a\n";

// A file that is cut short or damaged fails with libpng's reason; the
// rows before the damage may stand, as the start of the whole file's
// output, and a file damaged before its first row writes nothing. A file
// whose image data is whole converts without its end chunk. An image too
// large to hold is told from its header, with its size.
TEST(Png, FailsOnADamagedFileWithAReason)
{
	picture p = random_picture(8, 64, 3);
	const std::string png = png_of(cases[3].form, p, cases[3].ink, cases[3].paper);
	const mem_result whole = mem_convert(png, 32);
	ASSERT_EQ(whole.status, 0);
	const size_t idat = png.find("IDAT"), iend = png.find("IEND") - 4;
	const size_t idat_end = idat + 4 + ((size_t)(unsigned char)png[idat - 2] << 8 | (unsigned char)png[idat - 1]);
	for (size_t n = signature.size(); n < png.size(); n++) {
		mem_result r = mem_convert(png.substr(0, n), 32);
		if (n < idat_end) {
			EXPECT_EQ(r.status, 1) << n;
			EXPECT_EQ(r.err.rfind("font.xbm: not a valid PNG image: ", 0), 0u) << n << ": " << r.err;
			EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0) << n;
			EXPECT_LT(r.out.size(), whole.out.size()) << n;
		} else if (n >= iend) {
			EXPECT_EQ(r.status, 0) << n;
			EXPECT_EQ(r.out, whole.out) << n;
		}
	}

	// A byte changed in the header, in the image data's CRC and in its
	// compressed stream.
	std::string bad_header = png, bad_crc = png;
	bad_header[signature.size() + 8 + 3] ^= 1;
	bad_crc[iend - 1] ^= 1;
	const std::string rest = chunk("IDAT", "not zlib data") + chunk("IEND", "");
	// A grey image's header, then data that is not zlib's.
	auto header = [&](uint32_t w, uint32_t h, int depth) {
		return signature + ihdr(w, h, depth, PNG_COLOR_TYPE_GRAY, 0) + rest;
	};
	const std::string invalid = "font.xbm: not a valid PNG image: ";
	const std::string too_large = "font.xbm: the image is ";
	// out_of: the output the one written begins; nothing where "".
	const struct { std::string in, err, out_of = ""; } damaged[] = {
		{ bad_header, invalid + "IHDR: CRC error\n" },
		// Told once the image data's chunk has been read, its rows
		// decoded.
		{ bad_crc, invalid + "IDAT: CRC error\n", whole.out },
		{ header(8, 8, 8), invalid + "IDAT: incorrect header check\n" },
		{ header(0, 8, 8), invalid + "Invalid IHDR data\n" },
		{ header(8, 0, 8), invalid + "Invalid IHDR data\n" },
		{ header(8, 8, 3), invalid + "Invalid IHDR data\n" },
		{ signature + chunk("IDAT", "") + rest, invalid + "IDAT: Missing IHDR before IDAT\n" },
		{ header(1000001, 1, 8), too_large + "1000001 x 1 pixels; fontdefb reads at most 1000000 pixels a side\n" },
		{ header(8, 70000000, 1), too_large + "8 x 70000000 pixels; fontdefb reads at most 1000000 pixels a side\n" },
		{ header(5000, 5000, 1), too_large + "5000 x 5000 pixels; fontdefb reads at most 16 M pixels\n" },
		{ header(4097, 4096, 1), too_large + "4097 x 4096 pixels; fontdefb reads at most 16 M pixels\n" },
		// 16 M pixels are read: this one fails only on its data.
		{ header(4096, 4096, 1), invalid + "IDAT: incorrect header check\n" },
	};
	for (auto &d : damaged) {
		mem_result r = mem_convert(d.in, 32);
		EXPECT_EQ(r.status, 1) << d.err;
		EXPECT_EQ(r.err, d.err);
		EXPECT_EQ(d.out_of.compare(0, r.out.size(), r.out), 0) << d.err;
		EXPECT_TRUE(r.out.size() < d.out_of.size() || r.out.empty()) << d.err;
	}

	// Cut in the image data of a tall image: the rows before the cut
	// stand, whole characters of the output's start.
	picture tall = random_picture(8, 20000, 4);
	const std::string long_png = png_of(cases[3].form, tall, cases[3].ink, cases[3].paper);
	const std::string long_out = mem_convert(long_png, 32).out;
	mem_result cut = mem_convert(long_png.substr(0, long_png.size() / 2), 32);
	EXPECT_EQ(cut.status, 1);
	EXPECT_EQ(cut.err, invalid + "Read Error\n");
	EXPECT_GT(cut.out.size(), long_out.size() / 4);
	EXPECT_EQ(long_out.compare(0, cut.out.size(), cut.out), 0);
}

// A chunk may claim more than libpng is let allocate, in its length or
// in its text once inflated, and a file may hold more text chunks than
// it keeps: each fails the run from its header, whatever it claims, where
// libpng would only have warned. Within the limits the image converts.
TEST(Png, RefusesChunksPastItsLimits)
{
	const std::string png = png_of(cases[3].form, random_picture(8, 16, 5), cases[3].ink, cases[3].paper);
	const mem_result whole = mem_convert(png, 32);
	ASSERT_EQ(whole.status, 0);
	const size_t after_ihdr = signature.size() + 25;
	auto with = [&](const std::string &chunks) { return png.substr(0, after_ihdr) + chunks + png.substr(after_ihdr); };
	// A text chunk whose length claims 2 GiB - 1: its few bytes follow.
	std::string huge = chunk("tEXt", "Comment");
	huge.replace(0, 4, "\x7f\xff\xff\xff");
	// Text that inflates to 4 MiB + 1 (the limit) and to 4 MiB - 64.
	auto ztxt = [](size_t n) {
		std::string text(n, 'x'), packed(compressBound((uLong)n), '\0');
		uLongf k = (uLongf)packed.size();
		EXPECT_EQ(compress2((Bytef *)&packed[0], &k, (const Bytef *)text.data(), (uLong)n, 9), Z_OK);
		return chunk("zTXt", std::string("Comment\0\0", 9) + packed.substr(0, k));
	};
	auto texts = [](int n) {
		std::string all;
		for (int i = 0; i < n; i++)
			all += chunk("tEXt", "Comment\0" + std::to_string(i));
		return all;
	};
	const std::string invalid = "font.xbm: not a valid PNG image: ";
	const struct { std::string in, err; } refused[] = {
		{ with(huge), invalid + "tEXt: chunk data is too large\n" },
		{ with(ztxt((4u << 20) + 1)), invalid + "zTXt: truncated\n" },
		{ with(texts(33)), invalid + "tEXt: no space in chunk cache\n" },
	};
	for (auto &c : refused) {
		mem_result r = mem_convert(c.in, 32);
		EXPECT_EQ(r.status, 1) << c.err;
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.out, "") << c.err;
	}
	for (const std::string &in : { with(ztxt((4u << 20) - 64)), with(texts(32)) }) {
		mem_result r = mem_convert(in, 32);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.out, whole.out);
	}
}

// A failed read is told with the system's reason, wherever it comes; a
// failed write stops the reading.
TEST(Png, ReportsReadAndWriteFailures)
{
	picture p = random_picture(8, 20000, 5);
	const std::string png = png_of(cases[0].form, p, cases[0].ink, cases[0].paper);
	const mem_result whole = mem_convert(png, 32);
	for (size_t call : { 1u, 2u, 5u }) {
		mem_faults f;
		f.reads = { 100 };
		f.read_fails = call, f.read_errno = EIO;
		mem_result r = mem_convert(png, 32, f);
		EXPECT_EQ(r.status, 1) << call;
		EXPECT_EQ(r.err, "font.xbm: Input/output error\n") << call;
		EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0) << call;
	}
	mem_faults f;
	f.write_fails = 1, f.write_errno = ENOSPC;
	mem_result r = mem_convert(png, 32, f);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "standard output: No space left on device\n");
	EXPECT_EQ(r.writes, 1u);
}

// The image's checks are those of any image: a mostly-ink drawing is told
// to use --invert, and --invert makes white on black what black on white
// is; an image too wide is told without a line.
TEST(Png, WarnsAsOfAnyImage)
{
	picture p = random_picture(8, 16, 9);
	picture negative = p;
	negative.ink.flip();
	const png_case &grey = cases[3];
	std::string png = png_of(grey.form, p, grey.ink, grey.paper);
	std::string neg = png_of(grey.form, negative, grey.ink, grey.paper);
	mem_result r = mem_convert(neg, 32);
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.err.find("% of the pixels are ink: the font is likely drawn white on black, so convert it with "
			     "--invert\n"),
		  std::string::npos)
		<< r.err;
	settings s;
	s.invert = true;
	mem_result inverted = mem_convert(neg, s, mem_faults{});
	EXPECT_EQ(inverted.out, mem_convert(png, 32).out);
	EXPECT_EQ(inverted.err, "");

	picture wide = random_picture(16, 8, 2);
	r = mem_convert(png_of(grey.form, wide, grey.ink, grey.paper), 32);
	EXPECT_EQ(r.err.rfind("font.xbm: warning: the image is 16 pixels wide, but a font is drawn 8 pixels wide", 0), 0u)
		<< r.err;
}

} // namespace
