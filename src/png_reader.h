// What the PNG reader gives besides the image.
#ifndef PNG_READER_H
#define PNG_READER_H

#include <cstddef>

// A text chunk of a PNG (tEXt, zTXt or iTXt), as libpng reads it: a
// zTXt's or a compressed iTXt's text inflated; an iTXt's text is UTF-8,
// the others' Latin-1.
struct png_text_chunk {
	const char *key;
	const char *text;
	size_t length;    // the text's bytes
};

// Reads the PNG of the n bytes at p up to its image data, and hands each
// text chunk before it, in file order, to take (the chunk lasts for the
// call). False where the file fails before its image data, or libpng
// cannot be loaded.
bool png_text_chunks(const unsigned char *p, size_t n, void (*take)(void *ctx, const png_text_chunk *t), void *ctx);

#endif
