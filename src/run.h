// A run: one conversion's state, made fresh by convert() and handed to
// each stage. Each stage's own state is a struct of its file, made by its
// start_ function and freed by its end_ one, so that a reader of one file
// knows what it may touch.
#ifndef RUN_H
#define RUN_H

#include <cstdlib>
#include <new>
#include <type_traits>

#include "convert.h"

struct dispatch_state;
struct warning_state;
struct layout_state;
struct writer_state;
struct header_state;
struct scanner_state;
struct passed_state;
struct gzip_reader;

struct run {
	const settings *set;       // how to convert
	const font_input *in;      // the font
	const font_output *out;    // where the source goes
	const font_messages *msg;  // where messages go
	dispatch_state *dispatch;  // convert.cpp
	warning_state *warnings;   // messages.cpp
	layout_state *layout;      // layout.cpp
	writer_state *writer;      // defb_writer.cpp
	header_state *header;      // the XBM source's: xbm_header.cpp,
	scanner_state *scanner;    // literal_scanner.cpp
	passed_state *passed;      // and passed_over.cpp, while it reads
	gzip_reader *gzip;         // where the input is gzip'd, what inflates it
	bool options_misfit;       // the options do not go with the input's kind
};

// The low 8 bits of c in reverse order: XBM keeps the leftmost pixel of
// a byte in its least significant bit, the Z80's screen and the bytes
// themselves (--raw, --binary) in the most significant.
constexpr int mirror(int c)
{
	int d = 0;
	for (int i = 0; i < 8; i++) {
		d = (d << 1) | (c & 1);
		c >>= 1;
	}
	return d;
}

// Bytes, one a row, in a character (mode 32) or a pair of characters (64).
inline int group_size(int mode)
{
	return mode == 64 ? 6 : 8;
}

// Codes a group names: one character (mode 32) or a pair (64).
inline int group_codes(int mode)
{
	return mode == 64 ? 2 : 1;
}

// The code the first group names.
inline int first_code(const settings *s)
{
	return s->first >= 0 ? s->first : s->mode == 64 ? 32 : 0;
}

// A stage's state, made fresh; false where there is no memory for it.
// With malloc, not operator new: the tool links the C library alone.
template <class T>
inline bool make_state(T **p)
{
	static_assert(std::is_trivially_destructible<T>::value, "a state is freed without a destructor");
	static_assert(alignof(T) <= alignof(std::max_align_t), "malloc aligns a state no further");
	void *m = malloc(sizeof(T));
	*p = m ? new (m) T{} : nullptr;
	return *p != nullptr;
}

template <class T>
inline void free_state(T **p)
{
	free(*p);
	*p = nullptr;
}

#endif
