// gzip'd input through zlib's inflate, in fixed buffers: the compressed
// bytes are read a block at a time and inflated straight into the
// caller's buffer, so the memory used is the same for any size of input
// (the block and zlib's 32 KiB window).
//
// After a member's end, what follows is read as gzip -d reads it: bytes
// that start with the gzip magic (1f 8b) are another member, inflated
// after the first; anything else (the zeros a tape pads with, or other
// trailing garbage) ends the stream and is ignored, as gzip -d ignores it
// (it warns; there is no warning to give here).
//
// What the members inflate to is counted, all of them together: past the
// most the caller allows (a crafted file inflates a thousandfold), the
// read fails before anything more is given.

#include "gzip_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <zlib.h>

static const size_t block_size = 1 << 16;

struct gzip_reader {
	ssize_t (*read)(void *ctx, char *p, size_t n) = nullptr;  // the compressed bytes
	void *ctx = nullptr;        // read's own
	z_stream z = {};            // the inflate state; z.next_in points into in
	bool at_end = false;        // read gave 0: no more compressed bytes
	bool member_ended = false;  // inflate reached a member's end
	bool done = false;          // the last member ended: read gives 0
	uint64_t most = 0;          // the bytes it may give, all members together
	uint64_t given = 0;         // the bytes it gave
	bool past_most = false;     // it would have given more than most
	char error[128] = "";       // why the stream is damaged; "" while it is not
	unsigned char in[block_size];  // the compressed bytes read and not yet inflated
};

gzip_reader *gzip_open(ssize_t (*read)(void *ctx, char *p, size_t n), void *ctx, uint64_t most)
{
	gzip_reader *g = (gzip_reader *)malloc(sizeof *g);
	if (!g)
		return nullptr;
	// Default-initialised, not value-initialised: `gzip_reader()` would
	// clear the whole block first, touching 64 KiB that a small input
	// never reads into (a page fault each page, on every gzip'd run).
	new (g) gzip_reader;
	g->read = read;
	g->ctx = ctx;
	g->most = most;
	g->z.next_in = g->in;
	// 15 + 16: a window of 32 KiB, and the gzip header and trailer only.
	if (inflateInit2(&g->z, 15 + 16) != Z_OK) {
		free(g);
		return nullptr;
	}
	return g;
}

// Reads more compressed bytes after those not yet inflated, moving them to
// the start of the block first; false with errno set where the read fails.
static bool fill(gzip_reader *g)
{
	if (g->z.avail_in && g->z.next_in != g->in)
		memmove(g->in, g->z.next_in, g->z.avail_in);
	g->z.next_in = g->in;
	ssize_t r = g->read(g->ctx, (char *)g->in + g->z.avail_in, block_size - g->z.avail_in);
	if (r < 0)
		return false;
	if (r == 0)
		g->at_end = true;
	g->z.avail_in += (uInt)r;
	return true;
}

static ssize_t damaged(gzip_reader *g, const char *why)
{
	snprintf(g->error, sizeof g->error, "%s", why);
	errno = EINVAL;
	return -1;
}

// After a member's end: whether another one follows. False with errno set
// where a read fails.
static bool next_member(gzip_reader *g)
{
	while (g->z.avail_in < 2 && !g->at_end)
		if (!fill(g))
			return false;
	if (g->z.avail_in >= 2 && g->z.next_in[0] == 0x1f && g->z.next_in[1] == 0x8b) {
		inflateReset(&g->z);
		g->member_ended = false;
	} else {
		g->done = true;
	}
	return true;
}

ssize_t gzip_read(void *v, char *p, size_t n)
{
	gzip_reader *g = (gzip_reader *)v;
	if (g->error[0] || g->past_most) {
		errno = g->past_most ? EFBIG : EINVAL;
		return -1;
	}
	if (n > (uInt)-1)
		n = (uInt)-1;
	while (n > 0 && !g->done) {
		if (g->member_ended) {
			if (!next_member(g))
				return -1;
			continue;
		}
		if (g->z.avail_in == 0 && !g->at_end && !fill(g))
			return -1;
		// At the most, one byte more is inflated aside: one there is
		// past the most.
		unsigned char spare;
		const uint64_t room = g->most - g->given;
		const size_t ask = room == 0 ? 1 : n < room ? n : (size_t)room;
		g->z.next_out = room == 0 ? &spare : (Bytef *)p;
		g->z.avail_out = (uInt)ask;
		int ret = inflate(&g->z, Z_NO_FLUSH);
		size_t made = ask - g->z.avail_out;
		if (made > 0 && room == 0) {
			g->past_most = true;
			errno = EFBIG;
			return -1;
		}
		g->given += made;
		if (ret == Z_STREAM_END)
			g->member_ended = true;
		else if (ret == Z_DATA_ERROR)
			return damaged(g, g->z.msg ? g->z.msg : "invalid compressed data");
		else if (ret == Z_MEM_ERROR) {
			errno = ENOMEM;
			return -1;
		} else if (ret == Z_BUF_ERROR && g->z.avail_in == 0 && g->at_end)
			// No progress, nothing more to read, and the member not ended.
			return damaged(g, "unexpected end of file");
		else if (ret != Z_OK && ret != Z_BUF_ERROR)
			return damaged(g, g->z.msg ? g->z.msg : "invalid compressed data");
		if (made > 0)
			return (ssize_t)made;
	}
	return 0;
}

const char *gzip_error(const gzip_reader *g)
{
	return g->error;
}

bool gzip_past_most(const gzip_reader *g)
{
	return g->past_most;
}

void gzip_close(gzip_reader *g)
{
	if (!g)
		return;
	inflateEnd(&g->z);
	g->~gzip_reader();
	free(g);
}
