// PNG sheet encoder.
//
// The sheet is the layout --grid reads: cells 8 pixels wide and one group
// high (8 rows in mode 32, a character; 6 rows in mode 64, a pair of 4x6
// characters side by side), 16 across, filled left to right and row by
// row. Its text chunks say what it holds (see png_sheet.h), so that the
// PNG reader reads it back as this sheet. It is saved as 1-bit grey,
// where a sample of 0 is black (ink) and 1 white (paper), and each row's
// pixels are packed from the highest bit: a cell's row is one whole byte
// of the PNG row, the group's byte with its bit order reversed and its
// bits flipped. The PNG reader takes black as ink (grey below 128,
// opaque) and so gives back the bytes.
//
// The height comes first in the file, so the sheet is built whole before
// libpng writes it; it is held at one bit a pixel, at most 2 MiB. The
// limits are the PNG reader's: at most max_side pixels a side and
// max_pixels in all, so that every sheet written can be read again.
//
// libpng reports errors by longjmp: the setjmp is in write_png alone,
// whose frame holds nothing that needs cleaning up but what is freed
// after it returns.

#include "png_sheet.h"

#include <cerrno>
#include <cinttypes>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "png_calls.h"
#include "run.h"

static const uint64_t max_side = png_most_side;
static const uint64_t max_pixels = png_most_pixels;
static const uint64_t cells_across = 16;

namespace {

// The sheet's pixels, one bit a pixel, as PNG packs them.
struct sheet_image {
	uint32_t width;
	uint32_t height;
	size_t row_bytes;        // one byte a cell across
	unsigned char *bits;     // height rows of row_bytes, malloc'd
};

// The PNG file as libpng writes it, and where its failure is told.
struct sheet_buffer {
	unsigned char *data;     // malloc'd, grown by doubling
	size_t size;
	size_t cap;
	png_sheet *out;
};

}  // namespace

static void say(png_sheet *out, const char *form, ...) __attribute__((format(printf, 2, 3)));
static void say(png_sheet *out, const char *form, ...)
{
	va_list ap;
	va_start(ap, form);
	vsnprintf(out->error, sizeof out->error, form, ap);
	va_end(ap);
}

// libpng's errors: the message kept, then back to write_png's setjmp.
static void png_failed(png_structp png, png_const_charp message)
{
	sheet_buffer *b = (sheet_buffer *)png_get_error_ptr(png);
	say(b->out, "cannot write the PNG sheet: %s", message);
	png_longjmp(png, 1);
}

// Nothing the encoder writes draws a warning; none is worth telling.
static void png_warned(png_structp, png_const_charp)
{
}

static void append_bytes(png_structp png, png_bytep p, size_t n)
{
	sheet_buffer *b = (sheet_buffer *)png_get_io_ptr(png);
	if (n > b->cap - b->size) {
		size_t cap = b->cap ? b->cap : 4096;
		while (n > cap - b->size) {
			if (cap > SIZE_MAX / 2)
				png_error(png, "the sheet is too large to hold");
			cap *= 2;
		}
		unsigned char *grown = (unsigned char *)realloc(b->data, cap);
		if (!grown)
			png_error(png, strerror(ENOMEM));
		b->data = grown;
		b->cap = cap;
	}
	memcpy(b->data + b->size, p, n);
	b->size += n;
}

static void flush_nothing(png_structp)
{
}

// Draws the groups into the sheet; every pixel not drawn is paper.
static void draw_groups(const unsigned char *groups, size_t n, size_t step, sheet_image *im)
{
	memset(im->bits, 0xff, im->row_bytes * im->height);
	for (size_t i = 0; i < n; i++) {
		const size_t g = i / step, row = (g / cells_across) * step + i % step;
		// A set bit is white in the PNG: ink is the bits cleared.
		im->bits[row * im->row_bytes + g % cells_across] = (unsigned char)~mirror(groups[i]);
	}
}

const char sheet_key[] = "fontdefb sheet";
static const char comment_lead[] = "fontdefb sheet: ";

// A decimal number of at most 19 digits from *p, no further than end;
// false where there is none.
static bool read_number(const char **p, const char *end, uint64_t *v)
{
	const char *s = *p;
	*v = 0;
	for (; s < end && *s >= '0' && *s <= '9' && s - *p < 19; s++)
		*v = *v * 10 + (uint64_t)(*s - '0');
	if (s == *p || (s < end && *s >= '0' && *s <= '9'))
		return false;
	*p = s;
	return true;
}

// Whether the text from *p starts with word; past it where so.
static bool read_word(const char **p, const char *end, const char *word)
{
	const size_t n = strlen(word);
	if ((size_t)(end - *p) < n || memcmp(*p, word, n) != 0)
		return false;
	*p += n;
	return true;
}

bool read_sheet_note(const char *text, size_t n, bool comment, sheet_note *note)
{
	const char *p = text, *end = text + n;
	uint64_t first, last, mode;
	if ((comment && !read_word(&p, end, comment_lead)) || !read_word(&p, end, "codes ") ||
	    !read_number(&p, end, &first) || !read_word(&p, end, " to ") || !read_number(&p, end, &last) ||
	    !read_word(&p, end, ", mode "))
		return false;
	// Mode fzx is written as its word: the number mode_fzx stands for is
	// no mode.
	if (read_word(&p, end, "fzx"))
		mode = mode_fzx;
	else if (!read_number(&p, end, &mode) || mode == (uint64_t)mode_fzx)
		return false;
	if (p != end)
		return false;
	if (first > 65535 || last < first || mode > 999)
		return false;
	*note = { first, last, (int)mode };
	return true;
}

// The Title, where there is one, and the note twice: in its own chunk and
// in the Comment; an FZX sheet's metrics, where there are some.
static void set_text(png_structp png, png_infop info, const char *title, const sheet_note *note,
		     const char *metrics)
{
	char own[96], comment[128];
	snprintf(own, sizeof own, "codes %" PRIu64 " to %" PRIu64 ", mode %s", note->first, note->last,
		 sheet_mode_word(note->mode).text);
	snprintf(comment, sizeof comment, "%s%s", comment_lead, own);
	png_text text[4];
	int k = 0;
	const char *const keys[] = { "Title", sheet_key, "Comment", fzx_sheet_key };
	const char *const values[] = { title, own, comment, metrics };
	for (int i = 0; i < 4; i++) {
		if (!values[i])
			continue;
		memset(&text[k], 0, sizeof text[k]);
		text[k].compression = PNG_TEXT_COMPRESSION_NONE;
		text[k].key = (png_charp)keys[i];
		text[k].text = (png_charp)values[i];
		text[k].text_length = strlen(values[i]);
		k++;
	}
	if (k > 0)
		png_set_text(png, info, text, k);
}

// The sheet through libpng into b; b->out->error says why it failed.
static bool write_png(const sheet_image *im, const char *title, const sheet_note *note, const char *metrics,
		      sheet_buffer *b)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, b, png_failed, png_warned);
	if (!png) {
		say(b->out, "cannot write the PNG sheet: %s", strerror(ENOMEM));
		return false;
	}
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_write_struct(&png, nullptr);
		say(b->out, "cannot write the PNG sheet: %s", strerror(ENOMEM));
		return false;
	}
	// png and info are not changed past this point, so they hold after
	// a longjmp.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, b, append_bytes, flush_nothing);
	png_set_IHDR(png, info, im->width, im->height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
		     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	set_text(png, info, title, note, metrics);
	png_write_info(png, info);
	for (uint32_t y = 0; y < im->height; y++)
		png_write_row(png, im->bits + (size_t)y * im->row_bytes);
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return true;
}

// The image drawn, with its text, as a PNG into out; out->error says why
// it failed.
static bool finish_sheet(const sheet_image *im, const char *title, const sheet_note *note, const char *metrics,
			 png_sheet *out)
{
	sheet_buffer b = { nullptr, 0, 0, out };
	if (!write_png(im, title, note, metrics, &b)) {
		free(b.data);
		return false;
	}
	out->data = b.data;
	out->size = b.size;
	return true;
}

bool sheet_fits(uint64_t n, int mode, char *why, size_t size)
{
	const uint64_t step = (uint64_t)group_size(mode);
	const uint64_t count = n / step + (n % step != 0);
	const uint64_t rows = count / cells_across + (count % cells_across != 0);
	const uint64_t width = 8 * (count < cells_across ? count : cells_across);
	// rows * step is about n / 16: no overflow; width * height is
	// reckoned only once the height is known to be small.
	const uint64_t height = rows * step;
	if (width <= max_side && height <= max_side && width * height <= max_pixels)
		return true;
	snprintf(why, size, "the PNG sheet would be %" PRIu64 " x %" PRIu64 " pixels, %" PRIu64 " groups; the PNG "
		 "reader reads at most %" PRIu64 " pixels a side and %" PRIu64 " M pixels in all", width, height, count,
		 max_side, max_pixels >> 20);
	return false;
}

bool encode_sheet(const unsigned char *groups, size_t n, int mode, uint64_t first, const char *title,
		  png_sheet *out)
{
	out->data = nullptr;
	out->size = 0;
	out->error[0] = '\0';
	if (mode != 32 && mode != 64) {
		say(out, "cannot draw a PNG sheet in mode %d: the modes are 32 and 64", mode);
		return false;
	}
	if (n == 0) {
		say(out, "cannot draw a PNG sheet of no characters: a PNG image is at least one pixel across");
		return false;
	}
	if (!sheet_fits(n, mode, out->error, sizeof out->error))
		return false;
	if (!load_png(out->error, sizeof out->error))
		return false;
	const uint64_t step = (uint64_t)group_size(mode);
	const uint64_t count = n / step + (n % step != 0);
	const uint64_t rows = count / cells_across + (count % cells_across != 0);
	const uint64_t width = 8 * (count < cells_across ? count : cells_across);
	const uint64_t height = rows * step;
	sheet_image im;
	im.width = (uint32_t)width;
	im.height = (uint32_t)height;
	im.row_bytes = (size_t)(width / 8);
	im.bits = (unsigned char *)malloc(im.row_bytes * im.height);
	if (!im.bits) {
		say(out, "cannot draw the PNG sheet: %s", strerror(ENOMEM));
		return false;
	}
	draw_groups(groups, n, (size_t)step, &im);
	const sheet_note note = { first, first + count * (uint64_t)group_codes(mode) - 1, mode };
	const bool ok = finish_sheet(&im, title, &note, nullptr, out);
	free(im.bits);
	return ok;
}

bool read_fzx_sheet(const char *text, size_t n, int last, fzx_sheet *m)
{
	const char *p = text, *end = text + n;
	uint64_t height, tracking, cw, ch;
	if (last < fzx_first || last > fzx_last_most || !read_word(&p, end, "height ") ||
	    !read_number(&p, end, &height) || !read_word(&p, end, ", tracking ") || !read_number(&p, end, &tracking) ||
	    !read_word(&p, end, ", cells ") || !read_number(&p, end, &cw) || !read_word(&p, end, "x") ||
	    !read_number(&p, end, &ch) || !read_word(&p, end, ", width shift kern:"))
		return false;
	if (height > fzx_height_most || tracking > 255 || cw < 1 || cw > fzx_width_most || ch < 1 ||
	    ch > fzx_sheet_rows_most)
		return false;
	*m = {};
	m->height = (int)height;
	m->tracking = (int)tracking;
	m->last = last;
	m->cell_w = (int)cw;
	m->cell_h = (int)ch;
	for (int c = fzx_first; c <= last; c++) {
		uint64_t w, sh, k;
		if (!read_word(&p, end, c == fzx_first ? " " : "; ") || !read_number(&p, end, &w) ||
		    !read_word(&p, end, " ") || !read_number(&p, end, &sh) || !read_word(&p, end, " ") ||
		    !read_number(&p, end, &k))
			return false;
		if (w < 1 || w > cw || sh > fzx_shift_most || k > fzx_kern_most)
			return false;
		m->width[c - fzx_first] = (unsigned char)w;
		m->shift[c - fzx_first] = (unsigned char)sh;
		m->kern[c - fzx_first] = (unsigned char)k;
	}
	return p == end;
}

bool encode_fzx_sheet(const fzx_font *f, const char *title, png_sheet *out)
{
	out->data = nullptr;
	out->size = 0;
	out->error[0] = '\0';
	const int count = f->last - fzx_first + 1;
	int cw = 1, ch = f->height > 0 ? f->height : 1;
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &x = fzx_of(f, c);
		cw = x.width > cw ? x.width : cw;
		ch = x.shift + x.rows > ch ? x.shift + x.rows : ch;
	}
	if (ch > fzx_sheet_rows_most) {
		say(out, "cannot draw a PNG sheet of characters reaching %d rows down: a cell holds at most %d", ch,
		    fzx_sheet_rows_most);
		return false;
	}
	if (!load_png(out->error, sizeof out->error))
		return false;
	const int across = count < (int)cells_across ? count : (int)cells_across;
	const int down = (count + (int)cells_across - 1) / (int)cells_across;
	sheet_image im;
	im.width = (uint32_t)(cw * across);
	im.height = (uint32_t)(ch * down);
	im.row_bytes = (im.width + 7) / 8;
	im.bits = (unsigned char *)malloc(im.row_bytes * im.height);
	// The metrics: at most "16 15 3; " a code.
	char *metrics = (char *)malloc(96 + 10 * (size_t)count);
	if (!im.bits || !metrics) {
		free(im.bits);
		free(metrics);
		say(out, "cannot draw the PNG sheet: %s", strerror(ENOMEM));
		return false;
	}
	memset(im.bits, 0xff, im.row_bytes * im.height);
	int at = sprintf(metrics, "height %d, tracking %d, cells %dx%d, width shift kern:", f->height, f->tracking, cw,
			 ch);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &x = fzx_of(f, c);
		at += sprintf(metrics + at, "%s%d %d %d", c == fzx_first ? " " : "; ", x.width, x.shift, x.kern);
		const int i = c - fzx_first;
		const size_t x0 = (size_t)(i % (int)cells_across * cw), y0 = (size_t)(i / (int)cells_across * ch);
		for (int y = 0; y < x.rows; y++) {
			const uint16_t row = f->pool[x.at + (uint32_t)y];
			unsigned char *line = im.bits + (y0 + (size_t)x.shift + (size_t)y) * im.row_bytes;
			// A set bit is white in the PNG: ink is the bits cleared.
			for (int px = 0; px < x.width; px++)
				if (row >> (15 - px) & 1)
					line[(x0 + (size_t)px) / 8] &= (unsigned char)~(0x80 >> ((x0 + (size_t)px) % 8));
		}
	}
	const sheet_note note = { (uint64_t)fzx_first, (uint64_t)f->last, mode_fzx };
	const bool ok = finish_sheet(&im, title, &note, metrics, out);
	free(im.bits);
	free(metrics);
	return ok;
}
