// Font files read through FreeType 2: TrueType, OpenType (and the first
// face of a collection), WOFF, WOFF2 where this FreeType has it, OTB,
// PCF, BDF, Windows FNT and FON. This file decodes; font_cells.cpp
// chooses the size among those listed here and places the glyphs.
//
// Each code is looked up in the face's Unicode charmap where it has one,
// else in the charmap it has (a BDF or PCF without a Unicode registry: its
// own encoding), and loaded as a monochrome bitmap. A glyph's metrics are
// those FreeType gives a loaded glyph before it renders it (for an
// outline, the bitmap it would make); its bitmap is rendered after, from
// the glyph as its metrics loaded it, kept (FT_Get_Glyph) rather than
// loaded twice. The ascent is the size's ascender in whole pixels.
//
// A bitmap font's sizes are the strikes of its face; a FON holds one size
// a face, so its faces are its sizes. A grey glyph is ink where it
// covers at least half a pixel; a colour one by the rule the PNG reader
// follows (ink.h).
//
// A regular file is read in place, through a stream of the tool's own
// that reads by offset (pread), so that only the tables FreeType asks for
// are read. Not mapped: a mapping of a file cut underneath dies of
// SIGBUS, where a read by offset comes back short and fails the run with
// a message.
//
// FreeType allocates through a memory object of the draw's own, which
// counts what it holds against font_memory_budget and fails an
// allocation past it: a BDF makes every glyph's bitmap as it is opened,
// and a WOFF's tables are inflated whole, each to the size it claims.
//
// This FreeType is built without its error strings, so the common errors
// are named here.
//
// FreeType is loaded when a font file needs it, not with the tool: linked,
// it and the libraries it pulls in (brotli for WOFF2) add a tenth of a
// millisecond to every run, a seventh of converting the 8x8 sample.

#include "font_cells.h"
#include "font_file.h"
#include "ink.h"
#include "load_once.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_SYSTEM_H

namespace {

// The FreeType calls made here, each through a pointer that load_freetype
// sets once a process: the names below stand for those pointers.
#define FREETYPE_CALLS(X)                                                                                   \
	X(FT_New_Library) X(FT_Add_Default_Modules) X(FT_Done_Library) X(FT_Open_Face) X(FT_Done_Face) X(FT_Get_Char_Index)       \
	X(FT_Get_Font_Format) X(FT_Load_Glyph) X(FT_Select_Charmap) X(FT_Set_Charmap) X(FT_Select_Size)    \
	X(FT_Set_Pixel_Sizes) X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Get_Glyph) X(FT_Glyph_To_Bitmap)      \
	X(FT_Done_Glyph)
#define DECLARE_CALL(f) decltype(&f) call_##f;
FREETYPE_CALLS(DECLARE_CALL)

// The library, loaded by the first run that needs it.
loaded_library freetype;

void load_freetype_calls()
{
	void *lib = open_library(&freetype, "libfreetype.so.6", "FreeType");
	if (!lib)
		return;
#define LOAD_CALL(f)                                                                      \
	if (!(call_##f = (decltype(call_##f))find_call(&freetype, lib, "FreeType", #f))) \
		return;
	FREETYPE_CALLS(LOAD_CALL)
}

// Loads the library and its calls; false with why set where it cannot be.
bool load_freetype(char *why)
{
	if (load_once(&freetype, load_freetype_calls))
		return true;
	snprintf(why, font_error_size, "%s", freetype.failure);
	return false;
}

#define FT_New_Library call_FT_New_Library
#define FT_Add_Default_Modules call_FT_Add_Default_Modules
#define FT_Done_Library call_FT_Done_Library
#define FT_Open_Face call_FT_Open_Face
#define FT_Done_Face call_FT_Done_Face
#define FT_Get_Char_Index call_FT_Get_Char_Index
#define FT_Get_Font_Format call_FT_Get_Font_Format
#define FT_Load_Glyph call_FT_Load_Glyph
#define FT_Select_Charmap call_FT_Select_Charmap
#define FT_Set_Charmap call_FT_Set_Charmap
#define FT_Select_Size call_FT_Select_Size
#define FT_Set_Pixel_Sizes call_FT_Set_Pixel_Sizes
#define FT_Get_First_Char call_FT_Get_First_Char
#define FT_Get_Next_Char call_FT_Get_Next_Char
#define FT_Get_Glyph call_FT_Get_Glyph
#define FT_Glyph_To_Bitmap call_FT_Glyph_To_Bitmap
#define FT_Done_Glyph call_FT_Done_Glyph

// The sizes a font can list, at most.
const int most_sizes = 256;

// Blocks of the file read in place, kept in memory: where its stream is
// not in memory FreeType reads a table a few bytes at a time, and a read
// by offset for each (200 for a TrueType font's 96 characters, 600 for
// unifont's) costs more than the rest of the conversion. A few blocks, as
// FreeType reads from a few places in turn (an index and its data).
const int cache_blocks = 8;
const size_t block_bytes = 4096;
struct block_cache {
	uint64_t number[cache_blocks] = {};  // the block's offset, in blocks
	size_t len[cache_blocks] = {};       // its bytes held; 0: none
	unsigned next = 0;                   // the slot the next block read takes
	unsigned char data[cache_blocks][block_bytes];
};

// A block of counted_memory's begins with its size.
union block_head {
	size_t size;
	max_align_t align;
};

// FreeType's memory calls, on the draw's counted_memory. A negative
// size, which FreeType never asks, is past the budget as a size_t.
void *ft_realloc(FT_Memory mem, long, long size, void *block)
{
	return counted_resize((counted_memory *)mem->user, block, (size_t)size);
}

void *ft_alloc(FT_Memory mem, long size)
{
	return ft_realloc(mem, 0, size, nullptr);
}

void ft_free(FT_Memory mem, void *block)
{
	counted_free((counted_memory *)mem->user, block);
}

// The glyphs measured at the size set, as FreeType loaded them, so that
// each is drawn from what its metrics loaded: a glyph's load (for an
// outline, its hinting and its charstrings run) is most of what drawing
// it costs. Up to kept_most glyphs, in an open-addressed table by glyph;
// one past them is loaded again to be drawn.
const int kept_most = 512;
const size_t kept_slots = 2 * kept_most;
struct kept_glyph {
	FT_UInt index;
	FT_Glyph glyph;  // null: a free slot
};

// One draw's FreeType state.
struct face_reader {
	counted_memory counted;
	FT_MemoryRec_ memory = {};
	FT_Library lib = nullptr;
	FT_Face face = nullptr;
	const unsigned char *p = nullptr;    // the font in memory, n bytes
	size_t n = 0;
	const font_file_view *file = nullptr;  // or the file read in place
	// A stream each for the face drawn and another face of a FON opened
	// beside it, each with its own position.
	FT_StreamRec streams[2] = {};
	int read_err = 0;                    // errno of a read by offset that failed
	bool cut = false;                    // the file ended before its size
	block_cache cache;
	cell_size sizes[most_sizes] = {};
	int face_of[most_sizes] = {};        // the face of each size (a FON's faces
	int strike_of[most_sizes] = {};      // are its sizes), and its strike there
	int face_index = 0;                  // the face open as `face`
	FT_Int32 load_flags = 0;             // FT_LOAD_NO_HINTING at an exact size
	unsigned char *mono = nullptr;       // a grey or colour glyph, one bit a pixel
	size_t mono_cap = 0;
	long *coords = nullptr;              // an outline's points, in font units
	size_t coords_cap = 0;
	kept_glyph *kept = nullptr;          // kept_slots, allocated as the first is kept
	int kept_count = 0;
	FT_Glyph drawn = nullptr;            // the last kept outline rendered
};

// The slot of glyph g in the table of those kept: its own, or the free
// one where it would go.
kept_glyph *kept_slot(face_reader *fr, FT_UInt g)
{
	size_t s = (size_t)(g * 2654435761u) & (kept_slots - 1);
	while (fr->kept[s].glyph && fr->kept[s].index != g)
		s = (s + 1) & (kept_slots - 1);
	return &fr->kept[s];
}

// Keeps the glyph the face's slot holds, g, where there is room: while
// FreeType holds less than a quarter of font_memory_budget, so that what
// is kept never makes a font's own reading run out of it. One that
// cannot be kept is loaded again to be drawn; a copy refused is no
// refusal of the font.
void keep_glyph(face_reader *fr, FT_UInt g)
{
	if (fr->kept_count == kept_most || fr->counted.held > font_memory_budget / 4)
		return;
	if (!fr->kept && !(fr->kept = (kept_glyph *)calloc(kept_slots, sizeof *fr->kept)))
		return;
	kept_glyph *k = kept_slot(fr, g);
	if (k->glyph)
		return;
	const bool refused = fr->counted.refused;
	if (FT_Get_Glyph(fr->face->glyph, &k->glyph) != 0) {
		k->glyph = nullptr;
		fr->counted.refused = refused;
		return;
	}
	k->index = g;
	fr->kept_count++;
}

// Lets the glyphs kept go, as the size changes.
void drop_kept(face_reader *fr)
{
	if (fr->drawn)
		FT_Done_Glyph(fr->drawn);
	fr->drawn = nullptr;
	for (size_t i = 0; fr->kept_count && i < kept_slots; i++)
		if (fr->kept[i].glyph) {
			FT_Done_Glyph(fr->kept[i].glyph);
			fr->kept[i].glyph = nullptr;
			fr->kept_count--;
		}
}

// n bytes of the file from the font's offset `at` into buf, by offset,
// through short reads; fewer where a read fails or the file ends, as
// noted.
size_t read_at(face_reader *fr, uint64_t at, unsigned char *buf, size_t n)
{
	const font_file_view *f = fr->file;
	size_t done = 0;
	while (done < n) {
		ssize_t k = pread(f->fd, buf + done, n - done, f->base + (off_t)(at + done));
		if (k < 0 && errno == EINTR)
			continue;
		if (k < 0)
			fr->read_err = errno;
		else if (k == 0)
			fr->cut = true;
		if (k <= 0)
			break;
		done += (size_t)k;
	}
	return done;
}

// The slot holding block `number` of the font, read into the oldest slot
// where none does; -1 where nothing of it could be read.
int cached_block(face_reader *fr, uint64_t number)
{
	block_cache &c = fr->cache;
	for (int i = 0; i < cache_blocks; i++)
		if (c.len[i] && c.number[i] == number)
			return i;
	const int i = (int)(c.next++ % cache_blocks);
	const uint64_t at = number * block_bytes, size = fr->file->size;
	const size_t want = size - at < block_bytes ? (size_t)(size - at) : block_bytes;
	c.number[i] = number;
	c.len[i] = read_at(fr, at, c.data[i], want);
	return c.len[i] ? i : -1;
}

// The stream's reads: the head from memory, the rest through the blocks
// (a read of a block or more straight from the file); a seek (count 0)
// fails past the end.
unsigned long read_stream(FT_Stream s, unsigned long offset, unsigned char *buf, unsigned long count)
{
	face_reader *fr = (face_reader *)s->descriptor.pointer;
	const font_file_view *f = fr->file;
	if (count == 0)
		return offset <= f->size ? 0 : 1;
	if (offset >= f->size)
		return 0;
	if (count > f->size - offset)
		count = (unsigned long)(f->size - offset);
	unsigned long done = 0;
	if (offset < f->head_n) {
		done = f->head_n - offset < count ? (unsigned long)(f->head_n - offset) : count;
		memcpy(buf, f->head + offset, done);
	}
	while (done < count) {
		const uint64_t at = offset + done;
		const size_t want = count - done;
		if (want >= block_bytes)
			return done + (unsigned long)read_at(fr, at, buf + done, want);
		const int i = cached_block(fr, at / block_bytes);
		const size_t in = (size_t)(at % block_bytes);
		if (i < 0 || in >= fr->cache.len[i])
			break;
		const size_t k = fr->cache.len[i] - in < want ? fr->cache.len[i] - in : want;
		memcpy(buf + done, fr->cache.data[i] + in, k);
		done += (unsigned long)k;
	}
	return done;
}

// A short reason for a FreeType error, as this FreeType has no strings
// of its own.
const char *ft_reason(FT_Error err)
{
	switch (FT_ERROR_BASE(err)) {
	case FT_Err_Unknown_File_Format: return "unknown file format";
	case FT_Err_Invalid_File_Format: return "invalid file format";
	case FT_Err_Invalid_Version: return "unknown version of its format";
	case FT_Err_Invalid_Table: return "invalid table";
	case FT_Err_Invalid_Offset: return "invalid offset";
	case FT_Err_Table_Missing:
	case FT_Err_Horiz_Header_Missing:
	case FT_Err_Locations_Missing:
	case FT_Err_Name_Table_Missing:
	case FT_Err_CMap_Table_Missing:
	case FT_Err_Hmtx_Table_Missing:
	case FT_Err_Post_Table_Missing: return "a table is missing";
	case FT_Err_Array_Too_Large: return "a table is too large";
	case FT_Err_Invalid_Stream_Operation:
	case FT_Err_Invalid_Stream_Seek:
	case FT_Err_Invalid_Stream_Skip:
	case FT_Err_Invalid_Stream_Read:
	case FT_Err_Invalid_Frame_Operation:
	case FT_Err_Invalid_Frame_Read: return "cut short";
	case FT_Err_Out_Of_Memory: return "out of memory";
	case FT_Err_Invalid_Glyph_Index:
	case FT_Err_Invalid_Glyph_Format:
	case FT_Err_Invalid_Outline: return "invalid glyph";
	case FT_Err_Invalid_Pixel_Size: return "invalid size";
	case FT_Err_Invalid_Opcode:
	case FT_Err_Too_Few_Arguments:
	case FT_Err_Stack_Overflow:
	case FT_Err_Code_Overflow:
	case FT_Err_Bad_Argument:
	case FT_Err_Divide_By_Zero:
	case FT_Err_Invalid_Reference:
	case FT_Err_Execution_Too_Long: return "bad hinting instructions";
	case FT_Err_Unimplemented_Feature: return "a feature FreeType does not read";
	case FT_Err_Invalid_Argument: return "invalid data";
	case FT_Err_Syntax_Error: return "syntax error";
	case FT_Err_Missing_Startfont_Field: return "no STARTFONT line";
	case FT_Err_Missing_Font_Field: return "no FONT line";
	case FT_Err_Missing_Size_Field: return "no SIZE line";
	case FT_Err_Missing_Fontboundingbox_Field: return "no FONTBOUNDINGBOX line";
	case FT_Err_Missing_Chars_Field: return "no CHARS line";
	case FT_Err_Missing_Startchar_Field: return "no STARTCHAR line";
	case FT_Err_Missing_Encoding_Field: return "no ENCODING line";
	case FT_Err_Missing_Bbx_Field: return "no BBX line";
	case FT_Err_Bbx_Too_Big: return "a glyph larger than the font's box";
	case FT_Err_Corrupted_Font_Header: return "damaged header";
	case FT_Err_Corrupted_Font_Glyphs: return "damaged glyphs";
	default: return nullptr;
	}
}

bool fail_ft(char *why, FT_Error err)
{
	const char *reason = ft_reason(err);
	if (reason)
		return tell_damaged(why, reason);
	char text[64];
	snprintf(text, sizeof text, "FreeType error %d", err);
	return tell_damaged(why, text);
}

// Opens face `index` of the font, through stream `slot` where it is read
// in place.
FT_Error open_at(face_reader *fr, FT_Long index, int slot, FT_Face *face)
{
	FT_Open_Args args = {};
	if (fr->file) {
		FT_StreamRec *s = &fr->streams[slot];
		*s = FT_StreamRec{};
		s->size = (unsigned long)fr->file->size;
		s->descriptor.pointer = fr;
		s->read = read_stream;
		args.flags = FT_OPEN_STREAM;
		args.stream = s;
	} else {
		args.flags = FT_OPEN_MEMORY;
		args.memory_base = fr->p;
		args.memory_size = (FT_Long)fr->n;
	}
	return FT_Open_Face(fr->lib, &args, index, face);
}

// Whether the face is a Windows FON or FNT, whose faces are its sizes.
bool is_winfnt(FT_Face face)
{
	const char *format = FT_Get_Font_Format(face);
	return format && strcmp(format, "Windows FNT") == 0;
}

// Its Unicode charmap where it has one, else the first it has; whether
// it has a Unicode one.
bool choose_charmap(FT_Face face)
{
	const bool unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
	if (!unicode && face->num_charmaps > 0)
		FT_Set_Charmap(face, face->charmaps[0]);
	return unicode;
}

// The strikes of the first face, or of every face of a FON, and whether
// it has outlines too.
bool face_sizes(void *ctx, font_sizes *out, char *why)
{
	face_reader *fr = (face_reader *)ctx;
	FT_Face face = fr->face;
	*out = { fr->sizes, 0, FT_IS_SCALABLE(face) != 0, choose_charmap(face) };
	if (!FT_HAS_FIXED_SIZES(face))
		return true;
	int count = 0;
	int faces = is_winfnt(face) ? (int)face->num_faces : 1;
	for (int f = 0; f < faces; f++) {
		FT_Face other = face;
		if (f > 0) {
			FT_Error err = open_at(fr, f, 1, &other);
			if (err)
				return fail_ft(why, err);
		}
		for (int s = 0; s < other->num_fixed_sizes && count < most_sizes; s++) {
			const FT_Bitmap_Size *bs = &other->available_sizes[s];
			fr->sizes[count] = { bs->width, bs->height, (int)((bs->y_ppem + 32) >> 6) };
			fr->face_of[count] = f;
			fr->strike_of[count] = s;
			count++;
		}
		if (f > 0)
			FT_Done_Face(other);
	}
	out->count = count;
	return true;
}

// Outlines are hinted where they fall between pixels, as FreeType draws
// them best there, and drawn as they are where they lie on whole pixels:
// hinting moves their points off the font's own pixels there.
bool face_set_size(void *ctx, int pick, int ppem, bool exact, font_at_size *out, char *why)
{
	face_reader *fr = (face_reader *)ctx;
	FT_Error err;
	drop_kept(fr);
	fr->load_flags = exact ? FT_LOAD_NO_HINTING : 0;
	if (pick < 0) {
		err = FT_Set_Pixel_Sizes(fr->face, 0, (FT_UInt)ppem);
	} else {
		if (fr->face_of[pick] != fr->face_index) {
			FT_Done_Face(fr->face);
			fr->face = nullptr;
			if ((err = open_at(fr, fr->face_of[pick], 0, &fr->face)) != 0)
				return fail_ft(why, err);
			fr->face_index = fr->face_of[pick];
		}
		err = FT_Select_Size(fr->face, fr->strike_of[pick]);
	}
	if (err)
		return fail_ft(why, err);
	out->ascent = (int)(fr->face->size->metrics.ascender >> 6);
	out->line = (int)(fr->face->size->metrics.height >> 6);
	out->unicode = choose_charmap(fr->face);
	return true;
}

bool face_outline(void *ctx, long glyph, glyph_outline *o, char *why)
{
	face_reader *fr = (face_reader *)ctx;
	FT_Error err = FT_Load_Glyph(fr->face, (FT_UInt)glyph, FT_LOAD_NO_SCALE);
	if (err)
		return fail_ft(why, err);
	const FT_GlyphSlot slot = fr->face->glyph;
	*o = { fr->coords, 0, slot->metrics.horiAdvance, (long)fr->face->units_per_EM };
	if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
		return true;
	const size_t need = 2 * (size_t)slot->outline.n_points;
	if (need > fr->coords_cap) {
		long *more = (long *)realloc(fr->coords, need * sizeof *more);
		if (!more)
			return tell_no_memory(why);
		fr->coords = more;
		fr->coords_cap = need;
	}
	for (size_t i = 0; i < need / 2; i++) {
		fr->coords[2 * i] = slot->outline.points[i].x;
		fr->coords[2 * i + 1] = slot->outline.points[i].y;
	}
	*o = { fr->coords, (int)need, slot->metrics.horiAdvance, (long)fr->face->units_per_EM };
	return true;
}

long face_next_code(void *ctx, long after)
{
	FT_Face face = ((face_reader *)ctx)->face;
	FT_UInt gi = 0;
	FT_ULong c = after < 0 ? FT_Get_First_Char(face, &gi) : FT_Get_Next_Char(face, (FT_ULong)after, &gi);
	return gi ? (long)c : -1;
}

long face_glyph(void *ctx, uint32_t u)
{
	FT_UInt gi = FT_Get_Char_Index(((face_reader *)ctx)->face, u);
	return gi ? (long)gi : -1;
}

// Whether the pixel at column x of a grey or colour row is ink.
bool is_ink(const FT_Bitmap *b, const unsigned char *row, unsigned x)
{
	switch (b->pixel_mode) {
	case FT_PIXEL_MODE_GRAY2: return (row[x >> 2] >> (6 - 2 * (x & 3)) & 3) >= 2;
	case FT_PIXEL_MODE_GRAY4: return (row[x >> 1] >> (4 - 4 * (x & 1)) & 15) >= 8;
	case FT_PIXEL_MODE_GRAY: return row[x] >= 128;
	case FT_PIXEL_MODE_BGRA: {
		// Premultiplied: the colour is taken back to what it is
		// before its alpha, as a PNG holds it.
		const unsigned char *p = row + 4 * (size_t)x;
		unsigned a = p[3];
		if (a < 128)
			return false;
		unsigned b0 = (p[0] * 255u + a / 2) / a, g = (p[1] * 255u + a / 2) / a, r = (p[2] * 255u + a / 2) / a;
		return is_ink_rgba(r, g, b0, a);
	}
	default: return false;
	}
}

// Loaded without rendering, a glyph's slot has the bitmap's place and
// size already: an outline's as it would be rendered, a strike's its own.
// A strike's bitmap is there too, and its box may hold blank rows and
// columns (a PCF's space is its whole cell): the metrics are the box of
// the ink found in it.
//
// A bitmap's size is asked first with its image left undecoded (an
// embedded PNG is decoded whole by a load that keeps it), and one larger
// than the tool draws is given as it is, unscanned.
bool face_metrics(void *ctx, long glyph, glyph_metrics *m, char *why)
{
	face_reader *fr = (face_reader *)ctx;
	FT_Face face = fr->face;
	const FT_Int32 flags = FT_LOAD_TARGET_MONO | fr->load_flags;
	FT_Error err = FT_Load_Glyph(face, (FT_UInt)glyph, flags | FT_LOAD_BITMAP_METRICS_ONLY);
	if (err)
		return fail_ft(why, err);
	const FT_GlyphSlot slot = face->glyph;
	const FT_Bitmap *b = &slot->bitmap;
	*m = { (int)b->width, (int)b->rows, slot->bitmap_left, slot->bitmap_top, (int)((slot->advance.x + 32) >> 6) };
	if (m->width > most_glyph_pixels || m->rows > most_glyph_pixels)
		return true;
	if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
		keep_glyph(fr, (FT_UInt)glyph);
		return true;
	}
	if ((err = FT_Load_Glyph(face, (FT_UInt)glyph, flags)) != 0)
		return fail_ft(why, err);
	*m = { (int)b->width, (int)b->rows, slot->bitmap_left, slot->bitmap_top, (int)((slot->advance.x + 32) >> 6) };
	if (slot->format != FT_GLYPH_FORMAT_BITMAP)
		return true;
	keep_glyph(fr, (FT_UInt)glyph);
	if (!b->buffer)
		return true;
	const unsigned char *top = b->buffer;
	if (b->pitch < 0)
		top -= (ptrdiff_t)b->pitch * ((ptrdiff_t)b->rows - 1);
	*m = ink_metrics((int)b->width, (int)b->rows, slot->bitmap_left, slot->bitmap_top, m->advance, [&](int k, int y) {
		const unsigned char *row = top + (ptrdiff_t)b->pitch * (ptrdiff_t)y;
		if (b->pixel_mode == FT_PIXEL_MODE_MONO)
			return (unsigned)row[k];
		// A grey or colour row, made one bit a pixel 8 pixels at a time.
		unsigned v = 0;
		for (unsigned i = 0, x = 8 * (unsigned)k; i < 8 && x < b->width; i++, x++)
			if (is_ink(b, row, x))
				v |= 0x80u >> i;
		return v;
	});
	return true;
}

// A glyph kept as its metrics loaded it is rendered from that, as
// loading it again with FT_LOAD_RENDER would render it (the same mode,
// from the same outline); one not kept is loaded again.
bool face_bitmap(void *ctx, long glyph, glyph_bitmap *out, char *why)
{
	face_reader *fr = (face_reader *)ctx;
	const kept_glyph *k = fr->kept ? kept_slot(fr, (FT_UInt)glyph) : nullptr;
	const FT_Bitmap *b;
	int left, top;
	if (k && k->glyph) {
		FT_Glyph g = k->glyph;
		if (g->format != FT_GLYPH_FORMAT_BITMAP) {
			if (fr->drawn)
				FT_Done_Glyph(fr->drawn);
			fr->drawn = nullptr;
			FT_Error err = FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_MONO, nullptr, 0);
			if (err)
				return fail_ft(why, err);
			fr->drawn = g;
		}
		const FT_BitmapGlyph bg = (FT_BitmapGlyph)g;
		b = &bg->bitmap;
		left = bg->left;
		top = bg->top;
	} else {
		FT_Error err = FT_Load_Glyph(fr->face, (FT_UInt)glyph, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | fr->load_flags);
		if (err)
			return fail_ft(why, err);
		b = &fr->face->glyph->bitmap;
		left = fr->face->glyph->bitmap_left;
		top = fr->face->glyph->bitmap_top;
	}
	*out = { nullptr, 0, 0, 0, 0, 0 };
	// A glyph whose bitmap a damaged font leaves out has no ink.
	if (!b->buffer)
		return true;
	// Rows that flow upwards begin at the end of the buffer.
	const unsigned char *first = b->buffer;
	if (b->pitch < 0)
		first -= (ptrdiff_t)b->pitch * ((ptrdiff_t)b->rows - 1);
	*out = { first, b->pitch, (int)b->width, (int)b->rows, left, top };
	if (b->pixel_mode == FT_PIXEL_MODE_MONO)
		return true;
	const size_t row_bytes = ((size_t)b->width + 7) / 8, need = row_bytes * b->rows;
	if (need > fr->mono_cap) {
		unsigned char *more = (unsigned char *)realloc(fr->mono, need);
		if (!more)
			return tell_no_memory(why);
		fr->mono = more;
		fr->mono_cap = need;
	}
	memset(fr->mono, 0, need);
	for (unsigned y = 0; y < b->rows; y++) {
		const unsigned char *row = first + (ptrdiff_t)b->pitch * (ptrdiff_t)y;
		for (unsigned x = 0; x < b->width; x++)
			if (is_ink(b, row, x))
				fr->mono[y * row_bytes + x / 8] |= (unsigned char)(0x80u >> (x % 8));
	}
	*out = { fr->mono, (ptrdiff_t)row_bytes, (int)b->width, (int)b->rows, left, top };
	return true;
}

// The font's first bytes, in memory either way.
const unsigned char *first_bytes(const face_reader *fr, size_t *n)
{
	*n = fr->file ? fr->file->head_n : fr->n;
	return fr->file ? fr->file->head : fr->p;
}

bool draw_with(face_reader *fr, const font_request *req, font_column *col)
{
	col->rows = nullptr;
	col->size = 0;
	if (!load_freetype(col->error))
		return false;
	fr->memory.user = &fr->counted;
	fr->memory.alloc = ft_alloc;
	fr->memory.free = ft_free;
	fr->memory.realloc = ft_realloc;
	FT_Error err = FT_New_Library(&fr->memory, &fr->lib);
	if (!err)
		FT_Add_Default_Modules(fr->lib);
	if (err) {
		snprintf(col->error, sizeof col->error, "FreeType cannot start: %s",
			 ft_reason(err) ? ft_reason(err) : "unknown error");
		return false;
	}
	bool ok;
	if ((err = open_at(fr, 0, 0, &fr->face)) != 0) {
		size_t n;
		const unsigned char *p = first_bytes(fr, &n);
		if (FT_ERROR_BASE(err) == FT_Err_Unknown_File_Format && n >= 4 && memcmp(p, "wOF2", 4) == 0)
			snprintf(col->error, sizeof col->error,
				 "not a valid font file: this FreeType reads no WOFF2 (it was built without Brotli)");
		else
			fail_ft(col->error, err);
		fr->face = nullptr;
		ok = false;
	} else {
		const font_reader rd = { fr,	      face_sizes,  face_outline,  face_set_size,
					 face_glyph, face_metrics, face_bitmap, face_next_code };
		ok = draw_cells(&rd, req, col);
	}
	// A file cut or failing while it was read fails the draw, whatever
	// FreeType made of the reads that came back short.
	if (!ok && fr->counted.refused) {
		free(col->rows);
		col->rows = nullptr;
		col->size = 0;
		tell_past_budget(col->error);
	} else if (fr->read_err || fr->cut) {
		free(col->rows);
		col->rows = nullptr;
		col->size = 0;
		free(col->fzx);
		col->fzx = nullptr;
		if (fr->read_err)
			snprintf(col->error, sizeof col->error, "%s", strerror(fr->read_err));
		else
			snprintf(col->error, sizeof col->error, "the file was cut short while it was read");
		ok = false;
	}
	if (fr->kept)
		drop_kept(fr);
	free(fr->kept);
	if (fr->face)
		FT_Done_Face(fr->face);
	if (fr->lib)
		FT_Done_Library(fr->lib);
	free(fr->mono);
	free(fr->coords);
	return ok;
}

}  // namespace

void *counted_resize(counted_memory *c, void *block, size_t size)
{
	block_head *old = block ? (block_head *)block - 1 : nullptr;
	const size_t was = old ? old->size : 0;
	if (size > font_memory_budget - (c->held - was)) {
		c->refused = true;
		return nullptr;
	}
	block_head *h = (block_head *)realloc(old, sizeof *h + size);
	if (!h)
		return nullptr;
	c->held = c->held - was + size;
	h->size = size;
	return h + 1;
}

void counted_free(counted_memory *c, void *block)
{
	if (!block)
		return;
	block_head *h = (block_head *)block - 1;
	c->held -= h->size;
	free(h);
}

bool draw_face(const unsigned char *p, size_t n, const font_request *req, font_column *col)
{
	face_reader fr;
	fr.p = p;
	fr.n = n;
	return draw_with(&fr, req, col);
}

bool draw_face_file(const font_file_view *f, const font_request *req, font_column *col)
{
	face_reader fr;
	fr.file = f;
	return draw_with(&fr, req, col);
}
