#include "messages.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "run.h"

// A message line: a path is at most PATH_MAX (4096) bytes, and the texts
// are short.
typedef char message_line[8192];

int errno_or_eio(void)
{
	return errno ? errno : EIO;
}

void tell(const font_messages *msg, const char *fmt, ...)
{
	message_line line;
	va_list ap;
	va_start(ap, fmt);
	int k = vsnprintf(line, sizeof line - 1, fmt, ap);
	va_end(ap);
	if (k < 0)
		return;
	// Cut short, a line still ends in a newline.
	size_t n = (size_t)k < sizeof line - 2 ? (size_t)k : sizeof line - 2;
	line[n] = '\n';
	line[n + 1] = '\0';
	msg->say(msg->ctx, line);
}

void report(const font_messages *msg, const char *name, const char *what, int err)
{
	if (what && !err)
		tell(msg, "%s: %s", name, what);
	else if (what)
		tell(msg, "%s: %s: %s", name, what, strerror(err));
	else
		tell(msg, "%s: %s", name, strerror(err));
}

// The warnings of one run.
struct warning_state {
	uint64_t seen[W_KINDS] = {};  // how often each kind came
};

// For the closing count of a kind that came again: "N more ...", for one
// and for more than one. The other kinds are about the whole file and
// come once.
static const char *const more_text[W_KINDS][2] = {
	{}, {}, {}, {}, {}, {},  // W_NO_WIDTH, W_NO_HEIGHT, W_WIDE, W_PAIRS, W_RAGGED, W_CUT
	{ "literal has more than two hex digits", "literals have more than two hex digits" },
	{ "literal is not converted", "literals are not converted" },
	{ "piece holds text that is passed over", "pieces hold text that is passed over" },
	{ "literal has a sign", "literals have a sign" },
	{}, {}, {}, {}, {},   // W_COUNT, W_INK, W_CODES, W_PAST_ROWS, W_PAST_COLUMNS
	{}, {}, {}, {},       // W_FONT_MISSING, W_FONT_CUT, W_FONT_SIGNS, W_FONT_INEXACT
	{}, {}, {},           // W_FZX_CODES, W_FZX_KERN, W_FZX_OUTSIDE
};

bool start_warnings(run *r)
{
	return make_state(&r->warnings);
}

void end_warnings(run *r)
{
	free_state(&r->warnings);
}

void warn(run *r, warning_kind kind, uint64_t line, const char *fmt, ...)
{
	if (r->warnings->seen[kind]++ > 0 || r->set->quiet)
		return;
	message_line text;
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof text, fmt, ap);
	va_end(ap);
	if (line)
		tell(r->msg, "%s:%" PRIu64 ": warning: %s", r->in->name, line, text);
	else
		tell(r->msg, "%s: warning: %s", r->in->name, text);
}

void tell_more_warnings(run *r)
{
	const uint64_t *seen = r->warnings->seen;
	for (int k = 0; k < W_KINDS; k++)
		if (seen[k] > 1 && !r->set->quiet && more_text[k][0])
			tell(r->msg, "%s: warning: %" PRIu64 " more %s", r->in->name, seen[k] - 1,
			     more_text[k][seen[k] > 2]);
}

uint64_t warnings_given(const run *r)
{
	uint64_t n = 0;
	for (uint64_t s : r->warnings->seen)
		n += s;
	return n;
}
