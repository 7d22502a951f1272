#include "font_file.h"

#include <cstdio>
#include <cstring>

static bool starts_with(const unsigned char *p, size_t n, const char *magic, size_t len)
{
	return n >= len && memcmp(p, magic, len) == 0;
}

font_kind sniff_font(const unsigned char *p, size_t n)
{
	if (starts_with(p, n, "\x36\x04", 2) || starts_with(p, n, "\x72\xb5\x4a\x86", 4))
		return font_kind::psf;
	// sfnt (TrueType, OpenType, a collection, OTB), WOFF and WOFF2, PCF,
	// BDF, and a Windows FNT (its version word, 1.0 to 3.0) or FON (an
	// executable that holds FNT resources).
	static const struct { const char *magic; size_t len; } kinds[] = {
		{ "\0\1\0\0", 4 }, { "OTTO", 4 }, { "true", 4 }, { "ttcf", 4 }, { "wOFF", 4 }, { "wOF2", 4 },
		{ "\1fcp", 4 }, { "STARTFONT", 9 }, { "\0\1", 2 }, { "\0\2", 2 }, { "\0\3", 2 }, { "MZ", 2 },
	};
	for (const auto &k : kinds)
		if (starts_with(p, n, k.magic, k.len))
			return font_kind::freetype;
	return font_kind::none;
}

#if !FONTDEFB_FONTS
// The refusal of a build without FreeType.
static bool without_freetype(font_column *col)
{
	snprintf(col->error, sizeof col->error, "this fontdefb was built without font file support (FreeType)");
	return false;
}
#endif

bool draw_font(font_kind kind, const unsigned char *p, size_t n, const font_request *req, font_column *col)
{
	if (kind == font_kind::psf)
		return draw_psf(p, n, req, col);
#if FONTDEFB_FONTS
	return draw_face(p, n, req, col);
#else
	(void)req;
	return without_freetype(col);
#endif
}

bool draw_font_file(const font_file_view *f, const font_request *req, font_column *col)
{
#if FONTDEFB_FONTS
	return draw_face_file(f, req, col);
#else
	(void)f;
	(void)req;
	return without_freetype(col);
#endif
}
