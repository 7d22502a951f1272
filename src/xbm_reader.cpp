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

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "source.h"
#include "xbm_parts.h"

static const size_t block_size = 1 << 17;

namespace {

// While the source reads: whether the layout has the image's size,
// whether it takes more, and the block the input after the head is read
// into, malloc'd apart so that what is not read into it is never touched.
struct reading {
	bool image_begun = false;
	bool going = true;
	char *block = nullptr;
};

}  // namespace

// Once the header has ended, the layout learns the image's size.
static void begin_image_once(run *r, reading *rd)
{
	if (rd->image_begun)
		return;
	rd->image_begun = true;
	image_info info = header_info(r);
	rd->going = begin_image(r, &info);
}

static void scan_block(run *r, reading *rd, const char *p, size_t n)
{
	while (n > 0 && header_lines(r) < header_line_count) {
		size_t k = read_header(r, p, n);
		p += k;
		n -= k;
	}
	if (n > 0) {
		begin_image_once(r, rd);
		if (rd->going)
			rd->going = scan_values(r, p, n);
	}
}

// End of input: a header line without its newline is still a line, the
// reads for missing header lines fail, and a last line without its
// newline ends here.
static read_end finish_reading(run *r, reading *rd)
{
	end_header_input(r);
	while (header_lines(r) < header_line_count) {
		if (int err = repeat_header(r)) {
			char what[64];
			snprintf(what, sizeof what, "cannot keep header line %d to repeat it", header_lines(r));
			report(r->msg, r->in->name, what, err);
			return read_end::failed;
		}
	}
	forget_header(r);
	begin_image_once(r, rd);
	end_values(r);
	return end_image(r) > 0 ? read_end::done : read_end::no_data;
}

static bool start_reading(run *r, reading **rd)
{
	if (!make_state(rd) || !((*rd)->block = (char *)malloc(block_size)))
		return false;
	return start_header(r) && start_scanner(r) && start_passed(r);
}

static void end_reading(run *r, reading **rd)
{
	end_passed(r);
	end_scanner(r);
	end_header(r);
	if (*rd)
		free((*rd)->block);
	free_state(rd);
}

source_end read_xbm(run *r, const input_head *head)
{
	reading *rd = nullptr;
	if (!start_reading(r, &rd)) {
		end_reading(r, &rd);
		report(r->msg, r->in->name, nullptr, ENOMEM);
		return read_end::failed;
	}
	source_end end = read_end::done;
	scan_block(r, rd, (const char *)head->p, head->n);
	ssize_t k = 0;
	while (rd->going && (k = read_input(r, head, rd->block, block_size)) > 0)
		scan_block(r, rd, rd->block, (size_t)k);
	if (k < 0) {
		end = read_failed(errno_or_eio());
	} else if (rd->going) {
		// An empty file is told as such, not as a header without its
		// keys; it writes what any file without data writes.
		const bool empty = head->n == 0;
		if (empty)
			skip_key_warnings(r);
		end = finish_reading(r, rd);
		if (empty && end.end == read_end::no_data)
			end = read_end::empty;
	}
	end_reading(r, &rd);
	return end;
}
