// One run of the conversion. The dispatch reads the input's first bytes
// once and chooses its source by them; the source hands the image to the
// layout, which hands the characters to the writer. The exit status is
// made here, once, from what each stage says of its end.

#include "convert.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "defb_writer.h"
#include "file_kind.h"
#include "font_file.h"
#include "gzip_input.h"
#include "layout.h"
#include "messages.h"
#include "run.h"
#include "source.h"

// The head: enough for every kind's magic number and for the text checks
// of the first 4 KiB, with the byte after them (a CR there may begin a
// CRLF). The first read asks for a whole block, so that the reads of the
// input are those a source alone would make.
static const size_t head_want = text_check_size + 1;
static const size_t head_size = 1 << 17;

// The dispatch's own state: the heads it reads, head_size bytes each,
// malloc'd apart from the state so that what is not read into them is
// never touched (make_state clears the whole state).
struct dispatch_state {
	unsigned char *head;      // the input's first bytes
	unsigned char *inflated;  // of gzip'd input, the first bytes inflated
};

static bool start_dispatch(run *r)
{
	if (!make_state(&r->dispatch))
		return false;
	dispatch_state &ds = *r->dispatch;
	ds.head = (unsigned char *)malloc(head_size);
	ds.inflated = (unsigned char *)malloc(head_size);
	return ds.head && ds.inflated;
}

static void end_dispatch(run *r)
{
	if (!r->dispatch)
		return;
	free(r->dispatch->head);
	free(r->dispatch->inflated);
	free_state(&r->dispatch);
}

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

// The input of in after its head.
static ssize_t read_after(const font_input *in, const input_head *head, char *p, size_t n)
{
	if (head->err) {
		errno = head->err;
		return -1;
	}
	if (head->ended)
		return 0;
	return read_again(in, p, n);
}

ssize_t read_input(run *r, const input_head *head, char *p, size_t n)
{
	return read_after(r->in, head, p, n);
}

ssize_t read_from_start(const font_input *in, const input_head *head, size_t *at, char *p, size_t n)
{
	if (*at < head->n) {
		size_t k = head->n - *at < n ? head->n - *at : n;
		memcpy(p, head->p + *at, k);
		*at += k;
		return (ssize_t)k;
	}
	return read_after(in, head, p, n);
}

static input_head read_head(const font_input *in, unsigned char *buf, size_t size)
{
	input_head h = { buf, 0, false, 0 };
	while (h.n < head_want && !h.err && !h.ended) {
		ssize_t k = read_again(in, (char *)buf + h.n, size - h.n);
		if (k < 0)
			h.err = errno_or_eio();
		else if (k == 0)
			h.ended = true;
		else
			h.n += (size_t)k;
	}
	return h;
}

// What gzip'd input may inflate to: far past any font, and a bound on
// the time a crafted file takes (a gzip'd font file is read whole, and
// stops sooner, at font_source.cpp's limit).
static const uint64_t most_inflated = 1u << 30;

// Why a read of the input failed (err its errno): the system's reason,
// or a gzip'd input's.
static void tell_read_failure(run *r, int err)
{
	const char *why = r->gzip ? gzip_error(r->gzip) : "";
	if (r->gzip && gzip_past_most(r->gzip))
		tell(r->msg, "%s: the gzip'd file inflates past %u GiB, the most fontdefb reads", r->in->name,
		     (unsigned)(most_inflated >> 30));
	else if (*why)
		tell(r->msg, "%s: not a valid gzip file: %s", r->in->name, why);
	else
		report(r->msg, r->in->name, nullptr, err);
}

// The source of each kind of input that is read; every other kind is
// refused, as file_kind.cpp says why. A font file's characters are looked
// up by code, and an image's are where they are drawn: the options of the
// one do not go with the other.
static const struct {
	file_kind kind;
	source_fn read;
	bool by_code;
} sources[] = {
	{ file_kind::text, read_xbm, false },
#if FONTDEFB_PNG
	{ file_kind::png, read_png, false },
#endif
	{ file_kind::psf, read_psf, true },
	{ file_kind::fzx, read_fzx, true },
#if FONTDEFB_FONTS
	{ file_kind::font, read_face, true },
#endif
};

// Whether the options go with an input read by code (a font file) or not
// (an image); says which does not.
static bool options_fit(run *r, bool by_code)
{
	const settings *s = r->set;
	const char *wrong = by_code ? s->first >= 0 ? "--first" : s->grid ? "--grid" : nullptr
				    : s->charset ? "--charset" : s->size ? "--size" : s->ascent >= 0 ? "--ascent" : nullptr;
	if (!wrong)
		return true;
	if (by_code)
		tell(r->msg, "%s: %s does not go with a font file, whose characters are looked up by their codes: "
		     "choose them with --codes FROM-TO", r->in->name, wrong);
	else
		tell(r->msg, "%s: %s goes with a font file, and this is an image", r->in->name, wrong);
	r->options_misfit = true;
	return false;
}

namespace {

// The compressed bytes for zlib: the head, then the rest of the input.
struct replay {
	const font_input *in;
	const input_head *head;
	size_t at;
};

}  // namespace

static ssize_t read_replay(void *ctx, char *p, size_t n)
{
	replay *rp = static_cast<replay *>(ctx);
	return read_from_start(rp->in, rp->head, &rp->at, p, n);
}

static source_end read_source(run *r, const input_head *head, file_kind kind)
{
	for (const auto &s : sources)
		if (s.kind == kind)
			return options_fit(r, s.by_code) ? s.read(r, head) : read_end::failed;
	tell_refusal(r->msg, r->in, kind, r->gzip != nullptr);
	return read_end::failed;
}

namespace {

// gzip'd input as a source reads it: the inflated bytes, and the scratch
// files of the input itself, made by its own keep with its own context.
struct inflated_input {
	gzip_reader *gzip;
	const font_input *outer;
};

}  // namespace

static ssize_t read_inflated(void *ctx, char *p, size_t n)
{
	return gzip_read(static_cast<inflated_input *>(ctx)->gzip, p, n);
}

static FILE *keep_outer(void *ctx)
{
	const font_input *outer = static_cast<inflated_input *>(ctx)->outer;
	return outer->keep(outer->ctx);
}

// Reads the font with the source its kind calls for. gzip'd input is
// inflated below the choice, which then takes it by what it holds; the
// bytes themselves (--raw) are taken as they are.
static source_end read_font(run *r)
{
	dispatch_state &ds = *r->dispatch;
	const input_head head = read_head(r->in, ds.head, head_size);
	if (r->set->raw)
		return read_raw(r, &head);
	const file_kind kind = sniff_kind(head.p, head.n, head.ended);
	if (kind != file_kind::gzip)
		return read_source(r, &head, kind);
	replay rp = { r->in, &head, 0 };
	r->gzip = gzip_open(read_replay, &rp, most_inflated);
	if (!r->gzip) {
		report(r->msg, r->in->name, nullptr, ENOMEM);
		return read_end::failed;
	}
	const font_input *outer = r->in;
	inflated_input through = { r->gzip, outer };
	const font_input inflated = { outer->name, outer->is_stdin, &through, read_inflated,
				      outer->keep ? keep_outer : nullptr, nullptr };
	r->in = &inflated;
	const input_head inner = read_head(r->in, ds.inflated, head_size);
	const source_end end = read_source(r, &inner, sniff_kind(inner.p, inner.n, inner.ended));
	r->in = outer;
	return end;
}

static bool start_run(run *r)
{
	return start_dispatch(r) && start_warnings(r) && start_layout(r) && start_writer(r);
}

static void end_run(run *r)
{
	if (r->gzip)
		gzip_close(r->gzip);
	end_writer(r);
	end_layout(r);
	end_warnings(r);
	end_dispatch(r);
}

// What the stages' ends make of the run: its status, and what is told.
static int end_status(run *r, const source_end *ended)
{
	const read_end end = ended->end;
	const layout_result lay = layout_ended(r);
	const int out_err = output_error(r);
	int status = end == read_end::failed || end == read_end::none_held || lay.fault != layout_fault::none || out_err ? 1 : 0;
	if (status == 0)
		finish_output(r);
	else
		flush_output(r);
	// What the end of the image and of the run tell, only once the output
	// is all written: a failed write is all a run tells then.
	if (output_error(r) == 0) {
		tell_image_end(r);
		if (status == 0)
			tell_more_warnings(r);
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
	} else if (out_err == 0 && ((end == read_end::done && lay.no_character) || end == read_end::none_held)) {
		// The one rule of a run none of whose codes asked for is in the
		// font, an image's or a font file's.
		const bool asked = r->set->codes_to >= 0;
		tell(r->msg, "%s: no character of the font has a code from %d to %d%s%s", name,
		     asked ? r->set->codes_from : font_default_from, asked ? r->set->codes_to : font_default_to,
		     ended->held[0] ? "; its codes are " : "", ended->held);
		status = 1;
	}
	if (int err = output_error(r))
		report(r->msg, r->out->name, nullptr, err);
	if (writer_failed(r))
		status = 1;
	if (r->set->strict && warnings_given(r) + (uint64_t)r->set->driver_warnings > 0)
		status = 1;
	return status;
}

conversion convert(const settings *s, const font_input *in, const font_output *out, const font_messages *msg)
{
	run r = {};
	r.set = s;
	r.in = in;
	r.out = out;
	r.msg = msg;
	conversion c = { 1, { 0, 0 }, false };
	if (start_run(&r)) {
		// A failed read is told here alone, whichever source read.
		const source_end end = read_font(&r);
		if (end.read_err)
			tell_read_failure(&r, end.read_err);
		c.size = layout_ended(&r).size;
		c.status = end_status(&r, &end);
		c.options_misfit = r.options_misfit;
	} else {
		report(msg, in->name, nullptr, ENOMEM);
	}
	end_run(&r);
	return c;
}
