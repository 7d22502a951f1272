// libFuzzer target: the PNG reader, in memory, in both modes.
//
// The first input byte picks the mode, whether writes are cut short,
// --invert, and which of two kinds of run this is; the next up to eight
// give the sizes of the reads (1 to 64 bytes, in turn). Then:
//
// - a file: the rest, after the PNG signature where it lacks one, is read
//   as a PNG; with bit 4 set each whole chunk gets its right CRC first, so
//   that the fuzzer's changes reach the chunks' contents. Cutting the
//   reads and writes anywhere gives the output and messages of one read;
//   a run that succeeds writes the header of its size and as many
//   literals as the image has bytes; one that fails says why in one of
//   the reader's messages and writes at most the header and fewer
//   literals. The pixel limit is lowered,
//   so that runs stay fast.
// - a picture: the rest gives a size up to 40 x 40, a kind of PNG, Adam7
//   or not, and each pixel's samples (grey, colour, palette index,
//   alpha, 1 to 16 bits); libpng encodes it, and it must convert as the
//   XBM of the ink that the rule gives for those samples, worked out here
//   from the 8-bit RGBA that libpng gives for them: alpha below 128 is
//   paper, else ink where (299 R + 587 G + 114 B) / 1000 rounded is below
//   128.
// The sanitizers catch the rest.

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "mem_convert.h"
#include "png_image.h"
#include "png_reader.h"
#include "png_sheet.h"

namespace {

const std::string signature = "\x89PNG\r\n\x1a\n";

uint32_t be32(const std::string &s, size_t at)
{
	return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
	       (uint32_t)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

// Each whole chunk after the signature with the CRC of its type and data.
void mend_crcs(std::string &png)
{
	for (size_t at = signature.size(); at + 12 <= png.size();) {
		uint32_t len = be32(png, at);
		if (len > png.size() - at - 12)
			break;
		uint32_t crc = png_chunk_crc(png.substr(at + 4, 4 + len));
		for (size_t i = 0; i < 4; i++)
			png[at + 8 + len + i] = (char)(crc >> (24 - 8 * i));
		at += 12 + len;
	}
}

bool starts_with(const std::string &s, const std::string &p)
{
	return s.compare(0, p.size(), p) == 0;
}

// The number of 0NNh literals in the output.
size_t literals(const std::string &out)
{
	size_t n = 0;
	for (size_t at = out.find("\tDEFB\t"); at != std::string::npos && at + 4 <= out.size(); at++)
		if (out[at] == '0' && out[at + 3] == 'h' && (out[at - 1] == '\t' || out[at - 1] == ' '))
			n++;
	return n;
}

// Whether the file's text names it a sheet --png wrote, by the tool's own
// reading of its chunks: read as that sheet, its named codes alone, whole
// cells (paper rows past the image's height), or refused in another mode.
bool has_sheet_note(const std::string &in)
{
	bool found = false;
	auto take = [](void *ctx, const png_text_chunk *t) {
		const bool comment = strcmp(t->key, "Comment") == 0;
		sheet_note note;
		if ((comment || strcmp(t->key, sheet_key) == 0) && read_sheet_note(t->text, t->length, comment, &note))
			*static_cast<bool *>(ctx) = true;
	};
	png_text_chunks((const unsigned char *)in.data(), in.size(), take, &found);
	return found;
}

void check_file(const std::string &in, const settings &s, const mem_faults &cuts)
{
	mem_result whole = mem_convert(in, s, mem_faults{});
	mem_result cut = mem_convert(in, s, cuts);
	check(cut.out == whole.out);
	check(cut.err == whole.err);
	check(cut.status == whole.status);
	char head[200];
	snprintf(head, sizeof head, ";#define font_width %d\n;#define font_height %d\n;static char font_bits[] = {\n",
		 whole.size.width, whole.size.height);
	const uint64_t bytes = ((uint64_t)whole.size.width + 7) / 8 * (uint64_t)whole.size.height;
	const bool sheet = has_sheet_note(in);
	// Warnings about the image, then for a failure one message of those
	// the reader gives.
	std::vector<std::string> lines;
	for (size_t at = 0; at < whole.err.size();) {
		size_t nl = whole.err.find('\n', at);
		check(nl != std::string::npos);
		lines.push_back(whole.err.substr(at, nl + 1 - at));
		at = nl + 1;
	}
	if (whole.status == 1) {
		check(!lines.empty());
		lines.pop_back();
	}
	// A sheet refused in another mode is read on to its end, and its
	// damage told after the refusal.
	const char refused[] = "font.xbm: this sheet is drawn in mode ";
	for (size_t i = 0; i < lines.size(); i++)
		check(starts_with(lines[i], "font.xbm: warning: ") ||
		      (sheet && i + 1 == lines.size() && starts_with(lines[i], refused)));
	if (whole.status == 0) {
		check(starts_with(whole.out, head));
		check(whole.out.size() >= 3 && whole.out.compare(whole.out.size() - 3, 3, "\n;\n") == 0);
		if (!sheet) {
			check(literals(whole.out) == bytes);
		} else {
			const uint64_t step = s.mode == 64 ? 6 : 8;
			check(literals(whole.out) <= ((uint64_t)whole.size.width + 7) / 8 *
							     (((uint64_t)whole.size.height + step - 1) / step * step));
		}
		return;
	}
	// A failure writes at most the rows before the damage: the start of
	// what the image would give.
	const std::string e = whole.err.substr(whole.err.rfind('\n', whole.err.size() - 2) + 1);
	check(starts_with(e, "font.xbm: not a valid PNG image: ") ||
	      (starts_with(e, "font.xbm: the image is ") &&
	       (e.find(" pixels; fontdefb reads at most ") != std::string::npos)) ||
	      starts_with(e, "font.xbm: a 16-bit interlaced PNG image is not read, ") ||
	      (sheet && starts_with(e, refused)) ||
	      e == "font.xbm: Cannot allocate memory\n");
	check(whole.out.empty() || (starts_with(whole.out, head) && literals(whole.out) < bytes));
}

// The kinds of PNG a picture is drawn in.
const std::vector<png_form> &forms()
{
	static const std::vector<png_form> f = {
		{ PNG_COLOR_TYPE_GRAY, 1, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY, 2, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY, 4, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY, 8, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY, 16, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, true, { 5 } },
		{ PNG_COLOR_TYPE_GRAY, 2, false, {}, {}, true, { 1 } },
		{ PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {} },
		{ PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {}, {} },
		{ PNG_COLOR_TYPE_RGB, 8, false, {}, {} },
		{ PNG_COLOR_TYPE_RGB, 16, false, {}, {} },
		{ PNG_COLOR_TYPE_RGB, 8, false, {}, {}, true, { 0, 0, 0 } },
		{ PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {} },
		{ PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {} },
		{ PNG_COLOR_TYPE_PALETTE, 1, false, { { 255, 255, 255 }, { 0, 0, 0 } }, {} },
		{ PNG_COLOR_TYPE_PALETTE, 2, false, { { 0, 0, 0 }, { 255, 255, 255 }, { 200, 90, 200 }, { 40, 150, 40 } }, { 0, 127, 128 } },
		{ PNG_COLOR_TYPE_PALETTE, 4, false, { { 9, 9, 9 }, { 250, 250, 250 }, { 0, 128, 0 }, { 128, 128, 127 }, { 128, 127, 128 } }, {} },
		{ PNG_COLOR_TYPE_PALETTE, 8, false, { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 204, 68 } }, { 255, 0 } },
	};
	return f;
}

// Bits from the fuzzer's bytes, in turn; 0 once they run out.
struct bit_source {
	const uint8_t *p;
	size_t n, at;
	unsigned take(int bits)
	{
		unsigned v = 0;
		for (int i = 0; i < bits; i++, at++)
			v = v << 1 | (at / 8 < n ? p[at / 8] >> (at % 8) & 1 : 0);
		return v;
	}
};

// The 8-bit value libpng gives for a sample of `depth` bits.
unsigned to8(unsigned v, int depth)
{
	return depth == 16 ? v / 257 : depth == 8 ? v : v * 255 / ((1u << depth) - 1);
}

// A sample of `depth` bits from the bits, and its 8-bit value; a 16-bit
// one is a multiple of 257, which 8 bits hold exactly.
unsigned take_sample(bit_source &bits, int depth, unsigned *v8)
{
	unsigned v = bits.take(depth == 16 ? 8 : depth);
	*v8 = to8(v, depth == 16 ? 8 : depth);
	return depth == 16 ? v * 257 : v;
}

void check_picture(const uint8_t *p, size_t n, settings s, const mem_faults &cuts)
{
	bit_source bits = { p, n, 0 };
	const uint32_t width = 1 + bits.take(8) % 40, height = 1 + bits.take(8) % 40;
	png_form form = forms()[bits.take(8) % forms().size()];
	form.interlaced = bits.take(1);
	const int d = form.bit_depth;
	std::vector<bool> ink((size_t)width * height);
	std::vector<png_samples> samples(ink.size());
	for (size_t i = 0; i < ink.size(); i++) {
		png_samples &sm = samples[i];
		unsigned r, g, b, a = 255;
		switch (form.color_type) {
		case PNG_COLOR_TYPE_PALETTE: {
			unsigned k = bits.take(8) % form.palette.size();
			sm = { (uint16_t)k };
			r = form.palette[k][0], g = form.palette[k][1], b = form.palette[k][2];
			a = k < form.palette_alpha.size() ? form.palette_alpha[k] : 255;
			break;
		}
		case PNG_COLOR_TYPE_GRAY:
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			sm[0] = (uint16_t)take_sample(bits, d, &g);
			r = b = g;
			if (form.color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
				sm[1] = (uint16_t)take_sample(bits, d, &a);
			else if (form.has_key && sm[0] == form.key[0])
				a = 0;
			break;
		default:
			sm[0] = (uint16_t)take_sample(bits, d, &r);
			sm[1] = (uint16_t)take_sample(bits, d, &g);
			sm[2] = (uint16_t)take_sample(bits, d, &b);
			if (form.color_type == PNG_COLOR_TYPE_RGB_ALPHA)
				sm[3] = (uint16_t)take_sample(bits, d, &a);
			else if (form.has_key && sm[0] == form.key[0] && sm[1] == form.key[1] && sm[2] == form.key[2])
				a = 0;
			break;
		}
		ink[i] = a >= 128 && (299 * r + 587 * g + 114 * b + 500) / 1000 < 128;
	}
	std::string png = encode_png(form, width, height, [&](uint32_t x, uint32_t y) { return samples[(size_t)y * width + x]; });
	check(!png.empty());
	s.quiet = true;
	mem_result got = mem_convert(png, s, cuts);
	if (form.interlaced && d == 16) {
		check(got.status == 1 && got.out.empty());
		return;
	}
	std::string xbm = "#define font_width " + std::to_string(width) + "\n#define font_height " +
			  std::to_string(height) + "\nstatic char font_bits[] = {\n";
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x0 = 0; x0 < width; x0 += 8) {
			int v = 0;
			for (uint32_t x = x0; x < width && x < x0 + 8; x++)
				v |= ink[(size_t)y * width + x] << (x - x0);
			char lit[8];
			snprintf(lit, sizeof lit, "0x%02x,\n", v);
			xbm += lit;
		}
	mem_result want = mem_convert(xbm, s, mem_faults{});
	check(got.out == want.out);
	check(got.err.empty());
	check(got.status == 0 && want.status == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	settings s;
	s.png_pixels = 1 << 16;
	mem_faults cuts;
	const size_t head = take_fuzz_head(data, size, 64, &s, &cuts);
	const uint8_t *rest = data + head;
	const size_t left = size - head;
	if (data[0] & 8) {
		check_picture(rest, left, s, cuts);
		return 0;
	}
	std::string in(reinterpret_cast<const char *>(rest), left);
	if (!starts_with(in, signature))
		in = signature + in;
	if (data[0] & 16)
		mend_crcs(in);
	check_file(in, s, cuts);
	return 0;
}
