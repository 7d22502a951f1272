#include "messages.h"

#include <cstdio>
#include <cstring>

void report(const font_messages *msg, const char *name, const char *what, int err)
{
	char line[8192];   // a path is at most PATH_MAX (4096) bytes
	if (what)
		snprintf(line, sizeof line, "%s: %s: %s\n", name, what, strerror(err));
	else
		snprintf(line, sizeof line, "%s: %s\n", name, strerror(err));
	msg->say(msg->ctx, line);
}
