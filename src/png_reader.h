// The PNG image reader: the other source of a font (see layout.h), for a
// font drawn in an image editor and saved as PNG.
#ifndef PNG_READER_H
#define PNG_READER_H

#include "fontdefb.h"
#include "layout.h"

// The bytes at a PNG's start that hold what is checked before decoding:
// the signature and the IHDR chunk up to its interlace method.
static const size_t png_head_size = 29;

// Reads the whole image, echoing the header an XBM file of it would have
// to the writer and handing the image to the layout; stops early once
// output has failed. head holds the first n bytes of the input, which in
// gives again before the rest: where n reaches png_head_size, the image's
// size is checked there first. size gets the image's.
read_end read_png(const settings *s, const font_input *in, const unsigned char *head, size_t n,
		  const font_messages *msg, image_size *size);

// The C name an XBM file saved as PATH gives its image: the file's name
// without its directory and last extension, every byte but a letter,
// digit or '_' made '_', and a first digit too. At most n - 1 bytes and
// a NUL go into name.
void name_image(const char *path, char *name, size_t n);

#endif
