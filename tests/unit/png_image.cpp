/*
 * Builds a PNG file in a string. encode_png asks pixel for the samples of each place, packs them
 * into rows, then has libpng write the header, the optional chunks and the rows through append.
 * png_chunk_crc stands apart from libpng, for chunks put together or changed by hand.
 */
#include "png_image.h"

#include <png.h>

namespace {

void append(png_structp png, png_bytep p, size_t n)
{
	static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(p), n);
}

// The string needs no flushing, but given a null function libpng would use its own, which takes
// the io pointer for a FILE.
void flush(png_structp)
{
}

int channels(int color_type)
{
	switch (color_type) {
	case PNG_COLOR_TYPE_GRAY_ALPHA:
		return 2;
	case PNG_COLOR_TYPE_RGB:
		return 3;
	case PNG_COLOR_TYPE_RGB_ALPHA:
		return 4;
	default:
		return 1;
	}
}

} // namespace

std::string encode_png(const png_form &form, uint32_t width, uint32_t height,
		       const std::function<png_samples(uint32_t x, uint32_t y)> &pixel)
{
	std::string out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	// The rows, packed as the bit depth says, most significant first.
	const int ch = channels(form.color_type), depth = form.bit_depth;
	const size_t row_bytes = ((size_t)width * (size_t)ch * (size_t)depth + 7) / 8;
	std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes));
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			png_samples s = pixel(x, y);
			for (int c = 0; c < ch; c++) {
				size_t bit = ((size_t)x * (size_t)ch + (size_t)c) * (size_t)depth;
				if (depth == 16) {
					rows[y][bit / 8] = (png_byte)(s[(size_t)c] >> 8);
					rows[y][bit / 8 + 1] = (png_byte)s[(size_t)c];
				} else {
					unsigned v = s[(size_t)c] & ((1u << depth) - 1);
					// Depths 1, 2, 4 and 8 divide a byte, so no sample crosses into the next. At
					// depth 2, pixel 1 of a grey row starts at bit 2 and is shifted left by 8 - 2
					// - 2 = 4. The |= relies on the rows starting as zeros.
					rows[y][bit / 8] |= (png_byte)(v << (8 - (size_t)depth - bit % 8));
				}
			}
		}
	std::vector<png_bytep> pointers;
	for (auto &r : rows)
		pointers.push_back(r.data());
	// libpng reports an error by jumping back here, so a form it refuses gives an empty string.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return std::string();
	}
	png_set_write_fn(png, &out, append, flush);
	png_set_IHDR(png, info, width, height, depth, form.color_type,
		     form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		     PNG_FILTER_TYPE_DEFAULT);
	std::vector<png_color> palette;
	for (auto &c : form.palette)
		palette.push_back({ c[0], c[1], c[2] });
	if (!palette.empty())
		png_set_PLTE(png, info, palette.data(), (int)palette.size());
	png_color_16 key = {};
	// libpng reads gray for a grey image and the other three for RGB, so key[0] serves as both
	// grey and red.
	key.gray = form.key[0];
	key.red = form.key[0], key.green = form.key[1], key.blue = form.key[2];
	if (!form.palette_alpha.empty())
		png_set_tRNS(png, info, form.palette_alpha.data(), (int)form.palette_alpha.size(), nullptr);
	else if (form.has_key)
		png_set_tRNS(png, info, nullptr, 0, &key);
	if (form.gamma)
		png_set_gAMA_fixed(png, info, form.gamma);
	std::vector<png_text> texts(form.texts.size());
	for (size_t i = 0; i < texts.size(); i++) {
		texts[i].compression = form.texts[i].compression;
		texts[i].key = const_cast<char *>(form.texts[i].key.c_str());
		texts[i].text = const_cast<char *>(form.texts[i].value.c_str());
		texts[i].text_length = form.texts[i].value.size();
		texts[i].itxt_length = 0;
		texts[i].lang = nullptr;
		texts[i].lang_key = nullptr;
	}
	if (!texts.empty())
		png_set_text(png, info, texts.data(), (int)texts.size());
	// The text chunks go out here, ahead of the image data, because they were set before this
	// call.
	png_write_info(png, info);
	if (form.interlaced)
		png_set_interlace_handling(png);
	png_write_image(png, pointers.data());
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return out;
}

uint32_t png_chunk_crc(const std::string &type_and_data)
{
	uint32_t c = 0xffffffffu;
	for (char byte : type_and_data) {
		// A plain char may be negative, and its sign bits would then spoil the upper bytes of c.
		// For "IEND" alone the result is 0xae426082.
		const unsigned char b = (unsigned char)byte;
		c ^= b;
		for (int k = 0; k < 8; k++)
			c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
	}
	return c ^ 0xffffffffu;
}
