// One run of the conversion. The dispatch reads the input's first bytes
// once and chooses its source by them; the source hands the image to the
// layout, which hands the characters to the writer. The exit status is
// made here, once, from what each stage says of its end.

#include "convert.h"

#include <cerrno>
#include <cstring>

#include "defb_writer.h"
#include "file_kind.h"
#include "layout.h"
#include "messages.h"
#include "run.h"
#include "source.h"

// The head: enough for every kind's magic number and for the text checks
// of the first 4 KiB, with the byte after them (a CR there may begin a
// CRLF). The first read asks for a whole block, so that the reads of the
// input are those a source alone would make.
static const size_t head_want = text_check_size + 1;
static unsigned char head_bytes[1 << 17];

// A read of the input, made again where a signal cut it short, so that no
// source sees EINTR.
static ssize_t read_again(const font_input *in, char *p, size_t n)
{
	for (;;) {
		ssize_t r = in->read(in->ctx, p, n);
		if (r >= 0 || errno != EINTR)
			return r;
	}
}

ssize_t read_input(run *r, const input_head *head, char *p, size_t n)
{
	if (head->err) {
		errno = head->err;
		return -1;
	}
	if (head->ended)
		return 0;
	return read_again(r->in, p, n);
}

static input_head read_head(const font_input *in)
{
	input_head h = { head_bytes, 0, false, 0 };
	while (h.n < head_want && !h.err && !h.ended) {
		ssize_t k = read_again(in, (char *)head_bytes + h.n, sizeof head_bytes - h.n);
		if (k < 0)
			h.err = errno_or_eio();
		else if (k == 0)
			h.ended = true;
		else
			h.n += (size_t)k;
	}
	return h;
}

// The source of each kind of input that is read; every other kind is
// refused, as file_kind.cpp says why.
static const struct {
	file_kind kind;
	source_fn read;
} sources[] = {
	{ file_kind::text, read_xbm },
#if FONTDEFB_PNG
	{ file_kind::png, read_png },
#endif
};

static read_end read_font(run *r)
{
	const input_head head = read_head(r->in);
	const file_kind kind = sniff_kind(head.p, head.n, head.ended);
	for (const auto &s : sources)
		if (s.kind == kind)
			return s.read(r, &head);
	tell_refusal(r->msg, r->in, kind);
	return read_end::failed;
}

static bool start_run(run *r)
{
	return start_warnings(r) && start_layout(r) && start_writer(r);
}

static void end_run(run *r)
{
	end_writer(r);
	end_layout(r);
	end_warnings(r);
}

// What the stages' ends make of the run: its status, and what is told.
static int end_status(run *r, read_end end)
{
	const layout_result lay = layout_ended(r);
	const int out_err = output_error(r);
	int status = end == read_end::failed || lay.fault != layout_fault::none || out_err ? 1 : 0;
	if (status == 0) {
		tell_more_warnings(r);
		finish_output(r);
	} else {
		flush_output(r);
	}
	const char *name = r->in->name;
	if (lay.fault == layout_fault::no_width)
		report(r->msg, name, "--grid needs the image's width, and the header gives none", 0);
	else if (lay.fault == layout_fault::no_memory)
		report(r->msg, name, "cannot hold a row of the sheet's characters", lay.err);
	else if (lay.fault == layout_fault::no_keep)
		report(r->msg, name, "cannot keep the header until the image is read", lay.err);
	// A run that converts nothing is no success, though it writes what
	// a run writes.
	else if (out_err == 0 && end == read_end::no_data) {
		report(r->msg, name, "no font data: no literal such as 0x3c after the header", 0);
		status = 1;
	} else if (out_err == 0 && end == read_end::empty) {
		report(r->msg, name, "the file is empty", 0);
		status = 1;
	} else if (out_err == 0 && end == read_end::done && lay.no_character) {
		tell(r->msg, "%s: no character of the font has a code from %d to %d", name, r->set->codes_from,
		     r->set->codes_to);
		status = 1;
	}
	if (int err = output_error(r)) {
		report(r->msg, r->out->name, nullptr, err);
		status = 1;
	}
	if (r->set->strict && warnings_given(r) + (uint64_t)r->set->told_before > 0)
		status = 1;
	return status;
}

conversion convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg)
{
	run r = { s, in, out, msg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
	conversion c = { 1, { 0, 0 } };
	if (start_run(&r)) {
		const read_end end = read_font(&r);
		c.size = layout_ended(&r).size;
		c.status = end_status(&r, end);
	} else {
		report(msg, in->name, nullptr, ENOMEM);
	}
	end_run(&r);
	return c;
}
