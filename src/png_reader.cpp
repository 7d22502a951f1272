// PNG image reader.
//
// libpng's reading API decodes the image a row at a time, and the rows
// go to the layout a group's rows at a time: nothing more is held, so a
// sheet costs about one row of cells (the layout's) whatever its height.
// An interlaced image comes in passes that each touch every row, so it is
// decoded whole first, as libpng's own interlace handling needs.
//
// The pixels are those of libpng's simplified reader into 8-bit RGBA (a
// palette, a colour key and a depth other than 8 expanded, 16-bit samples
// taken as sRGB-encoded and scaled, the file's gAMA corrected to sRGB,
// alpha not multiplied in), asked for with the same transforms. A grey
// image stays grey with its alpha: gamma works on each sample alike, so
// its grey is the one the RGBA pixel would have. A 1-bit grey image
// without a colour key needs none of it (its samples are 0 and 255 under
// any gamma) and is taken packed, as it is.
//
// What is ink is one rule for every kind of PNG, ink.h's.
//
// A sheet --png wrote says so in its text (png_sheet.h): its own chunk,
// or else the Comment where an editor kept that alone, before the image
// data. It is read here, once, with the image's header, and handed to
// the layout with the image's size, which reads the sheet as such.
//
// The output is what the image exported as XBM converts to: the same three
// header lines, naming the image after the file, and the same bytes, 8
// pixels a byte with the leftmost in the lowest bit, each row padded to
// whole bytes.
//
// The size is checked from the header before libpng reads it: at most
// max_side pixels a side (libpng's own limit) and settings.png_pixels in
// all (16 M, 64 MiB of RGBA where an interlaced image is held whole).
// A file damaged in its image data fails there: the rows before it have
// gone to the output (with -o, the run's failure leaves no file).
//
// libpng reports errors by longjmp: the setjmp is in decode() alone,
// whose frame holds no object with a destructor, and everything it
// changes lives in the reader's state, so it holds after the jump.

#include "png_reader.h"

#include <cerrno>
#include <cinttypes>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ink.h"
#include "messages.h"
#include "png_calls.h"
#include "png_sheet.h"
#include "source.h"

static const uint32_t max_side = png_most_side;
// What libpng may allocate for a chunk's data (a text chunk's inflated
// too), and how many text and other ancillary chunks it keeps: at most
// 32 x 4 MiB held, whatever a chunk's length claims.
static const size_t most_chunk_bytes = 4u << 20;
static const uint32_t most_kept_chunks = 32;
// The bytes at a PNG's start that hold what is checked before decoding:
// the signature and the IHDR chunk up to its interlace method.
static const size_t png_head_size = 29;

namespace {

// How libpng's rows are packed into XBM's.
enum class row_form {
	bits,        // 1-bit grey, packed, a set bit white
	grey_alpha,  // 8-bit grey and alpha
	rgba,        // 8-bit red, green, blue and alpha
};

// The reader's state: where libpng reads from, and the rows in hand.
struct png_reader {
	// The input: the run's (after the head), or bytes in memory.
	run *r;
	const input_head *head;
	size_t at;                 // of the head, the bytes given
	const unsigned char *mem;  // in memory instead: mem_n bytes
	size_t mem_n;
	int read_err;              // errno of a failed read
	char why[200];             // libpng's reason for failing

	png_structp png;
	png_infop info;
	uint32_t width, height;
	row_form form;
	size_t png_row_bytes;      // a row as libpng gives it
	size_t row_bytes;          // and in XBM's form
	unsigned char *rows;       // libpng's row; an interlaced image whole
	unsigned char *block;      // rows in XBM's form, for the layout
	size_t block_rows;         // the rows a block holds
	fzx_sheet fzx;             // a sheet of mode fzx: its metrics
};

}  // namespace

// libpng's reads: exactly n bytes, or the run fails as a file cut short
// does, keeping the cause of a failed read.
static void read_bytes(png_structp png, png_bytep p, size_t n)
{
	png_reader *st = static_cast<png_reader *>(png_get_io_ptr(png));
	while (n > 0) {
		ssize_t k;
		if (st->mem) {
			k = (ssize_t)(st->mem_n - st->at < n ? st->mem_n - st->at : n);
			memcpy(p, st->mem + st->at, (size_t)k);
			st->at += (size_t)k;
		} else {
			k = read_from_start(st->r->in, st->head, &st->at, (char *)p, n);
		}
		if (k < 0)
			st->read_err = errno_or_eio();
		if (k <= 0)
			png_error(png, "Read Error");
		p += k;
		n -= (size_t)k;
	}
}

// libpng's errors: the reason kept, then back to decode()'s setjmp.
static void png_failed(png_structp png, png_const_charp message)
{
	png_reader *st = static_cast<png_reader *>(png_get_error_ptr(png));
	snprintf(st->why, sizeof st->why, "%s", message);
	png_longjmp(png, 1);
}

// What libpng only warns of (an ancillary chunk's CRC, a missing end
// chunk after whole image data) leaves the image as it decoded it.
static void png_warned(png_structp, png_const_charp)
{
}

static uint32_t be32(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Whether an image of this size may be read; says why not.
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

// libpng's read structures for st, with the limits above; false where
// there is no memory.
static bool open_png(png_reader *st)
{
	st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, png_failed, png_warned);
	if (!st->png)
		return false;
	st->info = png_create_info_struct(st->png);
	if (!st->info) {
		png_destroy_read_struct(&st->png, nullptr, nullptr);
		return false;
	}
	png_set_read_fn(st->png, st, read_bytes);
	png_set_user_limits(st->png, max_side, max_side);
	png_set_chunk_malloc_max(st->png, most_chunk_bytes);
	// libpng keeps 2 fewer chunks than its count: at 1 it stops.
	png_set_chunk_cache_max(st->png, most_kept_chunks + 2);
	// A chunk past a limit is a benign error, which libpng would only
	// warn of, then allocate what the chunk claims anyway: an error.
	png_set_benign_errors(st->png, 0);
	return true;
}

static void close_png(png_reader *st)
{
	if (st->png)
		png_destroy_read_struct(&st->png, &st->info, nullptr);
	free(st->rows);
	free(st->block);
}

// The transforms that give the simplified reader's 8-bit pixels, and the
// form its rows then come in.
static row_form set_transforms(png_structp png, png_infop info)
{
	const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
	const bool key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
	if (type == PNG_COLOR_TYPE_GRAY && depth == 1 && !key)
		return row_form::bits;
	png_set_expand(png);
	// The file's gamma, sRGB's where it names none, to sRGB's.
	png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
	if (depth == 16)
		png_set_scale_16(png);
	if (!(type & PNG_COLOR_MASK_ALPHA) && !key)
		png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
	return type & PNG_COLOR_MASK_COLOR ? row_form::rgba : row_form::grey_alpha;
}

// A 1-bit grey row, n bytes, into XBM's: each byte's bits reversed (the
// leftmost pixel from the highest bit to the lowest) and flipped (a set
// bit white to a set bit ink), 8 bytes at a time.
static void pack_bits(const unsigned char *p, size_t n, unsigned char *row)
{
	size_t i = 0;
	for (; i + 8 <= n; i += 8) {
		uint64_t v;
		memcpy(&v, p + i, 8);
		v = ~v;
		v = (v >> 1 & 0x5555555555555555u) | (v & 0x5555555555555555u) << 1;
		v = (v >> 2 & 0x3333333333333333u) | (v & 0x3333333333333333u) << 2;
		v = (v >> 4 & 0x0f0f0f0f0f0f0f0fu) | (v & 0x0f0f0f0f0f0f0f0fu) << 4;
		memcpy(row + i, &v, 8);
	}
	for (; i < n; i++)
		row[i] = (unsigned char)mirror((unsigned char)~p[i]);
}

// Whether a pixel of S bytes (grey and alpha, or RGBA) is ink.
template <size_t S>
static inline unsigned ink_at(const unsigned char *p)
{
	return S == 4 ? is_ink_rgba(p[0], p[1], p[2], p[3]) : is_ink_rgba(p[0], p[0], p[0], p[1]);
}

// width pixels of S bytes into bits, 8 a byte, each byte made whole
// before it is stored.
template <size_t S>
static void pack_pixels(const unsigned char *p, uint32_t width, unsigned char *row)
{
	uint32_t x = 0;
	for (; x + 8 <= width; x += 8, p += 8 * S) {
		unsigned v = 0;
		for (unsigned i = 0; i < 8; i++)
			v |= ink_at<S>(p + i * S) << i;
		*row++ = (unsigned char)v;
	}
	if (x < width) {
		unsigned v = 0;
		for (unsigned i = 0; x + i < width; i++)
			v |= ink_at<S>(p + i * S) << i;
		*row = (unsigned char)v;
	}
}

// A row from libpng's form into XBM's: the leftmost pixel in the lowest
// bit, the bits past the width clear.
static void pack_row(const png_reader *st, const unsigned char *p, unsigned char *row)
{
	const uint32_t width = st->width;
	if (st->form == row_form::bits)
		pack_bits(p, st->row_bytes, row);
	else if (st->form == row_form::rgba)
		pack_pixels<4>(p, width, row);
	else
		pack_pixels<2>(p, width, row);
	if (width % 8)
		row[st->row_bytes - 1] &= (unsigned char)((1u << (width % 8)) - 1);
}

// A text chunk's bytes: an iTXt's (compression 1 or 2) are in
// itxt_length.
static size_t text_bytes(const png_text &t)
{
	return t.compression > 0 ? t.itxt_length : t.text_length;
}

// An FZX sheet's metrics, into *m; false where its text lacks them.
static bool find_fzx_metrics(const png_textp text, int n, uint64_t last, fzx_sheet *m)
{
	for (int i = 0; i < n; i++)
		if (strcmp(text[i].key, fzx_sheet_key) == 0 &&
		    read_fzx_sheet(text[i].text, text_bytes(text[i]), last > 255 ? 0 : (int)last, m))
			return true;
	return false;
}

// What a sheet --png wrote says of itself, into ii: its own chunk first,
// else the Comment; and an FZX sheet's metrics, into st->fzx.
static void find_sheet(png_reader *st, image_info *ii)
{
	png_textp text;
	const int n = png_get_text(st->png, st->info, &text, nullptr);
	sheet_note note;
	for (int comment = 0; comment < 2; comment++)
		for (int i = 0; i < n; i++)
			if (strcmp(text[i].key, comment ? "Comment" : sheet_key) == 0 &&
			    read_sheet_note(text[i].text, text_bytes(text[i]), comment == 1, &note)) {
				ii->sheet = true;
				ii->sheet_mode = note.mode;
				ii->sheet_first = (int)note.first;
				ii->sheet_groups = (note.last - note.first) / (uint64_t)group_codes(note.mode) + 1;
				if (note.mode == mode_fzx && note.first == fzx_first &&
				    find_fzx_metrics(text, n, note.last, &st->fzx))
					ii->fzx_metrics = &st->fzx;
				return;
			}
}

namespace {

// How decode() ended.
enum class decode_end {
	done,      // every row went to the layout, or it took no more
	damaged,   // libpng failed, st->why says why
	told,      // refused or out of memory, as told
};

}  // namespace

// Hands the block's first n rows to the layout; false once it takes no
// more.
static bool put_block(png_reader *st, size_t n)
{
	return take_rows(st->r, st->block, n * st->row_bytes);
}

// The whole reading, after the check of the header's size. libpng's
// longjmp comes back here.
static decode_end decode(png_reader *st)
{
	png_structp png = st->png;
	png_infop info = st->info;
	if (setjmp(png_jmpbuf(png)))
		return decode_end::damaged;
	png_read_info(png, info);
	// libpng reads an IHDR only where it comes first, whole: the one
	// whose size was checked.
	st->width = png_get_image_width(png, info);
	st->height = png_get_image_height(png, info);
	st->form = set_transforms(png, info);
	const int passes = png_set_interlace_handling(png);
	png_read_update_info(png, info);
	st->png_row_bytes = png_get_rowbytes(png, info);
	st->row_bytes = ((size_t)st->width + 7) / 8;
	const size_t held = passes > 1 ? st->height : 1;
	// The rows of a group at a time: what the layout takes for a
	// character of the column, and within a row of cells of a sheet,
	// which the layout itself holds.
	st->block_rows = (size_t)group_size(st->r->set->mode);
	st->rows = (unsigned char *)calloc(held, st->png_row_bytes);
	st->block = (unsigned char *)malloc(st->block_rows * st->row_bytes);
	if (!st->rows || !st->block) {
		report(st->r->msg, st->r->in->name, nullptr, ENOMEM);
		return decode_end::told;
	}
	for (int pass = 1; pass < passes; pass++)
		for (uint32_t y = 0; y < st->height; y++)
			png_read_row(png, st->rows + (size_t)y * st->png_row_bytes, nullptr);
	image_info ii = {};
	ii.size = { (int)st->width, (int)st->height };
	ii.drawing = true;
	find_sheet(st, &ii);
	size_t n = 0;
	for (uint32_t y = 0; y < st->height; y++) {
		unsigned char *row = st->rows + (passes > 1 ? (size_t)y * st->png_row_bytes : 0);
		png_read_row(png, row, nullptr);
		// The image is begun once its first row has come: an image
		// whose data fails from the start writes nothing.
		if (y == 0 && !begin_image(st->r, &ii))
			return decode_end::done;
		pack_row(st, row, st->block + n * st->row_bytes);
		if (++n == st->block_rows) {
			if (!put_block(st, n))
				return decode_end::done;
			n = 0;
		}
	}
	if (n && !put_block(st, n))
		return decode_end::done;
	end_image(st->r);
	return decode_end::done;
}

source_end read_png(run *r, const input_head *head)
{
	const char *name = r->in->name;
	if (!check_header_size(r, head))
		return read_end::failed;
	char why[200];
	if (!load_png(why, sizeof why)) {
		tell(r->msg, "%s: %s", name, why);
		return read_end::failed;
	}
	png_reader *st;
	if (!make_state(&st)) {
		report(r->msg, name, nullptr, ENOMEM);
		return read_end::failed;
	}
	st->r = r;
	st->head = head;
	if (!open_png(st)) {
		free_state(&st);
		report(r->msg, name, nullptr, ENOMEM);
		return read_end::failed;
	}
	const decode_end end = decode(st);
	const int read_err = st->read_err;
	if (end == decode_end::damaged && !read_err)
		tell(r->msg, "%s: not a valid PNG image: %s", name, st->why);
	close_png(st);
	free_state(&st);
	if (end == decode_end::damaged && read_err)
		return read_failed(read_err);
	return end == decode_end::done ? read_end::done : read_end::failed;
}

// The chunks up to the image data; false where libpng fails there.
static bool read_texts(png_reader *st, void (*take)(void *ctx, const png_text_chunk *t), void *ctx)
{
	png_structp png = st->png;
	png_infop info = st->info;
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_read_info(png, info);
	png_textp text;
	int n = png_get_text(png, info, &text, nullptr);
	for (int i = 0; i < n; i++) {
		png_text_chunk t = { text[i].key, text[i].text, text_bytes(text[i]) };
		take(ctx, &t);
	}
	return true;
}

bool png_text_chunks(const unsigned char *p, size_t n, void (*take)(void *ctx, const png_text_chunk *t), void *ctx)
{
	char why[200];
	png_reader *st;
	if (!load_png(why, sizeof why) || !make_state(&st))
		return false;
	st->mem = p;
	st->mem_n = n;
	bool ok = open_png(st) && read_texts(st, take, ctx);
	close_png(st);
	free_state(&st);
	return ok;
}
