// XBM font reader.
//
// An XBM file is C source:
//   #define font_width 8
//   #define font_height 16
//   static unsigned char font_bits[] = {
//      0x00, 0x18, 0x24, ...
//      0x3c };
// The first three lines are the header, whatever they hold: they are echoed
// as comments, and the width and height are taken from the "#define" lines
// among them (xbm_header.cpp). Every later line is a data line of byte literals
// (literal_scanner.cpp). What is passed over is watched for lost bytes
// (passed_over.cpp).
//
// Input is streamed through one fixed block; every state survives a block
// boundary, so lines of any length cost no memory.

#include "xbm_reader.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "defb_writer.h"
#include "file_kind.h"
#include "layout.h"
#include "messages.h"
#include "xbm_parts.h"

static char buf[1 << 17];          // input block

// Where the font's text starts, it is read whole before anything is done
// with it: a file of another kind is told by its magic number, and no XBM
// writer puts a NUL byte in its text, while most binary files have one in
// their first bytes.
static const size_t sniff_size = 4096;

struct reader_state {
	const font_input *in = nullptr;
	const font_messages *msg = nullptr;
	bool image_begun = false;       // the layout has the image's size
};
static reader_state rs;

uint64_t current_line(void)
{
	int lines = header_lines();
	return lines < header_line_count ? (uint64_t)lines + 1 : header_line_count + 1 + data_line_ends();
}

static void start_reading(const settings *s, const font_input *in, const font_messages *msg)
{
	rs = reader_state{};
	rs.in = in;
	rs.msg = msg;
	start_header(s, in);
	start_scanner();
	start_passed();
}

// Once the header has ended, the layout learns the image's size.
static void begin_image_once(void)
{
	if (rs.image_begun)
		return;
	rs.image_begun = true;
	image_info info = header_info();
	begin_image(&info);
}

static void scan_block(const char *p, size_t n)
{
	while (n > 0 && header_lines() < header_line_count) {
		size_t k = read_header(p, n);
		p += k;
		n -= k;
	}
	if (n > 0) {
		begin_image_once();
		scan_values(p, n);
	}
}

// End of input: a header line without its newline is still a line, the
// reads for missing header lines fail, and a last data line without its
// newline ends here.
static read_end finish_reading(void)
{
	end_header_input();
	while (header_lines() < header_line_count) {
		if (int err = repeat_header()) {
			char what[64];
			snprintf(what, sizeof what, "cannot keep header line %d to repeat it", header_lines());
			report(rs.msg, rs.in->name, what, err);
			return read_end::failed;
		}
	}
	forget_header();
	begin_image_once();
	end_values();
	return end_image() > 0 ? read_end::done : read_end::no_data;
}

// Reads into buf until it holds at least `want` bytes or the input ends;
// returns how many it holds, or -1 with errno set.
static ssize_t fill(size_t want, bool *ended)
{
	size_t have = 0;
	while (have < want) {
		ssize_t r = rs.in->read(rs.in->ctx, buf + have, sizeof buf - have);
		if (r < 0)
			return -1;
		if (r == 0) {
			*ended = true;
			break;
		}
		have += (size_t)r;
	}
	return (ssize_t)have;
}

// Old Mac text ends its lines in CR alone, which would make the whole file
// one line: a CR in the first `look` bytes of the n in p, before the first
// LF, that is not part of a CRLF.
static bool ends_lines_in_cr(const char *p, size_t look, size_t n, bool ended)
{
	const char *lf = (const char *)memchr(p, '\n', look);
	const char *cr = (const char *)memchr(p, '\r', lf ? (size_t)(lf - p) : look);
	return cr && (cr + 1 < p + n ? cr[1] != '\n' : ended);
}

// The command that converts the line ends, for the user to paste: the
// path quoted for the shell where it holds more than plain characters;
// from standard input, tr alone, to put in the pipe before the tool.
static void tell_cr_only(const char *name)
{
	static const char fix[] = "lines end in CR alone (old Mac text); convert them first: tr '\\r' '\\n'";
	if (strcmp(name, "standard input") == 0) {
		tell(rs.msg, "%s: %s", name, fix);
		return;
	}
	bool plain = name[0] != '\0';
	for (const char *c = name; *c; c++)
		plain = plain && (strchr("_./+-,:=@%", *c) || (*c >= '0' && *c <= '9') || ((*c | 0x20) >= 'a' && (*c | 0x20) <= 'z'));
	if (plain) {
		tell(rs.msg, "%s: %s < %s", name, fix, name);
		return;
	}
	// 'it'\''s': each quote closes the quoting, is escaped, and reopens it.
	char quoted[4 * PATH_MAX];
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
	tell(rs.msg, "%s: %s < %s", name, fix, quoted);
}

read_end read_xbm(const settings *s, const font_input *in, const font_messages *msg, image_size *size)
{
	start_reading(s, in, msg);
	bool ended = false;
	// One byte past the sniff, to see what follows a CR at its end.
	ssize_t r = fill(sniff_size + 1, &ended);
	read_end end = read_end::done;
	size_t sniffed = r < 0 ? 0 : (size_t)r < sniff_size ? (size_t)r : sniff_size;
	const char *kind = describe_kind(sniff_kind((const unsigned char *)buf, sniffed));
	if (kind) {
		tell(msg, "%s: not an XBM text file: %s", in->name, kind);
		return read_end::failed;
	}
	if (memchr(buf, '\0', sniffed)) {
		report(msg, in->name, "not an XBM text file", 0);
		return read_end::failed;
	}
	if (r > 0 && ends_lines_in_cr(buf, sniffed, (size_t)r, ended)) {
		tell_cr_only(in->name);
		return read_end::failed;
	}
	while (r > 0 && !output_error()) {
		scan_block(buf, (size_t)r);
		r = ended || output_error() ? 0 : fill(1, &ended);
	}
	if (r < 0) {
		report(msg, in->name, nullptr, errno);
		end = read_end::failed;
	} else if (!output_error()) {
		end = finish_reading();
	}
	forget_header();
	*size = header_info().size;
	return end;
}
