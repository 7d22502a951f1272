// PNG image reader.
//
// libpng turns every PNG (palette, grey or colour, 1 to 16 bits, with or
// without transparency) into rows of 8-bit RGBA pixels. A pixel is ink
// where it is darker than middle grey once laid on white paper, so a
// transparent background is paper whatever colour its pixels keep; its
// grey is the Rec. 601 luma, as ppmtopgm and ImageMagick's Rec601Luma
// weigh the channels.
//
// The output is what the image exported as XBM (the README's recipes, or
// `convert font.png font.xbm` for a black-and-white image) converts to:
// the same three header lines, naming the image after the file, and the
// same bytes, 8 pixels a byte with the leftmost in the lowest bit, each
// row padded to whole bytes.
//
// Rows are handed on as they are decoded, so memory does not grow with
// the height; an interlaced image comes in seven passes over the whole of
// it and is collected first, a bit a pixel. A black-and-white image of
// 1-bit grey, as ImageMagick and Pillow save one, is taken a byte at a
// time as libpng gives it.
//
// libpng reports a damaged file by longjmp: between the setjmp and the end
// of the reading, every state is in rd, which lives outside the frames it
// leaves, and nothing here has a destructor.

#include "png_reader.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

#include "defb_writer.h"
#include "layout.h"
#include "messages.h"

// The widest image that is read, as libpng's own default: its rows take
// some 20 MB here and in libpng. A font sheet is a few thousand pixels wide.
static const png_uint_32 max_width = 1000000;
// An interlaced image is held whole, a bit a pixel, up to this size.
static const uint64_t max_held = 64u << 20;
// Rows are handed on in blocks of about this size.
static const size_t block_size = 8192;

static unsigned char inbuf[1 << 16];   // input block

struct png_reader_state {
	const font_input *in = nullptr;
	const font_messages *msg = nullptr;
	png_structp png = nullptr;
	png_infop info = nullptr;
	size_t have = 0, at = 0;       // bytes in inbuf, and those used
	bool ended = false;            // the input has ended
	int read_err = 0;              // errno of a failed read
	bool cut_short = false;        // the input ended inside the image
	char why[256] = "";            // libpng's text for a damaged file
	bool bilevel = false;          // 1-bit grey, not interlaced: rows as they are
	unsigned char *rgba = nullptr; // a decoded row
	unsigned char *block = nullptr;  // rows in XBM's form, to hand on
	size_t block_rows = 0;         // how many it holds
	unsigned char *held = nullptr; // an interlaced image in XBM's form
	image_size size = { 0, 0 };
};
static png_reader_state rd;

static void fail_png(png_structp png, png_const_charp text)
{
	if (!rd.why[0])
		snprintf(rd.why, sizeof rd.why, "%s", text);
	png_longjmp(png, 1);
}

// libpng's warnings are about chunks that do not change the pixels (a
// colour profile it does not like, an unknown chunk's damage).
static void ignore_warning(png_structp, png_const_charp)
{
}

static void read_input(png_structp png, png_bytep p, size_t n)
{
	while (n > 0) {
		if (rd.at == rd.have) {
			if (rd.ended) {
				rd.cut_short = true;
				png_error(png, "the file ends inside the image");
			}
			ssize_t r = rd.in->read(rd.in->ctx, (char *)inbuf, sizeof inbuf);
			if (r < 0 && errno == EINTR)
				continue;
			if (r < 0) {
				rd.read_err = errno_or_eio();
				png_error(png, "read failed");
			}
			rd.have = (size_t)r;
			rd.at = 0;
			rd.ended = r == 0;
			continue;
		}
		size_t k = rd.have - rd.at < n ? rd.have - rd.at : n;
		memcpy(p, inbuf + rd.at, k);
		rd.at += k;
		p += k;
		n -= k;
	}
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

// The three lines an XBM file of the image begins with, as comments.
static void echo_xbm_header(const char *path, png_uint_32 width, png_uint_32 height)
{
	char name[256], line[320];
	name_image(path, name, sizeof name);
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

// Every image as 8-bit RGBA.
static void ask_for_rgba(png_structp png, png_infop info)
{
	int type = png_get_color_type(png, info);
	if (type == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(png);
	if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
		png_set_expand_gray_1_2_4_to_8(png);
	if (png_get_valid(png, info, PNG_INFO_tRNS))
		png_set_tRNS_to_alpha(png);
	if (png_get_bit_depth(png, info) == 16)
		png_set_strip_16(png);
	if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_gray_to_rgb(png);
	if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
		png_set_filler(png, 0xff, PNG_FILLER_AFTER);
	png_read_update_info(png, info);
}

// Whether an RGBA pixel is ink: its luma (0.299 R + 0.587 G + 0.114 B,
// in 256ths), laid on white by its alpha, below half of white.
static inline bool is_ink(const unsigned char *p)
{
	unsigned luma = (77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8;
	return luma * p[3] + 255u * (255u - p[3]) < 128u * 255u;
}

// The n pixels of a decoded row, the first at column x0 and each step
// columns after the last, set as ink into row (XBM's order).
static void set_ink(unsigned char *row, const unsigned char *rgba, png_uint_32 n, png_uint_32 x0,
		    png_uint_32 step)
{
	for (png_uint_32 i = 0, x = x0; i < n; i++, x += step)
		if (is_ink(rgba + 4 * (size_t)i))
			row[x >> 3] |= (unsigned char)(1u << (x & 7));
}

// A byte of 1-bit grey (0 black, the leftmost pixel in the highest bit)
// in XBM's form (1 ink, the leftmost pixel in the lowest bit).
struct bilevel_table {
	unsigned char at[256];
	constexpr bilevel_table() : at()
	{
		for (int v = 0; v < 256; v++)
			for (int b = 0; b < 8; b++)
				if (!(v & 0x80 >> b))
					at[v] |= (unsigned char)(1 << b);
	}
};
static constexpr bilevel_table from_bilevel;

// A row of 1-bit grey, turned into XBM's form where it is; the bits past
// the width, which libpng leaves as the file has them, are cleared.
static void turn_bilevel(unsigned char *row, png_uint_32 width, size_t row_bytes)
{
	for (size_t j = 0; j < row_bytes; j++)
		row[j] = from_bilevel.at[row[j]];
	if (width % 8)
		row[row_bytes - 1] &= (unsigned char)((1u << (width % 8)) - 1);
}

// Row by row, handed on a block at a time.
static void read_rows(png_uint_32 width, png_uint_32 height, size_t row_bytes)
{
	for (png_uint_32 y = 0; y < height && !output_error();) {
		size_t k = height - y < rd.block_rows ? height - y : rd.block_rows;
		memset(rd.block, 0, k * row_bytes);
		for (size_t i = 0; i < k; i++, y++) {
			unsigned char *row = rd.block + i * row_bytes;
			if (rd.bilevel) {
				png_read_row(rd.png, row, nullptr);
				turn_bilevel(row, width, row_bytes);
			} else {
				png_read_row(rd.png, rd.rgba, nullptr);
				set_ink(row, rd.rgba, width, 0, 1);
			}
		}
		put_rows(rd.block, k * row_bytes);
	}
}

// Adam7's seven passes, each a smaller image of every so many pixels,
// gathered into the whole before it is handed on.
static void read_passes(png_uint_32 width, png_uint_32 height, size_t row_bytes)
{
	for (int pass = 0; pass < 7; pass++) {
		png_uint_32 cols = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
		if (cols == 0 || rows == 0)
			continue;   // libpng skips an empty pass
		for (png_uint_32 r = 0; r < rows; r++) {
			png_read_row(rd.png, rd.rgba, nullptr);
			png_uint_32 y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
			set_ink(rd.held + (size_t)y * row_bytes, rd.rgba, cols, PNG_PASS_START_COL(pass),
				1u << PNG_PASS_COL_SHIFT(pass));
		}
	}
	for (uint64_t at = 0, n = (uint64_t)height * row_bytes; at < n && !output_error(); at += block_size)
		put_rows(rd.held + at, n - at < block_size ? (size_t)(n - at) : block_size);
}

static void forget_png(void)
{
	if (rd.png)
		png_destroy_read_struct(&rd.png, rd.info ? &rd.info : nullptr, nullptr);
	free(rd.rgba);
	free(rd.block);
	free(rd.held);
	rd.png = nullptr;
	rd.info = nullptr;
	rd.rgba = rd.block = rd.held = nullptr;
}

// What went wrong, once libpng has given up.
static void report_failure(void)
{
	const char *name = rd.in->name;
	char what[320];
	if (rd.read_err) {
		report(rd.msg, name, nullptr, rd.read_err);
		return;
	}
	if (rd.cut_short)
		snprintf(what, sizeof what, "the PNG image is cut short");
	else if (rd.why[0])
		snprintf(what, sizeof what, "the PNG image is damaged: %s", rd.why);
	else
		snprintf(what, sizeof what, "the PNG image cannot be read");
	report(rd.msg, name, what, 0);
}

// The image's size is checked before any row is read, so that nothing is
// written for an image that cannot be read.
static bool check_png_size(png_uint_32 width, png_uint_32 height, int interlace)
{
	char what[200];
	uint64_t bytes = ((uint64_t)width + 7) / 8 * height;
	if (width > max_width) {
		snprintf(what, sizeof what, "the PNG image is %lu pixels wide, more than the %lu this tool reads",
			 (unsigned long)width, (unsigned long)max_width);
		report(rd.msg, rd.in->name, what, 0);
		return false;
	}
	if (interlace != PNG_INTERLACE_NONE && bytes > max_held) {
		snprintf(what, sizeof what, "the PNG image is interlaced and too large to hold (%lu x %lu pixels): "
			 "save it without interlacing", (unsigned long)width, (unsigned long)height);
		report(rd.msg, rd.in->name, what, 0);
		return false;
	}
	return true;
}

read_end read_png(const settings *, const font_input *in, const font_messages *msg, image_size *size)
{
	rd = png_reader_state{};
	rd.in = in;
	rd.msg = msg;
	*size = { 0, 0 };
	rd.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_png, ignore_warning);
	if (rd.png)
		rd.info = png_create_info_struct(rd.png);
	if (!rd.info) {
		forget_png();
		report(msg, in->name, nullptr, ENOMEM);
		return read_end::failed;
	}
	if (setjmp(png_jmpbuf(rd.png))) {
		*size = rd.size;
		forget_png();
		report_failure();
		return read_end::failed;
	}
	png_set_read_fn(rd.png, nullptr, read_input);
	// A PNG's own limits; the width is checked below, with a message.
	png_set_user_limits(rd.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
	png_read_info(rd.png, rd.info);
	png_uint_32 width = png_get_image_width(rd.png, rd.info), height = png_get_image_height(rd.png, rd.info);
	int interlace = png_get_interlace_type(rd.png, rd.info);
	rd.size = { (int)width, (int)height };
	*size = rd.size;
	if (!check_png_size(width, height, interlace)) {
		forget_png();
		return read_end::failed;
	}
	size_t row_bytes = ((size_t)width + 7) / 8;
	rd.bilevel = interlace == PNG_INTERLACE_NONE && png_get_color_type(rd.png, rd.info) == PNG_COLOR_TYPE_GRAY &&
		     png_get_bit_depth(rd.png, rd.info) == 1 && !png_get_valid(rd.png, rd.info, PNG_INFO_tRNS);
	if (rd.bilevel) {
		png_read_update_info(rd.png, rd.info);
		if (png_get_rowbytes(rd.png, rd.info) != row_bytes)
			png_error(rd.png, "libpng does not give its pixels as 1-bit grey");
	} else {
		ask_for_rgba(rd.png, rd.info);
		if (png_get_channels(rd.png, rd.info) != 4 || png_get_bit_depth(rd.png, rd.info) != 8 ||
		    png_get_rowbytes(rd.png, rd.info) != 4 * (size_t)width)
			png_error(rd.png, "libpng does not give its pixels as RGBA");
	}
	rd.block_rows = row_bytes < block_size ? block_size / row_bytes : 1;
	rd.rgba = (unsigned char *)malloc(rd.bilevel ? 1 : 4 * (size_t)width);
	rd.block = (unsigned char *)malloc(rd.block_rows * row_bytes);
	if (interlace != PNG_INTERLACE_NONE)
		rd.held = (unsigned char *)calloc(height, row_bytes);
	if (!rd.rgba || !rd.block || (interlace != PNG_INTERLACE_NONE && !rd.held)) {
		forget_png();
		report(msg, in->name, nullptr, ENOMEM);
		return read_end::failed;
	}

	echo_xbm_header(in->name, width, height);
	image_info info = {};
	info.size = rd.size;
	info.drawing = true;
	begin_image(&info);
	if (interlace == PNG_INTERLACE_NONE)
		read_rows(width, height, row_bytes);
	else
		read_passes(width, height, row_bytes);
	// The rest of the file, up to its end chunk, must be whole too.
	if (!output_error())
		png_read_end(rd.png, nullptr);
	forget_png();
	if (!output_error())
		end_image();
	return read_end::done;
}
