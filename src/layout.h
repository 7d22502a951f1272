// The layout: how the rows of the image become the characters the writer
// writes. A source (the XBM reader) hands it the image as XBM holds it:
// rows of bytes, 8 pixels a byte, the leftmost pixel in the lowest bit,
// each row padded to whole bytes.
#ifndef LAYOUT_H
#define LAYOUT_H

#include <cstddef>

#include "fontdefb.h"

void start_layout(const settings *s);
// The header has ended: the image's size, 0 where it is not known.
void begin_image(const image_size *size);
void put_rows(const unsigned char *v, size_t n);  // the next n bytes of the rows
void end_image(void);

#endif
