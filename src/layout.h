// The layout: how the rows of the image become the characters the writer
// writes, and which of them it writes. A source (the XBM or the PNG
// reader) hands it the image as XBM holds it: rows of bytes, 8 pixels a
// byte, the leftmost pixel in the lowest bit, each row padded to whole
// bytes.
#ifndef LAYOUT_H
#define LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "fontdefb.h"

// What a source knows of the image once its header has ended.
struct image_info {
	image_size size;       // 0 where the header does not say
	uint64_t width_line;   // the line that gave the width, for warnings; 0: none
	uint64_t height_line;  // and the height
	bool drawing;          // read from an image file, not from XBM text
};

// How a source's reading ended.
enum class read_end {
	done,      // the whole font was read (or output failed, which stops it)
	no_data,   // read whole, but it held no font data (no literal after the header)
	failed,    // reading failed or the input was refused, as told to msg
};

void start_layout(const settings *s);
void begin_image(const image_info *info);
void put_rows(const unsigned char *v, size_t n);  // the next n bytes of the rows
// The end of the image: the checks that need all of it. Returns how many
// bytes it held.
uint64_t end_image(void);
// Why the layout stopped taking the image: the source reads on, and its
// checks are made, but nothing more is written.
enum class layout_fault {
	none,
	no_memory,  // a row of a sheet's cells could not be held
	no_width,   // a sheet, but the header gives no width
};
layout_fault layout_failed(void);
// --codes was given, and not one character of the font has a code in it.
bool wrote_no_character(void);

#endif
