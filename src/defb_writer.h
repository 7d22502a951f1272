// The assembler writer: everything that reaches the output.
#ifndef DEFB_WRITER_H
#define DEFB_WRITER_H

#include <cstddef>
#include <cstdint>

#include "fontdefb.h"

int mirror(int c);                // the low 8 bits of c in reverse order
// The pixels of a byte whose row has `left` pixels from its first bit, in
// XBM's order (leftmost in the least significant bit): all 8 from 8 on,
// none below 1.
uint8_t pixel_mask(int64_t left);
void start_output(const settings *s, const font_output *out);
void open_comment(void);          // start an echoed header line
void echo_header(const char *p, size_t n);
void begin_body(int width);       // the header has ended: the image's width
void put_bytes(const unsigned char *v, size_t n);  // n values in order
void pass_bytes(const unsigned char *v, size_t n); // n values read but not written: counted alone
void put_byte(int v);             // one value; only its low byte counts
void skip_groups(uint64_t n);     // the next n groups are not written: their codes are passed
void count_ink(uint64_t *ink, uint64_t *pixels);  // in the values so far
void end_output(void);            // closing line and final flush
void flush_output(void);          // write what is built so far
void discard_output(void);        // the run fails before its output: nothing is written
int output_error(void);           // errno of the first failed write, 0 if none

#endif
