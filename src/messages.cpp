#include "messages.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// A message line: a path is at most PATH_MAX (4096) bytes, and the texts
// are short.
typedef char message_line[8192];

void report(const font_messages *msg, const char *name, const char *what, int err)
{
	message_line line;
	if (what && !err)
		snprintf(line, sizeof line, "%s: %s\n", name, what);
	else if (what)
		snprintf(line, sizeof line, "%s: %s: %s\n", name, what, strerror(err));
	else
		snprintf(line, sizeof line, "%s: %s\n", name, strerror(err));
	msg->say(msg->ctx, line);
}

static const font_messages *messages;
static const char *font_name;
static uint64_t seen[W_KINDS];

// For the closing count of a kind that came again: "N more ...", for one
// and for more than one. The other kinds are about the whole file and
// come once.
static const char *const more_text[W_KINDS][2] = {
	{}, {}, {}, {},   // W_NO_WIDTH, W_NO_HEIGHT, W_WIDE, W_RAGGED
	{ "literal has more than two hex digits", "literals have more than two hex digits" },
	{ "literal is not converted", "literals are not converted" },
	{},               // W_COUNT
};

void start_warnings(const font_messages *msg, const char *name)
{
	messages = msg;
	font_name = name;
	memset(seen, 0, sizeof seen);
}

void warn(warning_kind kind, uint64_t line, const char *fmt, ...)
{
	if (seen[kind]++ > 0 || quiet)
		return;
	message_line text;
	int k = line ? snprintf(text, sizeof text, "%s:%" PRIu64 ": warning: ", font_name, line)
		     : snprintf(text, sizeof text, "%s: warning: ", font_name);
	if (k < 0 || (size_t)k >= sizeof text - 2)
		k = 0;
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text + k, sizeof text - 1 - (size_t)k, fmt, ap);
	va_end(ap);
	strcat(text, "\n");
	messages->say(messages->ctx, text);
}

void end_warnings(void)
{
	for (int k = 0; k < W_KINDS; k++)
		if (seen[k] > 1 && !quiet && more_text[k][0]) {
			message_line text;
			snprintf(text, sizeof text, "%s: warning: %" PRIu64 " more %s\n", font_name, seen[k] - 1,
				 more_text[k][seen[k] > 2]);
			messages->say(messages->ctx, text);
		}
}

uint64_t warnings_given(void)
{
	uint64_t n = 0;
	for (uint64_t s : seen)
		n += s;
	return n;
}
