// Runs the whole conversion in memory, for the unit tests and the fuzzer,
// with the faults a real file, disk or pipe can show.
#ifndef MEM_CONVERT_H
#define MEM_CONVERT_H

#include <cstddef>
#include <string>
#include <vector>

#include "convert.h"

struct mem_faults {
	std::vector<size_t> reads;   // reads return at most reads[i] bytes in turn,
	                             // cycling (empty, or 0: as much as asked)
	size_t read_fails = 0;       // this read (from 1) fails with read_errno
	int read_errno = 0;
	std::vector<size_t> writes;  // writes take at most writes[i] bytes in turn
	size_t write_fails = 0;      // this write (from 1) fails with write_errno
	int write_errno = 0;
	enum { KEEP_OK, KEEP_NONE, KEEP_FULL, KEEP_UNREADABLE } keep = KEEP_OK;
	                             // the scratch file for a long header line:
	                             // as usual, cannot be made, takes nothing,
	                             // or takes all and gives nothing back
};

struct mem_result {
	std::string out;   // everything written to the output
	std::string err;   // every message
	int status;        // what convert returned
	size_t writes;     // calls to write, failed ones included
	image_size size;   // what the header said
};

mem_result mem_convert(const std::string &in, const settings &s, const mem_faults &faults);
mem_result mem_convert(const std::string &in, int mode, const mem_faults &faults);
mem_result mem_convert(const std::string &in, int mode, const std::vector<size_t> &reads = {});

// The head of a fuzz target's input: in the first byte, bit 0 picks mode
// 64, bit 1 cuts the writes short and bit 2 sets --invert; each of the
// next up to eight bytes gives a read's size, 1 to max_read. Returns how
// many bytes it took.
size_t take_fuzz_head(const unsigned char *data, size_t size, unsigned max_read, settings *s, mem_faults *cuts);

// A fuzz target's check: where it fails, the target stops, naming the
// place.
void fuzz_check(bool ok, const char *file, int line);
#define check(ok) fuzz_check((ok), __FILE__, __LINE__)

// The values sscanf(" 0x%02x,") reads from data lines, the oracle of the
// scanner: each segment up to a ',' or '}' read in turn, the end of a line
// closing its last one, up to the first segment it cannot read.
std::vector<int> sscanf_values(const std::string &text);

#endif
