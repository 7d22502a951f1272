// Runs the whole conversion in memory, for the unit tests and the fuzzer.
#ifndef MEM_CONVERT_H
#define MEM_CONVERT_H

#include <cstddef>
#include <string>
#include <vector>

struct mem_result {
	std::string out;   // everything written to the sink
	int read_err;      // what read_font returned
};

// Converts `in` in `mode`. Reads return at most reads[i] bytes in turn,
// cycling through the list (empty: one read takes all). With `rereadable`
// false the input behaves like a pipe and cannot be read again.
mem_result mem_convert(const std::string &in, int mode,
		       const std::vector<size_t> &reads = {}, bool rereadable = true);

#endif
