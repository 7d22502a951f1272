// One run of the conversion, through its three stages: the source (the
// XBM reader) hands the header to the writer and the image to the layout,
// which hands the characters to the writer.

#include "defb_writer.h"
#include "fontdefb.h"
#include "layout.h"
#include "messages.h"
#include "xbm_reader.h"

int convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg,
	    image_size *size)
{
	image_size seen = { 0, 0 };
	start_warnings(s, msg, in->name);
	start_output(s, out);
	start_layout(s);
	read_end end = read_xbm(s, in, msg, &seen);
	int status = end == read_end::failed ? 1 : 0;
	if (status == 0 && output_error() == 0) {
		end_warnings();
		end_output();
	} else {
		flush_output();
	}
	// A run that converts nothing is no success, though it writes
	// what a run writes.
	if (end == read_end::no_data && output_error() == 0) {
		report(msg, in->name, "no font data: no literal such as 0x3c after the header", 0);
		status = 1;
	}
	if (int err = output_error()) {
		report(msg, out->name, nullptr, err);
		status = 1;
	}
	if (s->strict && warnings_given() > 0)
		status = 1;
	if (size)
		*size = seen;
	return status;
}
