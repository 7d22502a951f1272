// Messages on standard error, in one shape: "NAME: text".
#ifndef MESSAGES_H
#define MESSAGES_H

#include "fontdefb.h"

// "NAME: WHAT: the system's text for err", or "NAME: the text" without WHAT.
void report(const font_messages *msg, const char *name, const char *what, int err);

#endif
