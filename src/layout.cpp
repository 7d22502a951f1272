// The column layout: the image is one character (mode 32) or one pair of
// characters (mode 64) wide, stacked from the top, so its bytes in file
// order are the characters' rows in order.

#include "layout.h"

#include "defb_writer.h"

void start_layout(const settings *)
{
}

void begin_image(const image_size *size)
{
	begin_body(size->width);
}

void put_rows(const unsigned char *v, size_t n)
{
	put_bytes(v, n);
}

void end_image(void)
{
}
