#include "file_kind.h"

#include <cstring>

static bool starts_with(const unsigned char *p, size_t n, const char *magic, size_t len)
{
	return n >= len && memcmp(p, magic, len) == 0;
}

static bool is_space(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

file_kind sniff_kind(const unsigned char *p, size_t n)
{
	if (starts_with(p, n, "\x89PNG\r\n\x1a\n", 8))
		return file_kind::png;
	if (starts_with(p, n, "GIF87a", 6) || starts_with(p, n, "GIF89a", 6))
		return file_kind::gif;
	if (starts_with(p, n, "\xff\xd8\xff", 3))
		return file_kind::jpeg;
	// "BM", the file's size, then four reserved bytes that every writer
	// leaves 0: text that starts "BM" has no NUL there.
	if (starts_with(p, n, "BM", 2) && n >= 10 && memcmp(p + 6, "\0\0\0\0", 4) == 0)
		return file_kind::bmp;
	if (n >= 3 && p[0] == 'P' && p[1] >= '4' && p[1] <= '6' && is_space(p[2]))
		return file_kind::pnm;
	if (starts_with(p, n, "\x1f\x8b", 2))
		return file_kind::gzip;
	if (starts_with(p, n, "\x36\x04", 2) || starts_with(p, n, "\x72\xb5\x4a\x86", 4))
		return file_kind::psf;
	if (starts_with(p, n, "\xff\xfe", 2) || starts_with(p, n, "\xfe\xff", 2))
		return file_kind::utf16;
	return file_kind::text;
}

// In the order of file_kind.
static const char *const descriptions[] = {
	nullptr,
	nullptr,   // a PNG image is read (see convert.cpp)
	"it looks like a GIF image (save it as PNG or export it as XBM)",
	"it looks like a JPEG image (save it as PNG or export it as XBM)",
	"it looks like a BMP image (save it as PNG or export it as XBM)",
	"it looks like a raw PBM, PGM or PPM image (save it as PNG or export it as XBM)",
	"it looks like a gzip file (it is compressed: gunzip it first)",
	"it looks like a PSF console font (a console font: draw it into an image first)",
	"it looks like UTF-16 text (save it as UTF-8 or ASCII text)",
};
static_assert(sizeof descriptions / sizeof descriptions[0] == (size_t)file_kind::utf16 + 1,
	      "a description for each kind");

const char *describe_kind(file_kind k)
{
	return descriptions[(size_t)k];
}
