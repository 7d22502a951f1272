// libFuzzer target: the FZX reader, in memory: the file decoded and
// checked, then drawn into mode 32 or 64's cells, and the whole
// conversion of it in mode fzx and in that mode.
//
// The first input byte picks mode 64 (bit 0) and whether the rest is
// mended into the start of an FZX file (bit 1): its last code set from
// its third byte (32 to 255) and its first entry's offset to the end of
// the table that code gives, so that the fuzzer's changes reach the
// table and the definitions past the first look. Then:
//
// - a file that decodes holds only what the format can say (widths 1 to
//   16, shifts 0 to 15, kerns 0 to 3) and its rows within it; written
//   again it takes no more bytes, begins as an FZX file, decodes to the
//   same font and writes the same bytes again (where its closing word
//   is within what an offset may be); a file that does not
//   decode says why, as "a damaged FZX font: ...";
// - drawn into cells, it gives a column of the codes' size or an error
//   and no column;
// - converted whole where it is told as FZX: in mode fzx with --binary
//   the bytes written again, or status 1, its reason and nothing
//   written; in mode 32 or 64 status 0 or 1.
// The sanitizers catch the rest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_kind.h"
#include "font_file.h"
#include "fzx_font.h"
#include "mem_convert.h"

namespace {

const char damaged[] = "a damaged FZX font: ";

bool same_font(const fzx_font *a, const fzx_font *b)
{
	if (a->height != b->height || a->tracking != b->tracking || a->last != b->last)
		return false;
	for (int c = fzx_first; c <= a->last; c++) {
		const fzx_char &x = fzx_of(a, c), &y = fzx_of(b, c);
		if (x.width != y.width || x.shift != y.shift || x.kern != y.kern || x.rows != y.rows)
			return false;
		if (x.rows && memcmp(a->pool + x.at, b->pool + y.at, (size_t)x.rows * sizeof *a->pool) != 0)
			return false;
	}
	return true;
}

void check_font(const fzx_font *f, size_t n)
{
	check(f->last >= fzx_first && f->last <= fzx_last_most);
	check(f->used <= (uint32_t)fzx_pool_rows);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &ch = fzx_of(f, c);
		check(ch.width >= 1 && ch.width <= fzx_width_most);
		check(ch.shift >= 0 && ch.shift <= fzx_shift_most);
		check(ch.kern >= 0 && ch.kern <= fzx_kern_most);
		check(ch.rows >= 0 && ch.at + (uint32_t)ch.rows <= f->used);
		// Its last row is not blank.
		if (ch.rows)
			check(f->pool[ch.at + (uint32_t)ch.rows - 1] != 0);
	}
	size_t again_n;
	int far;
	// A font read is one the writer gives again: its offsets only
	// shrink as blank rows at the ends of definitions are dropped.
	check(fzx_size(f, &again_n, &far));
	check(again_n <= n);
	std::string again(again_n, '\0');
	fzx_encode(f, (unsigned char *)&again[0]);
	const unsigned char *a = (const unsigned char *)again.data();
	check(looks_fzx(a, again_n));
	fzx_font *g = (fzx_font *)calloc(1, sizeof *g);
	char why[256];
	check(fzx_decode(a, again_n, g, why, sizeof why));
	check(same_font(f, g));
	std::string third(again_n, '\0');
	fzx_encode(g, (unsigned char *)&third[0]);
	check(third == again);
	free(g);
}

void draw_checked(const fzx_font *f, int mode, int from, int to)
{
	font_request req;
	req.mode = mode;
	req.codes_from = from;
	req.codes_to = to;
	font_column col;
	if (!draw_fzx(f, &req, &col)) {
		check(col.error[0] != '\0' && col.rows == nullptr);
		return;
	}
	if (col.none_held) {
		check(col.rows == nullptr && col.held[0] != '\0');
		return;
	}
	const int first = mode == 64 ? from & ~1 : from;
	const size_t groups = mode == 64 ? (size_t)(to - first) / 2 + 1 : (size_t)(to - first) + 1;
	check(col.first == first);
	check(col.size == groups * (mode == 64 ? 6 : 8));
	free(col.rows);
}

void convert_checked(const std::string &in, const fzx_font *f, bool decoded, int mode)
{
	settings s;
	s.mode = mode_fzx;
	s.binary = true;
	s.quiet = true;
	const mem_result r = mem_convert(in, s, mem_faults{});
	size_t n;
	int far;
	if (decoded && fzx_size(f, &n, &far)) {
		std::string bytes(n, '\0');
		fzx_encode(f, (unsigned char *)&bytes[0]);
		check(r.status == 0 && r.out == bytes && r.err.empty());
	} else if (decoded) {
		check(r.status == 1 && r.out.empty() && r.err.find("the FZX font is too large") != std::string::npos);
	} else {
		check(r.status == 1 && r.out.empty());
		check(r.err.rfind(std::string("font.xbm: ") + damaged, 0) == 0);
	}
	settings cells;
	cells.mode = mode;
	cells.quiet = true;
	const mem_result c = mem_convert(in, cells, mem_faults{});
	check(c.status == 0 || c.status == 1);
	if (!decoded)
		check(c.status == 1 && c.out.empty() && c.err.rfind(std::string("font.xbm: ") + damaged, 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const int mode = data[0] & 1 ? 64 : 32;
	std::string in((const char *)data + 1, size - 1);
	if (data[0] & 2 && in.size() >= 5) {
		const int last = fzx_first + (unsigned char)in[2] % (fzx_last_most - fzx_first + 1);
		const int offset = fzx_table_end(last) - 3;
		in[2] = (char)last;
		in[3] = (char)(offset & 0xff);
		in[4] = (char)(((unsigned char)in[4] & 0xc0) | offset >> 8);
	}
	// A copy of its own size, so that a read past it is caught (a byte
	// for an empty one, which malloc may not give).
	unsigned char *p = (unsigned char *)malloc(in.size() ? in.size() : 1);
	memcpy(p, in.data(), in.size());
	fzx_font *f = (fzx_font *)calloc(1, sizeof *f);
	char why[256];
	const bool decoded = fzx_decode(p, in.size(), f, why, sizeof why);
	if (decoded) {
		check_font(f, in.size());
		draw_checked(f, mode, fzx_first, f->last);
		draw_checked(f, mode, (unsigned char)in[0], (unsigned char)in[0] + (unsigned char)in[1]);
	} else {
		check(strncmp(why, damaged, sizeof damaged - 1) == 0 && strlen(why) > sizeof damaged - 1);
	}
	if (sniff_kind(p, in.size(), true) == file_kind::fzx)
		convert_checked(in, f, decoded, mode);
	free(p);
	free(f);
	return 0;
}
