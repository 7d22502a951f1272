// The assembler writer: everything that reaches standard output.
#ifndef DEFB_WRITER_H
#define DEFB_WRITER_H

#include <cstddef>

// Where finished blocks of output go; returns false with errno set on failure.
typedef bool (*sink_fn)(const char *p, size_t n);

int mirror(int c);                // the low 8 bits of c in reverse order
void set_sink(sink_fn sink);      // default: standard output
void start_output(void);          // derive the group state from mode
void open_comment(void);          // start an echoed header line
void echo_header(const char *p, size_t n);
void put_byte(int v);             // one value; only its low byte counts
void put_bytes(const unsigned char *v, size_t n);  // n values in order
void end_output(void);            // closing line and final flush
void flush_output(void);          // write what is built so far
int output_error(void);           // errno of the first failed write, 0 if none

#endif
