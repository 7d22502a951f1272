// The column layout: the image is one character (mode 32) or one pair of
// characters (mode 64) wide, stacked from the top, so its bytes in file
// order are the characters' rows in order. Here too the image as a whole
// is checked: its size against the mode, and its pixels against what a
// font looks like.

#include "layout.h"

#include <cinttypes>

#include "defb_writer.h"
#include "messages.h"

struct layout_state {
	int mode = 32;
	bool invert = false;
	image_info info = {};
	uint64_t bytes = 0;         // bytes of the rows so far
};
static layout_state ls;

void start_layout(const settings *s)
{
	ls = layout_state{};
	ls.mode = s->mode;
	ls.invert = s->invert;
}

// What the image's size means for the font.
static void check_size(void)
{
	const int width = ls.info.size.width, height = ls.info.size.height;
	const int step = group_size(ls.mode);
	if (width > 8)
		warn(W_WIDE, ls.info.width_line, "the image is %d pixels wide, but a font is drawn 8 pixels wide, "
		     "one byte a row: the %d bytes of each row land in different characters; draw the characters "
		     "one below the other in a column 8 pixels wide", width, (int)(((int64_t)width + 7) / 8));
	else if (ls.mode == 64 && width > 0 && width <= 4)
		warn(W_PAIRS, ls.info.width_line, "the image is %d pixel%s wide, but in mode 64 each byte holds two "
		     "4-pixel characters side by side: make the image 8 pixels wide, with the second character of "
		     "each pair on the right", width, width == 1 ? "" : "s");
	if (height > 0 && height % step != 0)
		warn(W_RAGGED, ls.info.height_line, "the image is %d rows high, not a multiple of %d: the last %s "
		     "gets only %d row%s; make the image %lld rows high", height, step,
		     ls.mode == 64 ? "pair of characters" : "character", height % step, height % step == 1 ? "" : "s",
		     (long long)height / step * step + step);
}

void begin_image(const image_info *info)
{
	ls.info = *info;
	check_size();
	begin_body(info->size.width);
}

void put_rows(const unsigned char *v, size_t n)
{
	ls.bytes += n;
	put_bytes(v, n);
}

// A font is mostly paper: real ones ink 10% to 30% of their pixels. More
// than half is a drawing read the wrong way round.
static void check_ink(void)
{
	uint64_t ink, pixels;
	count_ink(&ink, &pixels);
	if (pixels == 0 || ink * 2 <= pixels)
		return;
	int share = (int)(ink * 100 / pixels);
	if (ls.invert)
		warn(W_INK, 0, "%d%% of the pixels are ink after --invert: the font is likely drawn black on white "
		     "already, so convert it without --invert", share);
	else if (ls.info.drawing)
		warn(W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, so convert it "
		     "with --invert", share);
	else
		warn(W_INK, 0, "%d%% of the pixels are ink: the font is likely drawn white on black, or saved by "
		     "Pillow (which sets a bit for a white pixel), so convert it with --invert; or a transparent "
		     "background was exported as black, so export it again as the README's recipes do", share);
}

uint64_t end_image(void)
{
	const image_size size = ls.info.size;
	if (size.width > 0 && size.height > 0) {
		uint64_t want = ((uint64_t)size.width + 7) / 8 * (uint64_t)size.height;
		if (ls.bytes != want)
			warn(W_COUNT, 0, "the header gives an image of %d x %d pixels, which is %" PRIu64 " bytes, "
			     "but the data holds %" PRIu64 "; check the _width and _height lines against the drawing",
			     size.width, size.height, want, ls.bytes);
	}
	check_ink();
	return ls.bytes;
}
