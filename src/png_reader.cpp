// PNG image reader.
//
// libpng's simplified API reads every PNG (palette, grey or colour, 1 to
// 16 bits, with or without transparency, interlaced or not) into 8-bit
// RGBA and reports a damaged file in image.message: its setjmp stays
// inside libpng's own C code. 16-bit samples are taken as sRGB-encoded,
// as 8-bit ones are.
//
// What is ink, one rule for every kind of PNG: a pixel whose alpha is
// below half (below 128) is paper, whatever its colour, so a transparent
// background is paper; any other pixel is ink where its grey,
// (299 R + 587 G + 114 B) / 1000 rounded, is below 128. No dithering, no
// guessing of the background.
//
// The output is what the image exported as XBM converts to: the same three
// header lines, naming the image after the file, and the same bytes, 8
// pixels a byte with the leftmost in the lowest bit, each row padded to
// whole bytes.
//
// The decoded image is held whole, so its size is checked from the header
// before anything is decoded: at most max_side pixels a side (libpng's
// own limit) and settings.png_pixels in all (16 M, 64 MiB of RGBA). The
// whole image is decoded before anything is written, so a damaged file
// leaves no half-written output.

#include "png_reader.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

#include "defb_writer.h"
#include "layout.h"
#include "messages.h"

static const uint32_t max_side = 1000000;
// Rows are handed on in blocks of this size, which holds the widest row.
static const size_t block_size = 1 << 17;
static_assert(block_size >= (max_side + 7) / 8, "a row fits a block");
struct png_reader_state {
	const font_input *in = nullptr;
	int read_err = 0;           // errno of a failed read
};
static png_reader_state rd;

// libpng's reads, as read(2), keeping the cause of a failed one.
static ssize_t read_input(void *, char *p, size_t n)
{
	ssize_t r = rd.in->read(rd.in->ctx, p, n);
	if (r < 0)
		rd.read_err = errno_or_eio();
	return r;
}

static uint32_t be32(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Whether an image of this size may be held; says why not.
static bool check_size(const settings *s, const font_messages *msg, uint32_t width, uint32_t height)
{
	if (width > max_side || height > max_side) {
		tell(msg, "%s: the image is %" PRIu32 " x %" PRIu32 " pixels; fontdefb reads at most %" PRIu32
		     " pixels a side", rd.in->name, width, height, max_side);
		return false;
	}
	if ((uint64_t)width * height > s->png_pixels) {
		tell(msg, "%s: the image is %" PRIu32 " x %" PRIu32 " pixels; fontdefb reads at most %" PRIu64
		     " M pixels", rd.in->name, width, height, s->png_pixels >> 20);
		return false;
	}
	return true;
}

// The size in the IHDR chunk, which comes first, before libpng reads it:
// the width and height at bytes 16 and 20, the bit depth at 24 and the
// interlacing at 28. A head too short for them is libpng's to tell.
static bool check_header_size(const settings *s, const font_messages *msg, const unsigned char *head, size_t n)
{
	if (n < png_head_size || memcmp(head + 12, "IHDR", 4) != 0)
		return true;
	if (!check_size(s, msg, be32(head + 16), be32(head + 20)))
		return false;
	// libpng 1.6.39's simplified reader turns an interlaced image of
	// 16-bit samples into 8-bit pixels wrongly (some rows of the first
	// passes come out as others): refused, rather than read as a
	// wrong font.
	if (head[24] == 16 && head[28] != 0) {
		tell(msg, "%s: a 16-bit interlaced PNG image is not read, as libpng decodes it wrongly; save it with "
		     "8-bit samples or without interlacing", rd.in->name);
		return false;
	}
	return true;
}

void name_image(const char *path, char *name, size_t n)
{
	const char *base = strrchr(path, '/');
	base = base ? base + 1 : path;
	const char *dot = strrchr(base, '.');
	size_t len = dot && dot != base ? (size_t)(dot - base) : strlen(base);
	if (len > n - 1)
		len = n - 1;
	for (size_t i = 0; i < len; i++) {
		unsigned char c = (unsigned char)base[i];
		bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
		name[i] = alnum && !(i == 0 && c <= '9') ? (char)c : '_';
	}
	name[len] = '\0';
}

// The three lines an XBM file of the image begins with, as comments; an
// image from standard input (so named by the driver) is `font`.
static void echo_xbm_header(const char *path, png_uint_32 width, png_uint_32 height)
{
	char name[256], line[320];
	name_image(strcmp(path, "standard input") == 0 ? "font" : path, name, sizeof name);
	const char *const forms[] = { "#define %s_width %lu\n", "#define %s_height %lu\n" };
	const unsigned long values[] = { width, height };
	for (int i = 0; i < 2; i++) {
		int k = snprintf(line, sizeof line, forms[i], name, values[i]);
		open_comment();
		echo_header(line, (size_t)k);
	}
	int k = snprintf(line, sizeof line, "static char %s_bits[] = {\n", name);
	open_comment();
	echo_header(line, (size_t)k);
}

// Whether an RGBA pixel is ink.
static inline bool is_ink(const unsigned char *p)
{
	return p[3] >= 128 && (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u < 128u;
}

// The decoded image to the layout, row by row in XBM's form, a block at a
// time.
static void put_image(const unsigned char *rgba, uint32_t width, uint32_t height)
{
	static unsigned char out[block_size];
	const size_t row_bytes = ((size_t)width + 7) / 8;
	const size_t rows = block_size / row_bytes;
	for (uint32_t y = 0; y < height && !output_error();) {
		size_t k = height - y < rows ? height - y : rows;
		memset(out, 0, k * row_bytes);
		for (size_t i = 0; i < k; i++, y++) {
			const unsigned char *p = rgba + (size_t)y * width * 4;
			unsigned char *row = out + i * row_bytes;
			for (uint32_t x = 0; x < width; x++, p += 4)
				if (is_ink(p))
					row[x >> 3] |= (unsigned char)(1u << (x & 7));
		}
		put_rows(out, k * row_bytes);
	}
}

read_end read_png(const settings *s, const font_input *in, const unsigned char *head, size_t n,
		  const font_messages *msg, image_size *size)
{
	rd = png_reader_state{};
	rd.in = in;
	*size = { 0, 0 };
	if (!check_header_size(s, msg, head, n))
		return read_end::failed;
	cookie_io_functions_t io = { read_input, nullptr, nullptr, nullptr };
	FILE *fp = fopencookie(nullptr, "r", io);
	if (!fp) {
		report(msg, in->name, nullptr, errno_or_eio());
		return read_end::failed;
	}
	png_image image;
	memset(&image, 0, sizeof image);
	image.version = PNG_IMAGE_VERSION;
	unsigned char *rgba = nullptr;
	bool ok = png_image_begin_read_from_stdio(&image, fp) != 0;
	if (ok) {
		// libpng reads an IHDR only where it comes first, whole: the
		// one whose size was checked above.
		*size = { (int)image.width, (int)image.height };
		image.format = PNG_FORMAT_RGBA;
		image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
		rgba = (unsigned char *)malloc(PNG_IMAGE_SIZE(image));
		if (!rgba) {
			png_image_free(&image);
			fclose(fp);
			report(msg, in->name, nullptr, ENOMEM);
			return read_end::failed;
		}
		ok = png_image_finish_read(&image, nullptr, rgba, 0, nullptr) != 0;
	}
	fclose(fp);
	if (!ok) {
		if (rd.read_err)
			report(msg, in->name, nullptr, rd.read_err);
		else
			tell(msg, "%s: not a valid PNG image: %s", in->name, image.message);
		png_image_free(&image);
		free(rgba);
		return read_end::failed;
	}
	// What libpng only warns of (an ancillary chunk's CRC, a missing end
	// chunk after whole image data) leaves the image as it decoded it.
	echo_xbm_header(in->name, image.width, image.height);
	image_info info = {};
	info.size = *size;
	info.drawing = true;
	begin_image(&info);
	put_image(rgba, image.width, image.height);
	free(rgba);
	if (!output_error())
		end_image();
	return read_end::done;
}
