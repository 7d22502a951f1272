/* The floor of converting a font file: FreeType opens the file itself
 * (mapping it, or inflating a gzip'd PCF), the size is set and the 96
 * characters 32 to 127 are rendered one bit a pixel, with the calls and
 * load flags fontdefb makes, their bytes summed so that the rendering is
 * used. Nothing is laid out or written.
 *
 *   ft_floor FILE PIXELS
 *
 * PIXELS is the em of an outline font (fontdefb's cell height, or its
 * --size); a bitmap font's first strike is used, as the fonts bench/run
 * times have one. bench/run builds it and times it beside fontdefb on the
 * same file. */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: ft_floor FILE PIXELS\n");
		return 2;
	}
	FT_Library lib;
	FT_Face face;
	if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
		fprintf(stderr, "%s: FreeType cannot open it\n", argv[1]);
		return 1;
	}
	FT_Error err = FT_IS_SCALABLE(face) || !FT_HAS_FIXED_SIZES(face)
			       ? FT_Set_Pixel_Sizes(face, 0, (FT_UInt)atoi(argv[2]))
			       : FT_Select_Size(face, 0);
	if (err) {
		fprintf(stderr, "%s: FreeType cannot set its size\n", argv[1]);
		return 1;
	}
	if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) && face->num_charmaps > 0)
		FT_Set_Charmap(face, face->charmaps[0]);
	unsigned sum = 0;
	for (FT_ULong code = 32; code < 128; code++) {
		FT_UInt gi = FT_Get_Char_Index(face, code);
		if (!gi || FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER))
			continue;
		const FT_Bitmap *b = &face->glyph->bitmap;
		const int pitch = b->pitch < 0 ? -b->pitch : b->pitch;
		for (unsigned i = 0; b->buffer && i < b->rows * (unsigned)pitch; i++)
			sum += b->buffer[i];
	}
	FT_Done_Face(face);
	FT_Done_FreeType(lib);
	printf("%u\n", sum);
	return 0;
}
