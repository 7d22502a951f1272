// Messages on standard error, in one shape: "NAME: text", and for a
// warning about a line "NAME:LINE: warning: text", which editors can jump to.
#ifndef MESSAGES_H
#define MESSAGES_H

#include <cstdint>

#include "convert.h"

struct run;

// errno where a failed call set it, else EIO: some report no cause.
int errno_or_eio(void);

// "NAME: WHAT: the system's text for err"; without WHAT "NAME: the text",
// without err "NAME: WHAT".
void report(const font_messages *msg, const char *name, const char *what, int err);
// One line of printf's text, as it stands: for the usage line.
void tell(const font_messages *msg, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// What a warning is about. Each kind is told once, at its first
// occurrence; how many more there were is told at the end.
enum warning_kind {
	W_NO_WIDTH,      // no header line gives the width
	W_NO_HEIGHT,     // no header line gives the height
	W_WIDE,          // the image is over 8 pixels wide
	W_PAIRS,         // mode 64, but the image is a single character wide
	W_RAGGED,        // the height is not a multiple of the group
	W_CUT,           // a sheet whose width cuts its last column of cells
	W_LONG_LITERAL,  // a literal with more than two hex digits
	W_LOST_LITERAL,  // a literal in text that is passed over
	W_PIECE,         // a piece holds text past its literal
	W_SIGN,          // a literal with a sign
	W_COUNT,         // the data holds other than the header's bytes
	W_INK,           // more than half of the pixels are ink
	W_CODES,         // --codes reaches past the image's last code
	W_PAST_ROWS,     // --cell: ink in the rows of a cell below its character
	W_PAST_COLUMNS,  // and in the columns right of it
	W_FONT_MISSING,  // a font file lacks codes asked for
	W_FONT_CUT,      // its glyphs reach past their cells
	W_FONT_SIGNS,    // --charset spectrum on a font without a Unicode map
	W_FONT_INEXACT,  // an outline drawn at a size off its pixel grid
	W_FZX_CODES,     // mode fzx: an image's cells past the codes FZX holds
	W_FZX_KERN,      // mode fzx: a font file's ink further left than a kern
	W_FZX_OUTSIDE,   // mode fzx: a sheet's ink outside its metrics' boxes
	W_KINDS
};

bool start_warnings(run *r);
void end_warnings(run *r);
// Line 0: the warning is about the whole file. The text is printf's.
void warn(run *r, warning_kind kind, uint64_t line, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
void tell_more_warnings(run *r);       // how many more of each kind
uint64_t warnings_given(const run *r); // every warning, told or counted

#endif
