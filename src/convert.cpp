// One run of the conversion, through its three stages: the source (the
// XBM reader, or the PNG reader for a PNG image) hands the header to the
// writer and the image to the layout, which hands the characters to the
// writer.

#include <cerrno>
#include <cstring>

#include "defb_writer.h"
#include "file_kind.h"
#include "fontdefb.h"
#include "layout.h"
#include "messages.h"
#include "png_reader.h"
#include "xbm_reader.h"

// The first bytes of the input tell its kind; the source then reads them
// again, ahead of the rest, and a PNG's source looks at its size in them.
// The first read asks for as much as a source's block, so that the reads
// of the input are the ones the source alone would make; more are made
// only until the magic numbers and a PNG's header fields are in.
static const size_t magic_size = png_head_size;

static char head_bytes[1 << 17];

struct input_head {
	const font_input *in = nullptr;
	size_t n = 0, at = 0;  // bytes in head_bytes, and those read again
	int err = 0;           // errno of a failed read, given after them; 0: none
	bool ended = false;    // the input ended within them
};
static input_head head;

// A read of the input, made again where a signal cut it short, so that no
// source sees EINTR.
static ssize_t read_input(const font_input *in, char *p, size_t n)
{
	for (;;) {
		ssize_t r = in->read(in->ctx, p, n);
		if (r >= 0 || errno != EINTR)
			return r;
	}
}

static ssize_t read_again(void *ctx, char *p, size_t n)
{
	input_head *h = static_cast<input_head *>(ctx);
	if (h->at < h->n) {
		size_t k = h->n - h->at < n ? h->n - h->at : n;
		memcpy(p, head_bytes + h->at, k);
		h->at += k;
		return (ssize_t)k;
	}
	if (h->err) {
		errno = h->err;
		h->err = 0;
		return -1;
	}
	if (h->ended)
		return 0;
	return read_input(h->in, p, n);
}

static FILE *keep_again(void *ctx)
{
	const font_input *in = static_cast<input_head *>(ctx)->in;
	return in->keep ? in->keep(in->ctx) : tmpfile();
}

static void read_head(input_head *h)
{
	while (h->n < magic_size && !h->err && !h->ended) {
		ssize_t r = read_input(h->in, head_bytes + h->n, sizeof head_bytes - h->n);
		if (r < 0)
			h->err = errno_or_eio();
		else if (r == 0)
			h->ended = true;
		else
			h->n += (size_t)r;
	}
}

// Reads the font with the source its kind calls for.
static read_end read_font(const settings *s, const font_input *in, const font_messages *msg, image_size *size)
{
	head = input_head{ in };
	read_head(&head);
	const font_input again = { in->name, &head, read_again, keep_again };
	if (sniff_kind((const unsigned char *)head_bytes, head.n) == file_kind::png) {
#if FONTDEFB_PNG
		return read_png(s, &again, (const unsigned char *)head_bytes, head.n, msg, size);
#else
		report(msg, in->name, "this fontdefb was built without PNG support", 0);
		return read_end::failed;
#endif
	}
	return read_xbm(s, &again, msg, size);
}

int convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg,
	    image_size *size)
{
	image_size seen = { 0, 0 };
	start_warnings(s, msg, in->name);
	start_output(s, out);
	start_layout(s);
	read_end end = read_font(s, in, msg, &seen);
	const layout_fault fault = layout_failed();
	int status = end == read_end::failed || fault != layout_fault::none ? 1 : 0;
	if (status == 0 && output_error() == 0) {
		end_warnings();
		end_output();
	} else {
		flush_output();
	}
	// A run that converts nothing is no success, though it writes
	// what a run writes.
	if (fault == layout_fault::no_width)
		report(msg, in->name, "--grid needs the image's width, and the header gives none", 0);
	else if (fault == layout_fault::no_memory)
		report(msg, in->name, "cannot hold a row of the sheet's characters", ENOMEM);
	else if (end == read_end::no_data && output_error() == 0) {
		report(msg, in->name, "no font data: no literal such as 0x3c after the header", 0);
		status = 1;
	} else if (end == read_end::done && output_error() == 0 && wrote_no_character()) {
		tell(msg, "%s: no character of the font has a code from %d to %d", in->name, s->codes_from,
		     s->codes_to);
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
