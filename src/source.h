// What a source of a font is given and what it hands on. The sources
// (xbm_reader.cpp and its parts for XBM text, png_reader.cpp for PNG
// images, font_source.cpp for font files and the bytes themselves)
// include this and nothing of the writer's.
//
// A source gets the run (its settings and its input) and the first bytes
// of the input, which the dispatch (convert.cpp) has read to choose it; it
// reads the rest with read_input. It tells the layout the image, hands it
// the rows of pixels, and returns how its reading ended: where a read of
// the input failed, with its errno, which the dispatch tells, so that a
// source needs nothing of the dispatch's (such as the gzip layer that
// knows why an inflated read failed). The rows are as XBM holds them: 8
// pixels a byte, the leftmost pixel in the lowest bit, each row padded to
// whole bytes; a source that works by character hands the rows of the
// column its characters make, 8 pixels wide. A source never writes and
// never asks whether the output failed: the layout's calls return whether
// to go on.
#ifndef SOURCE_H
#define SOURCE_H

#include <cstddef>
#include <cstdint>

#include "run.h"

struct fzx_font;
struct fzx_sheet;

// The first bytes of the input, as the dispatch read them.
struct input_head {
	const unsigned char *p;
	size_t n;
	bool ended;   // the input ended within them
	int err;      // errno of the read that failed after them; 0: none
};

// The input after the head, as read(2) reads it; a read cut short by a
// signal is made again. After the head's end or failure, that again.
ssize_t read_input(run *r, const input_head *head, char *p, size_t n);

// The input from its start, for a reader that wants it all (libpng,
// zlib): the head's bytes from *at on, then read_input's.
ssize_t read_from_start(const font_input *in, const input_head *head, size_t *at, char *p, size_t n);

// How a source's reading ended.
enum class read_end {
	done,      // the whole font was read, or the layout took no more
	no_data,   // read whole, but it held no font data (no literal after the header)
	empty,     // the input holds not one byte
	none_held, // a font file holds none of the codes asked for
	failed,    // the input was refused, as told to the messages, or a read of
	           // it failed (source_end's read_err), for the dispatch to tell
};

// What a source returns: how its reading ended, and why a read failed.
struct source_end {
	read_end end;
	int read_err = 0;   // errno of the failed read of the input; 0: none
	char held[512] = "";  // none_held: the first ranges of codes the font holds
	source_end(read_end e) : end(e) {}
};

// A failed end; err the errno of the read that failed, or 0 where the
// failure is told already.
inline source_end read_failed(int err)
{
	source_end e(read_end::failed);
	e.read_err = err;
	return e;
}

typedef source_end (*source_fn)(run *r, const input_head *head);

// What a source knows of the image once its header has ended.
struct image_info {
	image_size size;       // 0 where the header does not say
	uint64_t width_line;   // the line that gave the width, for warnings; 0: none
	uint64_t height_line;  // and the height
	bool drawing;          // a drawing (an image file), not XBM text: the
	                       // layout echoes the header its XBM export would have
	bool raw;              // the bytes themselves (--raw): a row a byte
	bool by_code;          // a font file: the column's first group names
	int first;             // this code, whatever the settings say
	bool sheet;            // a sheet --png wrote, as its text says: read as
	                       // that sheet, with or without --grid,
	int sheet_mode;        // in this mode alone,
	int sheet_first;       // its first group naming this code (where --first
	                       // names none),
	uint64_t sheet_groups; // and only this many groups written
	const fzx_sheet *fzx_metrics;  // a sheet of mode fzx: its characters'
	                       // metrics; null where its text lacks them
};

// The layout's calls, in this order: an XBM text's header lines, as they
// are read (a line's first piece with line_start); the image; its rows;
// the end. Those that return bool say whether to go on: false once the
// output has failed. An image the layout refuses is read on to its end,
// for the source's own checks, and nothing more is written.
void take_header(run *r, const char *p, size_t n, bool line_start);
bool begin_image(run *r, const image_info *info);
bool take_rows(run *r, const unsigned char *v, size_t n);
// The end of the image: the checks that need all of it. Returns how many
// bytes it held.
uint64_t end_image(run *r);

// In mode fzx, a source that makes the font whole (a font file, an FZX
// file) hands it here in place of an image; false once the output has
// failed.
bool take_fzx(run *r, const fzx_font *f);

// The sources.
source_end read_xbm(run *r, const input_head *head);   // xbm_reader.cpp
source_end read_png(run *r, const input_head *head);   // png_reader.cpp
source_end read_psf(run *r, const input_head *head);   // font_source.cpp
source_end read_face(run *r, const input_head *head);
source_end read_raw(run *r, const input_head *head);
source_end read_fzx(run *r, const input_head *head);

#endif
