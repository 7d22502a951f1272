// The FZX file's bytes, written and read (see fzx_font.h for the layout).

#include "fzx_font.h"

#include <cstdio>

// Ends the character whose rows were put in the pool from c->at on.
// Blank rows after its last ink row are never written: the next
// definition's offset ends this one.
static void close_rows(fzx_font *f, fzx_char *c)
{
	// Stopping at c->at keeps an all-blank character from trimming the rows of the one put before
	// it; it ends with no rows.
	while (f->used > c->at && f->pool[f->used - 1] == 0)
		f->used--;
	c->rows = (int)(f->used - c->at);
}

// Up to fzx_shift_most blank rows above the ink go into the shift, and the rest are stored as zero
// rows: with a most of 15, a top of 18 gives shift 15 and 3 stored rows.
bool fzx_put(fzx_font *f, int c, int width, int kern, int top, const uint16_t *p, int rows)
{
	fzx_char &ch = fzx_of(f, c);
	ch.width = width;
	ch.kern = kern;
	ch.shift = top < fzx_shift_most ? top : fzx_shift_most;
	const int blank = top - ch.shift;
	// Room is counted before trailing blanks are trimmed. On false the pool is as it was, but the
	// character's width, kern and shift have already changed.
	if (blank + rows > fzx_pool_rows - (int)f->used)
		return false;
	ch.at = f->used;
	for (int i = 0; i < blank; i++)
		f->pool[f->used++] = 0;
	for (int i = 0; i < rows; i++)
		f->pool[f->used++] = p[i];
	close_rows(f, &ch);
	return true;
}

void fzx_put_blank(fzx_font *f, int c, int space)
{
	fzx_char &ch = fzx_of(f, c);
	// The tracking follows this character too, so it comes off the width: a space of 4 with
	// tracking 1 is 3 wide. f->tracking must therefore be set first.
	const int w = space - f->tracking;
	ch.width = w < 1 ? 1 : w > fzx_width_most ? fzx_width_most : w;
	ch.kern = 0;
	ch.shift = 0;
	ch.rows = 0;
	ch.at = f->used;
}

bool fzx_size(const fzx_font *f, size_t *n, int *far)
{
	size_t at = (size_t)fzx_table_end(f->last);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &ch = fzx_of(f, c);
		const size_t entry = 3 + 3 * (size_t)(c - fzx_first);
		// An offset counts from its own table entry and shares its word with the kern, which has
		// the top two bits.
		if (at - entry > (size_t)fzx_offset_most) {
			*far = c;
			return false;
		}
		at += (size_t)ch.rows * (size_t)fzx_row_bytes(ch.width);
	}
	// The closing word is a whole word: it holds no kern.
	if (at - (size_t)(fzx_table_end(f->last) - 2) > 0xffff) {
		*far = f->last;
		return false;
	}
	*n = at;
	return true;
}

static void put_word(unsigned char *p, unsigned v)
{
	p[0] = (unsigned char)(v & 0xff);
	p[1] = (unsigned char)(v >> 8);
}

// Nothing is checked here: out needs the length fzx_size gives, and the font must have passed it,
// or offsets would spill into the kern bits.
void fzx_encode(const fzx_font *f, unsigned char *out)
{
	out[0] = (unsigned char)f->height;
	out[1] = (unsigned char)f->tracking;
	out[2] = (unsigned char)f->last;
	size_t at = (size_t)fzx_table_end(f->last);
	for (int c = fzx_first; c <= f->last; c++) {
		const fzx_char &ch = fzx_of(f, c);
		unsigned char *e = out + 3 + 3 * (c - fzx_first);
		// With last 33 the table ends at byte 11, so the entry of 32, at byte 3, holds offset 8;
		// kern 1 makes the word 0x4008.
		put_word(e, (unsigned)(at - (size_t)(e - out)) | (unsigned)ch.kern << 14);
		// The width is stored less one, so that 1 to 16 fit four bits: shift 2 and width 8 give
		// 0x27.
		e[2] = (unsigned char)(ch.shift << 4 | (ch.width - 1));
		for (int y = 0; y < ch.rows; y++) {
			const uint16_t row = f->pool[ch.at + (uint32_t)y];
			out[at++] = (unsigned char)(row >> 8);
			if (ch.width > 8)
				out[at++] = (unsigned char)(row & 0xff);
		}
	}
	const size_t closing = (size_t)fzx_table_end(f->last) - 2;
	put_word(out + closing, (unsigned)(at - closing));
}

static unsigned word_at(const unsigned char *p)
{
	return (unsigned)p[0] | (unsigned)p[1] << 8;
}

bool looks_fzx(const unsigned char *p, size_t n)
{
	if (n < 5 || p[2] < fzx_first)
		return false;
	const size_t table = (size_t)fzx_table_end(p[2]);
	// Only a first definition that starts right behind the table passes; the mask drops the kern.
	return (word_at(p + 3) & fzx_offset_most) == table - 3;
}

static bool damaged(char *why, size_t size, const char *reason, int code, int other)
{
	char text[160];
	snprintf(text, sizeof text, reason, code, other);
	snprintf(why, size, "a damaged FZX font: %s", text);
	return false;
}

bool fzx_decode(const unsigned char *p, size_t n, fzx_font *f, char *why, size_t size)
{
	if (n < 5)
		return damaged(why, size, "the file ends inside its header", 0, 0);
	if (p[2] < fzx_first)
		return damaged(why, size, "its last code is %d, not one from 32 to 255", p[2], 0);
	const int last = p[2];
	const size_t table = (size_t)fzx_table_end(last);
	if (n < table)
		return damaged(why, size, "its table of the codes 32 to %d runs past the end of the file", last, 0);
	f->height = p[0];
	f->tracking = p[1];
	f->last = last;
	f->used = 0;
	// Each definition runs from its offset to the next one's, the last
	// to the closing word's.
	size_t starts[fzx_chars_most + 1];
	// One step past last reads the closing word as if it were an entry, which gives the last
	// definition its end.
	for (int c = fzx_first; c <= last + 1; c++) {
		const size_t entry = 3 + 3 * (size_t)(c - fzx_first);
		const unsigned w = word_at(p + entry);
		const size_t at = entry + (c > last ? w : w & fzx_offset_most);
		const size_t i = (size_t)(c - fzx_first);
		if (c <= last && at < table)
			return damaged(why, size, "the definition of %d lies inside the table", c, 0);
		// Equal starts are allowed: they make a character without rows.
		if (i > 0 && at < starts[i - 1])
			return c > last ? damaged(why, size, "the definitions end before that of %d begins", last, 0)
					: damaged(why, size, "the definition of %d lies before that of %d", c, c - 1);
		if (at > n)
			return c > last ? damaged(why, size, "the definition of %d runs past the end of the file", last, 0)
					: damaged(why, size, "the definition of %d lies past the end of the file", c, 0);
		starts[i] = at;
		if (c <= last) {
			fzx_char &ch = fzx_of(f, c);
			ch.kern = (int)(w >> 14);
			ch.shift = p[entry + 2] >> 4;
			ch.width = (p[entry + 2] & 0x0f) + 1;
		}
	}
	const size_t end = starts[last + 1 - fzx_first];
	// The loop has refused any start beyond n, so n - end cannot wrap round.
	if (end != n)
		return damaged(why, size, n - end == 1 ? "the file holds %d byte past the end of its last definition, that of %d"
						       : "the file holds %d bytes past the end of its last definition, that of %d",
			       (int)(n - end), last);
	for (int c = fzx_first; c <= last; c++) {
		fzx_char &ch = fzx_of(f, c);
		const size_t i = (size_t)(c - fzx_first);
		const size_t len = starts[i + 1] - starts[i];
		const int bytes = fzx_row_bytes(ch.width);
		if (len % (size_t)bytes)
			return damaged(why, size, "the definition of %d is no whole number of rows of %d bytes", c, bytes);
		// The closing word reaches at most 64 KiB past the table, so
		// the pool holds every row.
		ch.at = f->used;
		// A one-byte row goes into the high byte, where fzx_encode looks for it: 0x3c becomes
		// 0x3c00.
		for (size_t b = starts[i]; b < starts[i + 1]; b += (size_t)bytes)
			f->pool[f->used++] = (uint16_t)(p[b] << 8 | (bytes == 2 ? p[b + 1] : 0));
		close_rows(f, &ch);
	}
	return true;
}
