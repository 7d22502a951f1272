/*
 * Fills a fixed buffer before spilling to a scratch file, so giving back the buffer, then the
 * file, keeps the text's order.
 */
#include "kept_text.h"

#include <cerrno>
#include <cstring>

#include "messages.h"

void keep_text(kept_text *t, const font_input *in, const char *p, size_t n)
{
	// With 4000 bytes held, 200 more split into 96 here and 104 for the scratch file.
	size_t k = n < sizeof t->head - t->len ? n : sizeof t->head - t->len;
	memcpy(t->head + t->len, p, k);
	t->len += k;
	// After a failure nothing more is spilled, as the text would have a gap.
	if (k == n || t->err)
		return;
	if (!t->spill) {
		errno = 0;
		t->spill = in->keep ? in->keep(in->ctx) : tmpfile();
		if (!t->spill) {
			t->err = errno_or_eio();
			return;
		}
	}
	errno = 0;
	if (fwrite(p + k, 1, n - k, t->spill) != n - k)
		t->err = errno_or_eio();
}

int give_back(kept_text *t, void (*take)(void *ctx, const char *p, size_t n, bool first), void *ctx)
{
	if (t->err)
		return t->err;
	// Called even when nothing is held, with n 0.
	take(ctx, t->head, t->len, true);
	if (!t->spill)
		return 0;
	errno = 0;
	if (fflush(t->spill) != 0 || fseek(t->spill, 0, SEEK_SET) != 0)
		return errno_or_eio();
	size_t k;
	while ((k = fread(t->reread, 1, sizeof t->reread, t->spill)) > 0)
		take(ctx, t->reread, k, false);
	return ferror(t->spill) ? errno_or_eio() : 0;
}

void drop_text(kept_text *t)
{
	if (t->spill)
		fclose(t->spill);
	t->len = 0;
	t->spill = nullptr;
	t->err = 0;
}
