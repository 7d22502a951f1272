// Font files read through FreeType 2: TrueType, OpenType (and the first
// face of a collection), WOFF, WOFF2 where this FreeType has it, OTB,
// PCF, BDF, Windows FNT and FON.
//
// Each code is looked up in the face's Unicode charmap where it has one,
// else in the charmap it has (a BDF or PCF without a Unicode registry: its
// own encoding), loaded as a monochrome bitmap and drawn into its cell: a
// glyph pixel at column x, row y of its bitmap lands at column
// bitmap_left + x, row ascent - bitmap_top + y, where ascent is the
// size's ascender in whole pixels. Ink outside the cell is cut, and told.
//
// A bitmap font is taken at its largest size whose line (ascender to
// descender) fits the cell; a FON holds one size a face, so its faces are
// chosen among as sizes. A scalable font is rendered at the pixels an em
// asked, by default the cell's height. A glyph that comes grey or in
// colour is inked by the rule the PNG reader follows.
//
// This FreeType is built without its error strings, so the common errors
// are named here.
//
// FreeType is loaded when a font file needs it, not with the tool: linked,
// it and the libraries it pulls in (brotli for WOFF2) add a tenth of a
// millisecond to every run, a seventh of converting the 8x8 sample.

#include "font_file.h"
#include "ink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

// The FreeType calls made here, each through a pointer that load_freetype
// sets once: the names below stand for those pointers.
#define FREETYPE_CALLS(X)                                                                           \
	X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Memory_Face) X(FT_Done_Face) X(FT_Get_Char_Index) \
	X(FT_Get_Font_Format) X(FT_Load_Glyph) X(FT_Select_Charmap) X(FT_Set_Charmap) X(FT_Select_Size)    \
	X(FT_Set_Pixel_Sizes)
#define DECLARE_CALL(f) static decltype(&f) call_##f;
FREETYPE_CALLS(DECLARE_CALL)

// Loads the library and its calls, once; false with why set where it
// cannot be loaded.
static bool load_freetype(char *why, size_t n)
{
	static bool loaded = false;
	if (loaded)
		return true;
	void *lib = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		snprintf(why, n, "FreeType cannot be loaded: %s", dlerror());
		return false;
	}
#define LOAD_CALL(f)                                                                     \
	if (!(call_##f = (decltype(call_##f))dlsym(lib, #f))) {                           \
		snprintf(why, n, "FreeType cannot be loaded: it has no %s", #f);           \
		return false;                                                             \
	}
	FREETYPE_CALLS(LOAD_CALL)
	loaded = true;
	return true;
}

#define FT_Init_FreeType call_FT_Init_FreeType
#define FT_Done_FreeType call_FT_Done_FreeType
#define FT_New_Memory_Face call_FT_New_Memory_Face
#define FT_Done_Face call_FT_Done_Face
#define FT_Get_Char_Index call_FT_Get_Char_Index
#define FT_Get_Font_Format call_FT_Get_Font_Format
#define FT_Load_Glyph call_FT_Load_Glyph
#define FT_Select_Charmap call_FT_Select_Charmap
#define FT_Set_Charmap call_FT_Set_Charmap
#define FT_Select_Size call_FT_Select_Size
#define FT_Set_Pixel_Sizes call_FT_Set_Pixel_Sizes

// The codes a list in a warning names, at most.
static const int listed_codes = 5;

// The codes of one kind a warning tells of: how many, and the first few.
struct code_list {
	int count = 0;
	int codes[listed_codes] = {};
};

// One size a bitmap font can be drawn at: a strike of a face.
struct font_size {
	int face = 0;    // the face's index in the file (a FON's faces are its sizes)
	int strike = 0;  // the strike's index in the face
	int width = 0;   // its pixels across, as the font gives it
	int height = 0;  // its line, ascender to descender, in pixels
	int ppem = 0;    // its pixels an em
};

// The cell of a mode and where a code's pixels go in the row byte.
struct cell_shape {
	int width;   // 8 or 4
	int height;  // 8 or 6
	int codes;   // codes a group: 1 or 2
};

static void add_code(code_list *l, int code)
{
	if (l->count < listed_codes)
		l->codes[l->count] = code;
	l->count++;
}

// "36 $, 64 @, ..." into out.
static void format_codes(const code_list *l, char *out, size_t size)
{
	size_t k = 0;
	out[0] = '\0';
	int shown = l->count < listed_codes ? l->count : listed_codes;
	for (int i = 0; i < shown && k < size; i++) {
		int c = l->codes[i];
		const char *sep = i ? ", " : "";
		int w = c >= 33 && c <= 126 ? snprintf(out + k, size - k, "%s%d %c", sep, c, c)
					    : snprintf(out + k, size - k, "%s%d", sep, c);
		k += w > 0 ? (size_t)w : 0;
	}
	if (l->count > listed_codes && k < size)
		snprintf(out + k, size - k, ", ...");
}

// A short reason for a FreeType error, as this FreeType has no strings
// of its own.
static const char *ft_reason(FT_Error err)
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

static void fail_ft(font_column *col, FT_Error err)
{
	const char *why = ft_reason(err);
	if (why)
		snprintf(col->error, sizeof col->error, "not a valid font file: %s", why);
	else
		snprintf(col->error, sizeof col->error, "not a valid font file: FreeType error %d", err);
}

// Whether the pixel at column x, row y of a glyph's bitmap is ink.
static bool is_ink(const FT_Bitmap *b, const unsigned char *row, unsigned x)
{
	switch (b->pixel_mode) {
	case FT_PIXEL_MODE_MONO: return row[x >> 3] & (0x80 >> (x & 7));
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

// The glyph in the face's slot into its cell of the column: `group` rows
// from `rows`, the cell's pixels from bit `shift`. Whether ink was cut.
static bool put_glyph(const FT_GlyphSlot slot, int ascent, const cell_shape *cell, unsigned char *rows, int shift)
{
	const FT_Bitmap *b = &slot->bitmap;
	bool cut = false;
	const unsigned char *top = b->buffer;
	// A glyph whose bitmap a damaged font leaves out has no ink.
	if (!top)
		return false;
	// Rows that flow upwards begin at the end of the buffer.
	if (b->pitch < 0)
		top -= (ptrdiff_t)b->pitch * ((ptrdiff_t)b->rows - 1);
	for (unsigned y = 0; y < b->rows; y++) {
		const unsigned char *row = top + (ptrdiff_t)b->pitch * (ptrdiff_t)y;
		int cy = ascent - slot->bitmap_top + (int)y;
		for (unsigned x = 0; x < b->width; x++) {
			if (!is_ink(b, row, x))
				continue;
			int cx = slot->bitmap_left + (int)x;
			if (cx < 0 || cx >= cell->width || cy < 0 || cy >= cell->height) {
				cut = true;
				continue;
			}
			rows[cy] |= (unsigned char)(1u << (cx + shift));
		}
	}
	return cut;
}

// Whether the face is a Windows FON or FNT, whose faces are its sizes.
static bool is_winfnt(FT_Face face)
{
	const char *format = FT_Get_Font_Format(face);
	return format && strcmp(format, "Windows FNT") == 0;
}

// "6, 8 and 13 pixels" into out: the distinct pixels an em of the sizes.
static void format_sizes(const font_size *sizes, int n, char *out, size_t size)
{
	int seen[64];
	int k = 0;
	for (int i = 0; i < n; i++) {
		bool dup = false;
		for (int j = 0; j < k; j++)
			dup = dup || seen[j] == sizes[i].ppem;
		if (!dup && k < 64)
			seen[k++] = sizes[i].ppem;
	}
	size_t used = 0;
	out[0] = '\0';
	for (int i = 0; i < k && used < size; i++) {
		const char *sep = i == 0 ? "" : i == k - 1 ? " and " : ", ";
		int w = snprintf(out + used, size - used, "%s%d", sep, seen[i]);
		used += w > 0 ? (size_t)w : 0;
	}
	if (used < size)
		snprintf(out + used, size - used, " pixels");
}

// The sizes of a bitmap font: the strikes of its first face, or of every
// face of a FON. Returns how many, at most max; 0 with col->error set
// where a face of a FON cannot be opened.
static int list_sizes(FT_Library lib, FT_Face face, const unsigned char *p, size_t n, font_size *sizes, int max,
		      font_column *col)
{
	int count = 0;
	int faces = is_winfnt(face) ? (int)face->num_faces : 1;
	for (int f = 0; f < faces; f++) {
		FT_Face other = face;
		if (f > 0) {
			FT_Error err = FT_New_Memory_Face(lib, p, (FT_Long)n, f, &other);
			if (err) {
				fail_ft(col, err);
				return 0;
			}
		}
		for (int s = 0; s < other->num_fixed_sizes && count < max; s++) {
			const FT_Bitmap_Size *bs = &other->available_sizes[s];
			sizes[count++] = { f, s, bs->width, bs->height, (int)((bs->y_ppem + 32) >> 6) };
		}
		if (f > 0)
			FT_Done_Face(other);
	}
	return count;
}

// Picks the size of a bitmap font: the one of req->size pixels an em, else
// the largest whose line fits the cell. Returns its index in sizes, or -1
// with col->error set.
static int choose_size(const font_size *sizes, int count, const font_request *req, const cell_shape *cell,
		       font_column *col)
{
	int best = -1;
	if (req->size > 0) {
		for (int i = 0; i < count; i++)
			if (sizes[i].ppem == req->size && (best < 0 || sizes[i].height > sizes[best].height))
				best = i;
		if (best < 0) {
			char list[256];
			format_sizes(sizes, count, list, sizeof list);
			snprintf(col->error, sizeof col->error, "this font has no size of %d pixels; its sizes are %s",
				 req->size, list);
		}
		return best;
	}
	int smallest = 0;
	for (int i = 0; i < count; i++) {
		if (sizes[i].height < sizes[smallest].height)
			smallest = i;
		if (sizes[i].height <= cell->height && (best < 0 || sizes[i].height > sizes[best].height))
			best = i;
	}
	if (best < 0)
		snprintf(col->error, sizeof col->error,
			 "the smallest size of this font is %d x %d pixels; a mode %d character is %d x %d pixels: "
			 "choose a font %d pixels high or less",
			 sizes[smallest].width, sizes[smallest].height, req->mode, cell->width, cell->height,
			 cell->height);
	return best;
}

// Opens the face and sets the size it is drawn at. Returns the face, or
// nullptr with col->error set.
static FT_Face open_face(FT_Library lib, const unsigned char *p, size_t n, const font_request *req,
			 const cell_shape *cell, font_column *col)
{
	FT_Face face;
	FT_Error err = FT_New_Memory_Face(lib, p, (FT_Long)n, 0, &face);
	if (err) {
		if (FT_ERROR_BASE(err) == FT_Err_Unknown_File_Format && n >= 4 && memcmp(p, "wOF2", 4) == 0)
			snprintf(col->error, sizeof col->error,
				 "not a valid font file: this FreeType reads no WOFF2 (it was built without Brotli)");
		else
			fail_ft(col, err);
		return nullptr;
	}
	if (FT_IS_SCALABLE(face) || !FT_HAS_FIXED_SIZES(face)) {
		err = FT_Set_Pixel_Sizes(face, 0, (FT_UInt)(req->size > 0 ? req->size : cell->height));
		if (err) {
			fail_ft(col, err);
			FT_Done_Face(face);
			return nullptr;
		}
		return face;
	}
	font_size sizes[256];
	int count = list_sizes(lib, face, p, n, sizes, 256, col);
	int pick = count > 0 ? choose_size(sizes, count, req, cell, col) : -1;
	if (pick < 0) {
		FT_Done_Face(face);
		return nullptr;
	}
	if (sizes[pick].face != 0) {
		FT_Done_Face(face);
		err = FT_New_Memory_Face(lib, p, (FT_Long)n, sizes[pick].face, &face);
		if (err) {
			fail_ft(col, err);
			return nullptr;
		}
	}
	err = FT_Select_Size(face, sizes[pick].strike);
	if (err) {
		fail_ft(col, err);
		FT_Done_Face(face);
		return nullptr;
	}
	return face;
}

// The glyph index of a code: through the Unicode map where the face has
// one, else through its own; with --charset spectrum, three codes as the
// signs the Spectrum draws there.
static FT_UInt glyph_of(FT_Face face, bool unicode, bool spectrum, int code)
{
	if (spectrum && unicode) {
		FT_ULong sign = code == 94 ? 0x2191 : code == 96 ? 0xa3 : code == 127 ? 0xa9 : 0;
		FT_UInt gi = sign ? FT_Get_Char_Index(face, sign) : 0;
		if (gi)
			return gi;
	}
	return FT_Get_Char_Index(face, (FT_ULong)code);
}

// Draws the codes into col's rows; false with col->error set where a
// glyph cannot be loaded.
static bool draw_codes(FT_Face face, const font_request *req, const cell_shape *cell, int first, int groups,
		       font_column *col)
{
	bool unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
	if (!unicode && face->num_charmaps > 0)
		FT_Set_Charmap(face, face->charmaps[0]);
	if (req->spectrum && !unicode)
		snprintf(col->warnings[2], sizeof col->warnings[2],
			 "the font has no Unicode map, so --charset spectrum cannot look up the up arrow, pound and "
			 "copyright signs: 94, 96 and 127 are the font's own glyphs of those codes");
	int ascent = (int)(face->size->metrics.ascender >> 6);
	code_list missing, cut;
	for (int g = 0; g < groups; g++) {
		for (int k = 0; k < cell->codes; k++) {
			int code = first + g * cell->codes + k;
			FT_UInt gi = glyph_of(face, unicode, req->spectrum, code);
			if (gi == 0) {
				add_code(&missing, code);
				continue;
			}
			FT_Error err = FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER);
			if (err) {
				fail_ft(col, err);
				return false;
			}
			if (put_glyph(face->glyph, ascent, cell, col->rows + (size_t)g * cell->height, k * 4))
				add_code(&cut, code);
		}
	}
	char list[256];
	if (missing.count) {
		format_codes(&missing, list, sizeof list);
		snprintf(col->warnings[0], sizeof col->warnings[0], "%d %s not in the font and %s left blank: %s",
			 missing.count, missing.count == 1 ? "character is" : "characters are",
			 missing.count == 1 ? "is" : "are", list);
	}
	if (cut.count) {
		format_codes(&cut, list, sizeof list);
		snprintf(col->warnings[1], sizeof col->warnings[1], "%d %s past %s %d x %d cell and %s cut: %s",
			 cut.count, cut.count == 1 ? "character reaches" : "characters reach",
			 cut.count == 1 ? "its" : "their", cell->width, cell->height, cut.count == 1 ? "is" : "are",
			 list);
	}
	return true;
}

bool draw_face(const unsigned char *p, size_t n, const font_request *req, font_column *col)
{
	const cell_shape cell = req->mode == 64 ? cell_shape{ 4, 6, 2 } : cell_shape{ 8, 8, 1 };
	int from = req->codes_from, to = req->codes_to;
	if (req->mode == 64) {
		from &= ~1;
		to |= 1;
	}
	int groups = (to - from + 1) / cell.codes;
	col->rows = nullptr;
	col->size = 0;
	col->first = from;
	if (!load_freetype(col->error, sizeof col->error))
		return false;
	FT_Library lib;
	FT_Error err = FT_Init_FreeType(&lib);
	if (err) {
		snprintf(col->error, sizeof col->error, "FreeType cannot start: %s",
			 ft_reason(err) ? ft_reason(err) : "unknown error");
		return false;
	}
	FT_Face face = open_face(lib, p, n, req, &cell, col);
	bool ok = face != nullptr;
	if (ok) {
		col->size = (size_t)groups * cell.height;
		col->rows = (unsigned char *)calloc(col->size ? col->size : 1, 1);
		if (!col->rows) {
			snprintf(col->error, sizeof col->error, "out of memory");
			ok = false;
		}
	}
	if (ok)
		ok = draw_codes(face, req, &cell, from, groups, col);
	if (!ok) {
		free(col->rows);
		col->rows = nullptr;
		col->size = 0;
	}
	if (face)
		FT_Done_Face(face);
	FT_Done_FreeType(lib);
	return ok;
}
