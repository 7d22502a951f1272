// gzip'd input, inflated through zlib as it is read, below the choice of
// the input's kind: what it gives is taken by what it holds. A file of
// several gzip members gives them one after another, as gzip -d does.
#ifndef GZIP_INPUT_H
#define GZIP_INPUT_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct gzip_reader;

// Inflates what read(ctx, p, n) gives (as read(2)), at most `most` bytes
// of it; null where no memory.
gzip_reader *gzip_open(ssize_t (*read)(void *ctx, char *p, size_t n), void *ctx, uint64_t most);
// As read(2), for the inflated bytes: -1 with errno set where a read of
// the compressed bytes failed, with errno EINVAL where the stream is
// damaged or cut short, gzip_error then saying why, or with errno EFBIG
// where it inflates to more than `most` bytes, gzip_past_most then true.
ssize_t gzip_read(void *g, char *p, size_t n);
// Why the stream is not a valid gzip file ("unexpected end of file",
// "invalid block type"); "" while it is.
const char *gzip_error(const gzip_reader *g);
bool gzip_past_most(const gzip_reader *g);
void gzip_close(gzip_reader *g);

#endif
