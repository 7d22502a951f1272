// libFuzzer target: the font-file readers (PSF, and FreeType's for a
// font file that starts as one does) and the gzip layer, in memory; and
// the whole conversion of the input as it is, which goes through the
// dispatch, the gzip layer below it and the font-file source.
//
// The first input byte picks the mode (bit 0), --charset spectrum
// (bit 1) and the kind of run (bits 2 and 3); the next three give the
// codes: FROM from 0 to 511, TO up to 255 past it; where the third's top
// bit is set, the mode is fzx, FROM from 32 to 255 and TO at most 255,
// and -i is bit 1 of the first byte too. Then the rest is
//
// - 0: a font file as it is;
// - 1: PSF 1 glyphs and table, after a header whose mode byte and glyph
//   size are the rest's first two bytes;
// - 2: PSF 2 glyphs and table, after a header whose flags, glyph count
//   (up to 255), height and width (1 to 16 each) are the rest's first
//   four bytes and whose glyph size fits them, so that the fuzzer's
//   changes reach the glyphs and the table;
// - 3: a gzip stream: inflated in reads of 1 to 16 bytes (the rest's
//   first byte picks) and again in reads of 64 KiB, which must give the
//   same bytes and the same end; where it inflates whole, the bytes are
//   drawn as a font file.
//
// What a draw gives is checked: a column of the size the codes make,
// starting at the first code (in mode 64 the even code at or below it),
// with warnings only where it succeeds; or an error and no column. In
// mode fzx, an FZX font of the codes, each character within the format's
// limits, whose file, where it fits, reads back as the same font. The
// sanitizers catch the rest.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font_file.h"
#include "fzx_font.h"
#include "gzip_input.h"
#include "mem_convert.h"

namespace {

// The whole conversion of in: it ends, refused or not, and what it
// writes as a success ends with the closing line.
void convert_checked(const std::string &in, const font_request *req)
{
	settings s;
	s.mode = req->mode;
	s.spectrum = req->spectrum;
	s.charset = req->spectrum;
	s.codes_from = req->codes_from;
	s.codes_to = req->codes_to;
	s.size = req->size;
	s.ascent = req->ascent;
	s.invert = req->invert;
	s.quiet = true;
	mem_result r = mem_convert(in, s, mem_faults{});
	check(r.status == 0 || r.status == 1);
	if (r.status == 0 && req->mode != mode_fzx)
		check(r.out.size() >= 3 && r.out.compare(r.out.size() - 3, 3, "\n;\n") == 0);
}

// An FZX font drawn from a font file: its characters within the format's
// limits, the codes 32 to TO, and its file read back the same.
void check_fzx(const fzx_font *f, const font_request *req)
{
	check(f->height >= 0 && f->height <= fzx_height_most);
	check(f->tracking >= 0 && f->tracking <= 255);
	check(f->last == req->codes_to);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &ch = fzx_of(f, c);
		check(ch.width >= 1 && ch.width <= fzx_width_most);
		check(ch.shift >= 0 && ch.shift <= fzx_shift_most);
		check(ch.kern >= 0 && ch.kern <= fzx_kern_most);
		check(ch.rows >= 0 && ch.at + (uint32_t)ch.rows <= f->used);
		// Trimmed: no blank last row, no pixel past the width.
		if (ch.rows > 0)
			check(f->pool[ch.at + (uint32_t)ch.rows - 1] != 0);
		for (int y = 0; y < ch.rows; y++)
			check((f->pool[ch.at + (uint32_t)y] & (0xffffu >> ch.width)) == 0);
	}
	size_t n;
	int far;
	if (!fzx_size(f, &n, &far)) {
		check(far >= fzx_first && far <= f->last);
		return;
	}
	unsigned char *b = (unsigned char *)malloc(n);
	fzx_encode(f, b);
	fzx_font *back = (fzx_font *)calloc(1, sizeof *back);
	char why[256];
	check(looks_fzx(b, n) && fzx_decode(b, n, back, why, sizeof why));
	check(back->height == f->height && back->tracking == f->tracking && back->last == f->last);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &x = fzx_of(f, c), &y = fzx_of(back, c);
		check(x.width == y.width && x.shift == y.shift && x.kern == y.kern && x.rows == y.rows);
		for (int r = 0; r < x.rows; r++)
			check(f->pool[x.at + (uint32_t)r] == back->pool[y.at + (uint32_t)r]);
	}
	free(back);
	free(b);
}

void draw_checked(const std::string &font, const font_request *req)
{
	// A copy of its own size, so that a read past it is caught.
	unsigned char *p = (unsigned char *)malloc(font.size() + 1);
	memcpy(p, font.data(), font.size());
	font_column col;
	const font_kind kind = sniff_font(p, font.size());
	bool ok = kind == font_kind::freetype ? draw_font(kind, p, font.size(), req, &col)
					      : draw_psf(p, font.size(), req, &col);
	free(p);
	if (!ok) {
		check(col.error[0] != '\0');
		check(col.rows == nullptr && col.fzx == nullptr);
		for (const char *w : col.warnings)
			check(w[0] == '\0');
		return;
	}
	check(col.error[0] == '\0');
	if (col.none_held) {
		// None of the codes in the font: no rows, no warnings, and
		// the codes it holds named.
		check(col.rows == nullptr && col.held[0] != '\0');
		for (const char *w : col.warnings)
			check(w[0] == '\0');
		return;
	}
	if (req->mode == mode_fzx) {
		check(col.rows == nullptr && col.fzx != nullptr);
		check_fzx(col.fzx, req);
		free(col.fzx);
		return;
	}
	check(col.rows != nullptr);
	int first = req->mode == 64 ? req->codes_from & ~1 : req->codes_from;
	size_t groups = req->mode == 64 ? (size_t)(req->codes_to - first) / 2 + 1 : (size_t)(req->codes_to - first) + 1;
	check(col.first == first);
	check(col.size == groups * (req->mode == 64 ? 6 : 8));
	for (const char *w : col.warnings)
		check(strlen(w) < sizeof col.warnings[0]);
	free(col.rows);
}

void put_word(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		s += (char)(v >> 8 * i & 0xff);
}

struct source {
	const unsigned char *p;
	size_t n, at, chunk;
};

ssize_t read_source(void *ctx, char *p, size_t n)
{
	source *s = (source *)ctx;
	if (n > s->chunk)
		n = s->chunk;
	if (n > s->n - s->at)
		n = s->n - s->at;
	memcpy(p, s->p + s->at, n);
	s->at += n;
	return (ssize_t)n;
}

// Inflates the n bytes at p in reads of chunk bytes, giving chunk bytes at
// a time too; the last result and the error text.
ssize_t inflate_all(const unsigned char *p, size_t n, size_t chunk, std::string *out, std::string *error)
{
	source src = { p, n, 0, chunk };
	gzip_reader *g = gzip_open(read_source, &src, UINT64_MAX);
	check(g != nullptr);
	char buf[65536];
	ssize_t r;
	while ((r = gzip_read(g, buf, chunk)) > 0) {
		check((size_t)r <= chunk);
		out->append(buf, (size_t)r);
		// Inflated data grows fast; a bound keeps runs quick.
		if (out->size() > (1u << 22))
			break;
	}
	if (r < 0) {
		check(errno == EINVAL);
		check(gzip_error(g)[0] != '\0');
	} else {
		check(gzip_error(g)[0] == '\0');
	}
	*error = gzip_error(g);
	gzip_close(g);
	return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4)
		return 0;
	font_request req;
	req.mode = data[0] & 1 ? 64 : 32;
	req.spectrum = (data[0] & 2) != 0;
	req.codes_from = (data[1] | data[2] << 8) & 511;
	req.codes_to = req.codes_from + data[3];
	if (data[2] & 0x80) {
		req.mode = mode_fzx;
		req.codes_from = fzx_first + req.codes_from % (fzx_last_most - fzx_first + 1);
		req.codes_to = req.codes_from + data[3] > fzx_last_most ? fzx_last_most : req.codes_from + data[3];
		req.invert = req.spectrum;
	}
	int kind = data[0] >> 2 & 3;
	// The size and the baseline chosen, or given by hand.
	static const int sizes[4] = { 0, 8, 6, 13 }, ascents[4] = { -1, 0, 5, 9 };
	req.size = sizes[data[0] >> 4 & 3];
	req.ascent = ascents[data[0] >> 6 & 3];
	const uint8_t *rest = data + 4;
	size_t n = size - 4;
	std::string font;
	if (kind == 0 || kind == 3)
		convert_checked(std::string((const char *)rest + (kind == 3), n - (kind == 3 && n > 0)), &req);
	if (kind == 0) {
		font.assign((const char *)rest, n);
	} else if (kind == 1) {
		if (n < 2)
			return 0;
		font = "\x36\x04";
		font += (char)rest[0];
		font += (char)rest[1];
		font.append((const char *)rest + 2, n - 2);
	} else if (kind == 2) {
		if (n < 4)
			return 0;
		uint32_t height = rest[2] % 16 + 1, width = rest[3] % 16 + 1;
		font = "\x72\xb5\x4a\x86";
		put_word(font, 0);
		put_word(font, 32);
		put_word(font, rest[0]);
		put_word(font, rest[1]);
		put_word(font, height * ((width + 7) / 8));
		put_word(font, height);
		put_word(font, width);
		font.append((const char *)rest + 4, n - 4);
	} else {
		if (n < 1)
			return 0;
		std::string small, large, small_error, large_error;
		ssize_t a = inflate_all(rest + 1, n - 1, rest[0] % 16 + 1, &small, &small_error);
		ssize_t b = inflate_all(rest + 1, n - 1, 65536, &large, &large_error);
		if (small.size() <= (1u << 22) && large.size() <= (1u << 22)) {
			// Bytes inflated before a damaged part may or may not be given
			// (the read that finds the damage fails whole), so only a whole
			// stream is compared.
			check(a == b);
			check(small_error == large_error);
			if (a == 0)
				check(small == large);
		}
		if (a != 0)
			return 0;
		font = small;
	}
	draw_checked(font, &req);
	return 0;
}
