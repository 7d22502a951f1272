// The XBM font reader.
#ifndef XBM_READER_H
#define XBM_READER_H

#include "fontdefb.h"

// Reads the whole font, echoing the header and handing each value to the
// writer; stops early once output has failed. Returns 0, or 1 when reading
// failed, which it has reported to msg.
int read_font(const font_input *in, const font_messages *msg);

// The atoi reading of s (white space, sign, digits), saturated to int.
int read_int(const char *s);

#endif
