// Text kept to be given back later (a header line to echo again, a
// header held until its image is taken): its first bytes in memory, the
// rest in a scratch file, so that memory stays flat whatever its length.
// It lives in the state of the stage that keeps it, with the block that
// reads the scratch file back.
#ifndef KEPT_TEXT_H
#define KEPT_TEXT_H

#include <cstddef>
#include <cstdio>

#include "convert.h"

struct kept_text {
	char head[4096];     // the first bytes
	size_t len = 0;      // of them, in use
	FILE *spill = nullptr;  // the rest, once it outgrows head; null: none
	int err = 0;         // errno of a failure to keep it; 0: none
	char reread[4096];   // what the scratch file gives back, a block at a time
};

// Adds the n bytes at p; the scratch file is in's keep, or tmpfile().
void keep_text(kept_text *t, const font_input *in, const char *p, size_t n);
// Gives the text back, in order, to take(ctx, p, n, first); first is true
// for the first piece. Returns 0, or the errno of a failure to keep it or
// to read it back, in which case nothing (or not all) was given.
int give_back(kept_text *t, void (*take)(void *ctx, const char *p, size_t n, bool first), void *ctx);
// Forgets it, closing its scratch file.
void drop_text(kept_text *t);

#endif
