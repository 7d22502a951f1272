#include "unit_util.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

#include "defb_writer.h"
#include "mem_convert.h"

::testing::AssertionResult same_text(const char *a_expr, const char *b_expr, const std::string &a,
				     const std::string &b)
{
	if (a == b)
		return ::testing::AssertionSuccess();
	size_t at = (size_t)(std::mismatch(a.begin(), a.begin() + (ptrdiff_t)std::min(a.size(), b.size()), b.begin()).first - a.begin());
	size_t from = at < 20 ? 0 : at - 20;
	return ::testing::AssertionFailure()
	       << a_expr << " (" << a.size() << " bytes) and " << b_expr << " (" << b.size()
	       << " bytes) differ first at byte " << at << ":\n  " << ::testing::PrintToString(a.substr(from, 40))
	       << "\n  " << ::testing::PrintToString(b.substr(from, 40));
}

const std::string header =
	"#define font_width 8\n"
	"#define font_height 16\n"
	"static unsigned char font_bits[] = {\n";
const std::string header_comments =
	";#define font_width 8\n"
	";#define font_height 16\n"
	";static unsigned char font_bits[] = {\n";

std::vector<int> values_of(const std::string &out)
{
	std::vector<int> v;
	for (size_t i = 0; i + 3 < out.size(); i++) {
		bool start = i == 0 || out[i - 1] == '\t' || out[i - 1] == ' ';
		if (start && out[i] == '0' && isxdigit((unsigned char)out[i + 1]) &&
		    isxdigit((unsigned char)out[i + 2]) && out[i + 3] == 'h')
			v.push_back(mirror(std::stoi(out.substr(i + 1, 2), nullptr, 16)));
	}
	return v;
}

std::vector<int> scan(const std::string &data)
{
	return values_of(mem_convert(header + data, 32).out.substr(header.size() + 3));
}

std::string xbm_of(int width, int height, const std::vector<unsigned char> &v)
{
	std::string t = "#define s_width " + std::to_string(width) + "\n#define s_height " + std::to_string(height) +
			"\nstatic unsigned char s_bits[] = {\n";
	char lit[8];
	for (size_t i = 0; i < v.size(); i++) {
		snprintf(lit, sizeof lit, "0x%02x", v[i]);
		t += lit;
		t += i + 1 < v.size() ? (i % 12 == 11 ? ",\n" : ", ") : "};\n";
	}
	return t;
}

// A sheet read as --grid reads it, written the slow way: cells 8 pixels
// wide, row by row, a character's rows a row's length apart; a last row
// of cells cut short is filled out with paper, all its cells once a whole
// image row of the sheet has come, else the cells the data reaches into.
// A cut cell's bits past the width are paper, whatever the file holds
// there; with invert a byte flips inside its cell's width. The values are
// those values_of() gives back.
std::vector<int> sheet_chars(const std::vector<unsigned char> &v, int width, int step, bool invert)
{
	const size_t row_len = ((size_t)width + 7) / 8, cells = row_len * (size_t)step;
	std::vector<int> want;
	for (size_t top = 0; top < v.size(); top += cells) {
		size_t have = std::min(cells, v.size() - top);
		for (size_t c = 0; c < (have >= row_len || top > 0 ? row_len : have); c++) {
			int w = c == row_len - 1 && width % 8 ? width % 8 : 8;
			int mask = (1 << w) - 1;
			// One cell across is the column, whose spare bits stay.
			int keep = row_len > 1 ? mask : 0xff;
			for (int r = 0; r < step; r++) {
				size_t at = (size_t)r * row_len + c;
				int b = v[top + std::min(at, have - 1)];
				want.push_back(at >= have ? 0 : (b & keep) ^ (invert ? mask : 0));
			}
		}
	}
	return want;
}

std::vector<std::string> comments_of(const std::string &out)
{
	std::vector<std::string> c;
	for (size_t at = 0; (at = out.find("\t;", at)) != std::string::npos; at += 2)
		c.push_back(out.substr(at + 2, out.find('\n', at) - at - 2));
	return c;
}

std::string deflate_with(const std::string &s, int window_bits, int level)
{
	z_stream z = {};
	EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
	std::string out(deflateBound(&z, s.size()) + 64, '\0');
	z.next_in = (Bytef *)s.data();
	z.avail_in = (uInt)s.size();
	z.next_out = (Bytef *)&out[0];
	z.avail_out = (uInt)out.size();
	EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
	out.resize(out.size() - z.avail_out);
	deflateEnd(&z);
	return out;
}
