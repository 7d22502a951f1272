// PNG files made in memory with libpng from chosen samples, for the tests
// and the fuzz target of the PNG reader.
#ifndef PNG_IMAGE_H
#define PNG_IMAGE_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct png_form {
	int color_type;         // PNG_COLOR_TYPE_*
	int bit_depth;          // 1 to 16, as the colour type allows
	bool interlaced;        // Adam7
	std::vector<std::array<uint8_t, 3>> palette;  // for a palette image
	std::vector<uint8_t> palette_alpha;           // its tRNS, from entry 0
	bool has_key = false;   // a tRNS colour key: the grey or RGB samples
	std::array<uint16_t, 3> key = {};             // that are transparent
	int gamma = 0;          // a gAMA chunk, 100000 times the gamma; 0: none
	struct text {
		int compression;  // PNG_TEXT_COMPRESSION_* or PNG_ITXT_COMPRESSION_*
		std::string key, value;
	};
	std::vector<text> texts = {};  // text chunks, before the image data
};

// A pixel's samples, as many as the colour type has: grey; grey, alpha;
// red, green, blue; red, green, blue, alpha; or a palette index.
typedef std::array<uint16_t, 4> png_samples;

std::string encode_png(const png_form &form, uint32_t width, uint32_t height,
		       const std::function<png_samples(uint32_t x, uint32_t y)> &pixel);

// The CRC of a chunk's type and data, to mend a chunk a test has changed.
uint32_t png_chunk_crc(const std::string &type_and_data);

#endif
