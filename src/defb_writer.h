// The writer: everything that reaches the output, as assembler source,
// the bytes alone or a PNG sheet. It takes finished groups from the
// layout and only formats them.
#ifndef DEFB_WRITER_H
#define DEFB_WRITER_H

#include <cstddef>
#include <cstdint>

#include "run.h"

struct fzx_font;

// The C name an XBM file saved as PATH gives its image, as a drawing's
// header names it: the file's name without its directory and last
// extension (and a ".gz" after it), every byte but a letter, digit or '_'
// made '_', and a first digit too. At most n - 1 bytes and a NUL go into name.
void name_image(const char *path, char *name, size_t n);

bool start_writer(run *r);
void end_writer(run *r);
// Header text to echo as comment lines, before any group: n bytes of a
// line, line_start where they begin it.
void write_header(run *r, const char *p, size_t n, bool line_start);
// The header of an image that has none of its own (a drawing): the three
// lines an XBM export of it begins with, as comments; an image from
// standard input is `font`.
void write_drawn_header(run *r, image_size size);
// n bytes of groups, from a group's start, the first group naming code;
// every group but the run's last is whole. The bytes are in XBM's order,
// the leftmost pixel in the lowest bit.
void write_groups(run *r, const unsigned char *v, size_t n, uint64_t code);
// An FZX font made whole (mode fzx), written at once: the file's bytes
// (--binary), or as source. A font too large for the format's offsets is
// refused, as told.
void write_fzx(run *r, const fzx_font *f);
void finish_output(run *r);       // the closing line, and the last write
void flush_output(run *r);        // write what is built so far
bool writer_failed(const run *r); // a write has failed: later output is dropped
int output_error(const run *r);   // errno of the first failed write, 0 if none

#endif
