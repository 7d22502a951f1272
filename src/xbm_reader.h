// The XBM font reader: the first of the two stages a font passes through
// before the writer (see layout.h).
#ifndef XBM_READER_H
#define XBM_READER_H

#include "fontdefb.h"
#include "layout.h"

// Reads the whole font, echoing the header to the writer and handing the
// image to the layout; stops early once output has failed. size gets what
// the header said.
read_end read_xbm(const settings *s, const font_input *in, const font_messages *msg, image_size *size);

// The atoi reading of s (white space, sign, digits), saturated to int.
int read_int(const char *s);

#endif
