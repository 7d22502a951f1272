// The layout, between a source and the writer (see source.h for what a
// source calls): what the conversion asks of it.
#ifndef LAYOUT_H
#define LAYOUT_H

#include <cstddef>

#include "run.h"

bool start_layout(run *r);
void end_layout(run *r);

// Why the layout stopped taking the image: the source reads on, and its
// checks are made, but nothing more is written.
enum class layout_fault {
	none,
	no_memory,  // a row of a sheet's cells could not be held
	no_width,   // a sheet, but the header gives no width
	no_keep,    // the header could not be kept until the image was taken
	refused,    // the image does not go with the settings, as told
};
struct layout_result {
	layout_fault fault;
	int err;            // with no_keep, the errno
	bool no_character;  // --codes was given, and not one character has a code in it
	image_size size;    // what the source said of the image
};
layout_result layout_ended(const run *r);
// What the image's end tells (the header's byte count against the data,
// the share of ink, ink past the cells, codes past the image), once the
// output is written whole: after a failed write a run tells that alone,
// however far it had read when the failure came.
void tell_image_end(run *r);

#endif
