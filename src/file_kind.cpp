#include "file_kind.h"

#include <climits>
#include <cstring>

#include "font_file.h"
#include "fzx_font.h"
#include "messages.h"

static bool starts_with(const unsigned char *p, size_t n, const char *magic, size_t len)
{
	return n >= len && memcmp(p, magic, len) == 0;
}

// The blanks that end a netpbm magic number.
static bool is_pnm_blank(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Old Mac text ends its lines in CR alone, which would make the whole file
// one line: a CR in the first `look` bytes of the n in p, before the first
// LF, that is not part of a CRLF.
static bool ends_lines_in_cr(const unsigned char *p, size_t look, size_t n, bool ended)
{
	const unsigned char *lf = (const unsigned char *)memchr(p, '\n', look);
	const unsigned char *cr = (const unsigned char *)memchr(p, '\r', lf ? (size_t)(lf - p) : look);
	return cr && (cr + 1 < p + n ? cr[1] != '\n' : ended);
}

file_kind sniff_kind(const unsigned char *p, size_t n, bool ended)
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
	if (n >= 3 && p[0] == 'P' && p[1] >= '4' && p[1] <= '6' && is_pnm_blank(p[2]))
		return file_kind::pnm;
	if (starts_with(p, n, "\x1f\x8b", 2))
		return file_kind::gzip;
	// An FZX font 54 rows high with a tracking of 4 begins with PSF 1's
	// magic; its third byte, a last code of 32 or more, is no PSF 1 mode
	// (three flags).
	if (starts_with(p, n, "\x36\x04", 2) && looks_fzx(p, n))
		return file_kind::fzx;
	switch (sniff_font(p, n)) {
	case font_kind::psf:
		return file_kind::psf;
	case font_kind::freetype:
		return file_kind::font;
	case font_kind::none:
		break;
	}
	if (starts_with(p, n, "\xff\xfe", 2) || starts_with(p, n, "\xfe\xff", 2))
		return file_kind::utf16;
	if (looks_fzx(p, n))
		return file_kind::fzx;
	const size_t look = n < text_check_size ? n : text_check_size;
	if (memchr(p, '\0', look))
		return file_kind::binary;
	if (n > 0 && ends_lines_in_cr(p, look, n, ended))
		return file_kind::cr_only;
	return file_kind::text;
}

// What a refused file looks like and what to do, in the order of
// file_kind; null for those told otherwise.
static const char *const descriptions[] = {
	nullptr,
	nullptr,
	"it looks like a GIF image (save it as PNG or export it as XBM)",
	"it looks like a JPEG image (save it as PNG or export it as XBM)",
	"it looks like a BMP image (save it as PNG or export it as XBM)",
	"it looks like a raw PBM, PGM or PPM image (save it as PNG or export it as XBM)",
	"it looks like a gzip file inside a gzip file (gunzip it once first)",
	nullptr,
	nullptr,
	"it looks like UTF-16 text (save it as UTF-8 or ASCII text)",
	nullptr,
	"if it holds the bytes themselves, a byte a row, give --raw",
	nullptr,
};
static_assert(sizeof descriptions / sizeof descriptions[0] == (size_t)file_kind::cr_only + 1,
	      "a description for each kind");

// The command that converts the line ends, for the user to paste: the
// path quoted for the shell where it holds more than plain characters;
// from standard input, the command alone, to put in the pipe before the
// tool. A gzip'd file is inflated first.
static void tell_cr_only(const font_messages *msg, const font_input *in, bool gzipped)
{
	static const char fix[] = "lines end in CR alone (old Mac text); convert them first:";
	static const char tr[] = "tr '\\r' '\\n'";
	const char *name = in->name;
	if (in->is_stdin) {
		tell(msg, "%s: %s %s%s", name, fix, gzipped ? "gzip -dc | " : "", tr);
		return;
	}
	char quoted[4 * PATH_MAX];
	bool plain = name[0] != '\0';
	for (const char *c = name; *c; c++)
		plain = plain && (strchr("_./+-,:=@%", *c) || (*c >= '0' && *c <= '9') || ((*c | 0x20) >= 'a' && (*c | 0x20) <= 'z'));
	if (plain) {
		snprintf(quoted, sizeof quoted, "%s", name);
	} else {
		// 'it'\''s': each quote closes the quoting, is escaped, and
		// reopens it.
		size_t n = 0;
		quoted[n++] = '\'';
		for (const char *c = name; *c && n + 6 < sizeof quoted; c++) {
			if (*c == '\'') {
				memcpy(quoted + n, "'\\''", 4);
				n += 4;
			} else {
				quoted[n++] = *c;
			}
		}
		quoted[n++] = '\'';
		quoted[n] = '\0';
	}
	if (gzipped)
		tell(msg, "%s: %s gzip -dc < %s | %s", name, fix, quoted, tr);
	else
		tell(msg, "%s: %s %s < %s", name, fix, tr, quoted);
}

void tell_refusal(const font_messages *msg, const font_input *in, file_kind k, bool gzipped)
{
	if (k == file_kind::png)
		report(msg, in->name, "this fontdefb was built without PNG support", 0);
	else if (k == file_kind::font)
		report(msg, in->name, "this fontdefb was built without FreeType, which reads font files of this kind", 0);
	else if (k == file_kind::cr_only)
		tell_cr_only(msg, in, gzipped);
	else if (k == file_kind::text)
		report(msg, in->name, "not an XBM text file", 0);
	else
		tell(msg, "%s: not an XBM text file: %s", in->name, descriptions[(size_t)k]);
}
