// What the unit tests share: comparing long texts, the sample header, and
// reading a conversion's output back into values and comments.
#ifndef UNIT_UTIL_H
#define UNIT_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Where two texts part: the first differing byte, with a little of each
// around it, instead of two long strings.
::testing::AssertionResult same_text(const char *a_expr, const char *b_expr, const std::string &a,
				     const std::string &b);
#define EXPECT_SAME(a, b) EXPECT_PRED_FORMAT2(same_text, a, b)

// A header of an 8 x 16 image, and its echo.
extern const std::string header;
extern const std::string header_comments;

// The values a conversion wrote, taken back out of its 0NNh literals.
std::vector<int> values_of(const std::string &out);
// The values of data lines after the header, in mode 32.
std::vector<int> scan(const std::string &data);
// An XBM font of the given width and height holding the bytes v.
std::string xbm_of(int width, int height, const std::vector<unsigned char> &v);
// A sheet's characters as --grid reads them, worked out the slow way.
std::vector<int> sheet_chars(const std::vector<unsigned char> &v, int width, int step, bool invert);
// The comments of a conversion, in order.
std::vector<std::string> comments_of(const std::string &out);
// s compressed by zlib with these window bits (as deflateInit2 takes
// them: -15 raw deflate, 15 + 16 a gzip member) and level.
std::string deflate_with(const std::string &s, int window_bits, int level);

#endif
