// PNG image reader.
//
// libpng's simplified API reads every PNG (palette, grey or colour, 1 to
// 16 bits, with or without transparency, interlaced or not) into 8-bit
// RGBA and reports a damaged file in image.message: its setjmp stays
// inside libpng's own C code. 16-bit samples are taken as sRGB-encoded,
// as 8-bit ones are.
//
// What is ink is one rule for every kind of PNG, ink.h's.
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

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

#include "ink.h"
#include "messages.h"
#include "source.h"

static const uint32_t max_side = 1000000;
// The bytes at a PNG's start that hold what is checked before decoding:
// the signature and the IHDR chunk up to its interlace method.
static const size_t png_head_size = 29;
// Rows are handed on in blocks of this size, which holds the widest row.
static const size_t block_size = 1 << 17;
static_assert(block_size >= (max_side + 7) / 8, "a row fits a block");
// What libpng reads: the head, then the rest of the input.
struct png_input {
	run *r;
	const input_head *head;
	size_t at = 0;              // of the head, the bytes given
	int read_err = 0;           // errno of a failed read
};

// libpng's reads, as read(2), keeping the cause of a failed one.
static ssize_t read_image(void *ctx, char *p, size_t n)
{
	png_input *pi = static_cast<png_input *>(ctx);
	ssize_t k = read_from_start(pi->r->in, pi->head, &pi->at, p, n);
	if (k < 0)
		pi->read_err = errno_or_eio();
	return k;
}

static uint32_t be32(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Whether an image of this size may be held; says why not.
static bool fits_in_memory(run *r, uint32_t width, uint32_t height)
{
	const char *name = r->in->name;
	if (width > max_side || height > max_side) {
		tell(r->msg, "%s: the image is %" PRIu32 " x %" PRIu32 " pixels; fontdefb reads at most %" PRIu32
		     " pixels a side", name, width, height, max_side);
		return false;
	}
	if ((uint64_t)width * height > r->set->png_pixels) {
		tell(r->msg, "%s: the image is %" PRIu32 " x %" PRIu32 " pixels; fontdefb reads at most %" PRIu64
		     " M pixels", name, width, height, r->set->png_pixels >> 20);
		return false;
	}
	return true;
}

// The size in the IHDR chunk, which comes first, before libpng reads it:
// the width and height at bytes 16 and 20, the bit depth at 24 and the
// interlacing at 28. A head too short for them is libpng's to tell.
static bool check_header_size(run *r, const input_head *h)
{
	const unsigned char *head = h->p;
	if (h->n < png_head_size || memcmp(head + 12, "IHDR", 4) != 0)
		return true;
	if (!fits_in_memory(r, be32(head + 16), be32(head + 20)))
		return false;
	// libpng 1.6.39's simplified reader turns an interlaced image of
	// 16-bit samples into 8-bit pixels wrongly (some rows of the first
	// passes come out as others): refused, rather than read as a
	// wrong font.
	if (head[24] == 16 && head[28] != 0) {
		tell(r->msg, "%s: a 16-bit interlaced PNG image is not read, as libpng decodes it wrongly; save it with "
		     "8-bit samples or without interlacing", r->in->name);
		return false;
	}
	return true;
}

// Whether an RGBA pixel is ink.
static inline bool is_ink(const unsigned char *p)
{
	return is_ink_rgba(p[0], p[1], p[2], p[3]);
}

// The decoded image to the layout, row by row in XBM's form, a block at a
// time.
static bool put_image(run *r, const unsigned char *rgba, uint32_t width, uint32_t height)
{
	static unsigned char block[block_size];
	const size_t row_bytes = ((size_t)width + 7) / 8;
	const size_t rows = block_size / row_bytes;
	bool going = true;
	for (uint32_t y = 0; y < height && going;) {
		size_t k = height - y < rows ? height - y : rows;
		memset(block, 0, k * row_bytes);
		for (size_t i = 0; i < k; i++, y++) {
			const unsigned char *p = rgba + (size_t)y * width * 4;
			unsigned char *row = block + i * row_bytes;
			for (uint32_t x = 0; x < width; x++, p += 4)
				if (is_ink(p))
					row[x >> 3] |= (unsigned char)(1u << (x & 7));
		}
		going = put_rows(r, block, k * row_bytes);
	}
	return going;
}

source_end read_png(run *r, const input_head *head)
{
	const char *name = r->in->name;
	if (!check_header_size(r, head))
		return read_end::failed;
	png_input pi = { r, head };
	cookie_io_functions_t io = { read_image, nullptr, nullptr, nullptr };
	FILE *fp = fopencookie(&pi, "r", io);
	if (!fp) {
		report(r->msg, name, nullptr, errno_or_eio());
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
		image.format = PNG_FORMAT_RGBA;
		image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
		rgba = (unsigned char *)malloc(PNG_IMAGE_SIZE(image));
		if (!rgba) {
			png_image_free(&image);
			fclose(fp);
			report(r->msg, name, nullptr, ENOMEM);
			return read_end::failed;
		}
		ok = png_image_finish_read(&image, nullptr, rgba, 0, nullptr) != 0;
	}
	fclose(fp);
	if (!ok) {
		if (!pi.read_err)
			tell(r->msg, "%s: not a valid PNG image: %s", name, image.message);
		png_image_free(&image);
		free(rgba);
		return read_failed(pi.read_err);
	}
	// What libpng only warns of (an ancillary chunk's CRC, a missing end
	// chunk after whole image data) leaves the image as it decoded it.
	image_info info = {};
	info.size = { (int)image.width, (int)image.height };
	info.drawing = true;
	bool going = begin_image(r, &info) && put_image(r, rgba, image.width, image.height);
	free(rgba);
	if (going)
		end_image(r);
	return read_end::done;
}
