// libFuzzer target: the whole conversion in memory, in both modes.
//
// The first input byte picks the mode, whether writes are cut short,
// --invert and the first code; the next up to eight give the sizes of the reads (1 to 32
// bytes, in turn); the rest is the font file. For each input it checks that
//   - cutting the reads (and the writes) anywhere gives the output of one
//     read;
//   - the output is the echoed header (the first three lines as read, the
//     last one again for each missing one), then DEFB lines of 1 to `step`
//     literals 0NNh joined by ", ", every full group followed by its
//     comment and only the last line short, then the closing line;
//   - a file that starts with another kind's magic number is refused as
//     that kind, one whose first 4 KiB hold a NUL byte as binary, one whose
//     first line there ends in CR alone as old Mac text, with nothing
//     written, and only then; the messages do not depend on the cuts
//     (a PNG image is read as one: fuzz_png.cpp fuzzes that);
//   - the run fails, saying so, exactly where no literal was converted;
//   - the literals are, bit-reversed, the values that sscanf(" 0x%02x,")
//     reads from each segment of each data line, the end of a line closing
//     its last segment, up to the first segment it cannot read;
//   - read as a sheet (--grid), cut or whole, the text holds the same
//     literals as --binary writes bytes, --draw the same literals a row
//     a line, each drawn, and --codes keeps the groups of its range.
// The sanitizers catch the rest.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "defb_writer.h"
#include "file_kind.h"
#include "convert.h"
#include "mem_convert.h"

namespace {

// What the three header reads echo: ";" and each line as read, the last
// one read again (or nothing, in an empty file) where the file runs out;
// NUL bytes become '?'.
std::string header_echo(const std::string &in, size_t *end)
{
	std::string echo, last;
	size_t at = 0;
	for (int i = 0; i < 3; i++) {
		if (at < in.size()) {
			size_t nl = in.find('\n', at);
			size_t stop = nl == std::string::npos ? in.size() : nl + 1;
			last = in.substr(at, stop - at);
			at = stop;
		}
		echo += ";" + last;
	}
	for (char &c : echo)
		if (c == '\0')
			c = '?';
	*end = at;
	return echo;
}

bool is_literal(const std::string &s, size_t at)
{
	auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
	return at + 4 <= s.size() && s[at] == '0' && hex(s[at + 1]) && hex(s[at + 2]) && s[at + 3] == 'h';
}

// The code the first group names: --first, or the mode's own.
int first_code(const settings &s)
{
	return s.first >= 0 ? s.first : s.mode == 64 ? 32 : 0;
}

// The comment of group g, as the mode names its codes.
std::string comment(const settings &s, uint64_t g)
{
	auto hex = [](uint64_t v) {
		char b[24];
		snprintf(b, sizeof b, "%02llx", (unsigned long long)v);
		return std::string(b);
	};
	if (s.mode == 64) {
		uint64_t c = (uint64_t)first_code(s) + 2 * g;
		if (c >= 32 && c <= 125)
			return std::string("\t;") + (char)c + ' ' + (char)(c + 1);
		return "\t;" + hex(c) + " " + hex(c + 1);
	}
	uint64_t c = (uint64_t)first_code(s) + g;
	if (c >= 32 && c <= 126)
		return std::string("\t;") + (char)c;
	return "\t;" + hex(c);
}

// With --invert, the values flipped inside the image's width: a row of
// ceil(width / 8) bytes, of which the last holds width % 8 pixels (in
// XBM's order, leftmost in the lowest bit); all 8 bits where the width is
// not known.
std::vector<int> inverted(std::vector<int> v, const settings &s, int width)
{
	if (!s.invert)
		return v;
	uint64_t row = width > 0 ? ((uint64_t)width + 7) / 8 : 1;
	int last = width > 0 && width % 8 ? (1 << (width % 8)) - 1 : 0xff;
	for (size_t i = 0; i < v.size(); i++)
		v[i] ^= i % row == row - 1 ? last : 0xff;
	return v;
}

// Where the output's body begins: past the echoed header, which may hold
// anything.
size_t body_start(const std::string &in)
{
	size_t data_start;
	return header_echo(in, &data_start).size();
}

// The bytes of the literals of DEFB lines, as written, in order.
std::string literal_bytes(const std::string &in, const std::string &out)
{
	std::string v;
	for (size_t at = body_start(in); (at = out.find("\tDEFB\t", at)) != std::string::npos;) {
		at += 6;
		for (;;) {
			check(is_literal(out, at));
			v += (char)std::stoi(out.substr(at + 1, 2), nullptr, 16);
			at += 4;
			if (out.compare(at, 2, ", ") != 0)
				break;
			at += 2;
		}
	}
	return v;
}

// A drawn output's body: name lines ("; " and the codes), then a DEFB
// line a row holding one literal, whose comment draws the literal's bits
// ("#" ink, "." paper, most significant first; in mode 64 a blank between
// the halves); the closing line last.
void check_drawing(const std::string &in, const std::string &out, const settings &s)
{
	for (size_t at = body_start(in); at < out.size();) {
		size_t nl = out.find('\n', at);
		nl = nl == std::string::npos ? out.size() : nl + 1;
		const std::string line = out.substr(at, nl - at);
		at = nl;
		if (line.compare(0, 6, "\tDEFB\t") != 0) {
			check(line.compare(0, 2, "; ") == 0 || line == ";\n" || line == "\n");
			continue;
		}
		check(is_literal(line, 6) && line.compare(10, 3, "\t; ") == 0);
		const int v = std::stoi(line.substr(7, 2), nullptr, 16);
		std::string row;
		for (int x = 7; x >= 0; x--) {
			if (x == 3 && s.mode == 64)
				row += ' ';
			row += v >> x & 1 ? '#' : '.';
		}
		check(line.compare(13, std::string::npos, row + "\n") == 0);
	}
}

// The same font as a sheet: as text, drawn, as bytes, and of the codes
// 40 to 80.
void check_sheet(const std::string &in, settings s, const mem_faults &cut_faults)
{
	s.grid = true;
	// The runs other than the first are cut, so that they hold the
	// layout's state across reads too.
	mem_result text = mem_convert(in, s, mem_faults{});
	const std::string bytes = literal_bytes(in, text.out);
	settings drawn = s, binary = s, codes = s;
	drawn.draw = true;
	mem_result d = mem_convert(in, drawn, cut_faults);
	check(literal_bytes(in, d.out) == bytes);
	check_drawing(in, d.out, s);
	check(d.err == text.err);
	binary.binary = true;
	mem_result b = mem_convert(in, binary, cut_faults);
	check(b.out == bytes);
	check(b.status == text.status);
	codes.codes_from = 40;
	codes.codes_to = 80;
	const uint64_t per = s.mode == 64 ? 2 : 1, step = (uint64_t)group_size(s.mode), first = (uint64_t)first_code(s);
	// A group is kept for its first code.
	const uint64_t from = first >= 40 ? 0 : (40 - first + per - 1) / per * step;
	const uint64_t to = first > 80 ? 0 : ((80 - first) / per + 1) * step;
	const std::string kept = from < to && from < bytes.size() ? bytes.substr(from, to - from) : "";
	check(literal_bytes(in, mem_convert(in, codes, cut_faults).out) == kept);
}

// A CR before the first LF in the first 4 KiB, not followed by an LF.
bool ends_lines_in_cr(const std::string &in)
{
	size_t cr = in.find('\r');
	return cr < 4096 && cr < in.find('\n') && (cr + 1 == in.size() || in[cr + 1] != '\n');
}

// Walks the output as its grammar says, collecting the literals' values;
// returns how many.
size_t check_grammar(const std::string &in, const mem_result &r, const settings &s)
{
	size_t data_start;
	const std::string &out = r.out;
	std::string echo = header_echo(in, &data_start);
	check(out.compare(0, echo.size(), echo) == 0);
	size_t at = echo.size();
	size_t step = (size_t)group_size(s.mode);
	uint64_t group = 0;
	bool short_line = false;
	const std::string close = "\n;\n";
	std::vector<int> values;
	const std::vector<int> want = sscanf_values(in.substr(data_start));
	if (out.compare(at, std::string::npos, close) == 0) {
		check(want.empty());
		return 0;
	}
	for (bool first_line = true;; first_line = false) {
		check(!short_line);
		std::string open = first_line ? "\tDEFB\t" : "\n\tDEFB\t";
		check(out.compare(at, open.size(), open) == 0);
		at += open.size();
		size_t n = 0;
		for (;;) {
			check(is_literal(out, at));
			values.push_back(mirror(std::stoi(out.substr(at + 1, 2), nullptr, 16)));
			at += 4;
			n++;
			if (n == step || out.compare(at, 2, ", ") != 0)
				break;
			at += 2;
		}
		if (n == step) {
			std::string c = comment(s, group++);
			check(out.compare(at, c.size(), c) == 0);
			at += c.size();
		} else {
			short_line = true;
		}
		if (out.compare(at, std::string::npos, close) == 0) {
			check(values == inverted(want, s, r.size.width));
			return values.size();
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	settings s;
	mem_faults cut_faults;
	const size_t head = take_fuzz_head(data, size, 32, &s, &cut_faults);
	// The rest of the first byte, where it is not 0, is --first: codes
	// from 8 to 248 in steps of 8, around the bounds of the comments.
	s.first = data[0] >> 3 ? (data[0] >> 3) * 8 : -1;
	std::string in(reinterpret_cast<const char *>(data) + head, size - head);
	// Images and font files (FZX too), gzip'd or not, are the other targets'.
	const file_kind kind = sniff_kind(data + head, in.size(), true);
	if (kind == file_kind::png || kind == file_kind::psf || kind == file_kind::font || kind == file_kind::gzip ||
	    kind == file_kind::fzx)
		return 0;

	mem_result whole = mem_convert(in, s, mem_faults{});
	mem_result cut = mem_convert(in, s, cut_faults);
	check(cut.out == whole.out);
	check(cut.err == whole.err);
	check(cut.status == whole.status);
	// A kind of file told by its magic number is refused before the NUL
	// and the CR of text are looked for.
	const bool magic = kind != file_kind::text && kind != file_kind::binary && kind != file_kind::cr_only;
	if (magic || in.find('\0') < 4096 || ends_lines_in_cr(in)) {
		check(whole.status == 1);
		check(whole.out.empty());
		if (magic)
			check(whole.err.rfind("font.xbm: not an XBM text file: it looks like ", 0) == 0);
		else if (in.find('\0') < 4096)
			check(whole.err == "font.xbm: not an XBM text file: if it holds the bytes themselves, a byte a row, "
			      "give --raw\n");
		else
			check(whole.err.rfind("font.xbm: lines end in CR alone (old Mac text); ", 0) == 0);
		return 0;
	}
	const std::string no_data = "font.xbm: no font data: no literal such as 0x3c after the header\n";
	bool converted = check_grammar(in, whole, s) > 0;
	check(whole.status == (converted ? 0 : 1));
	// An empty input is told as such, alone.
	if (in.empty()) {
		check(!converted && whole.err == "font.xbm: the file is empty\n");
		return 0;
	}
	check(converted == (whole.err.size() < no_data.size() ||
			    whole.err.compare(whole.err.size() - no_data.size(), no_data.size(), no_data) != 0));
	check_sheet(in, s, cut_faults);
	return 0;
}
