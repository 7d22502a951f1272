// DEFB writer.
//
// XBM keeps the leftmost pixel of a byte in its least significant bit; the
// Z80 screen and every font routine for it want it in the most significant
// bit, so each value is bit-reversed before it is written as 0NNh.
//
// Values are cut into groups of `step` bytes, one DEFB line a group, each
// line ending in a comment naming the character code(s) the group draws:
//   mode 32: 8 rows of an 8x8 character, one code a group, from code 0;
//   mode 64: 6 rows of two 4-pixel-wide characters packed side by side in
//            one byte (left character in the high nibble), two codes a
//            group, from code 32.
// A DEFB line is opened only when a value is there to go on it, so a short
// last group, blank data lines or a wrong header never leave an empty or
// dangling line behind.
//
// With --draw a group is a comment line naming its code(s), then a DEFB
// line a row, whose comment draws the row: "#" for ink, "." for paper,
// leftmost pixel first. With --binary the output is the values themselves,
// reversed (and inverted) as they would be written, and nothing else: no
// header, no comments.

#include "defb_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "fzx_font.h"
#include "messages.h"
#include "png_sheet.h"

// The format_ functions write text at o, in the output block, and return
// where it ends; the write_ ones add to the run's output, block by block.

static constexpr char hex_digits[] = "0123456789abcdef";

namespace {

// Every byte as two hex digits, so that a number goes out a byte at a time.
struct hex_pair_table {
	char at[256][2];
	constexpr hex_pair_table() : at()
	{
		for (int v = 0; v < 256; v++) {
			at[v][0] = hex_digits[v >> 4];
			at[v][1] = hex_digits[v & 15];
		}
	}
};

}  // namespace
static constexpr hex_pair_table hex_pairs;

// Every value's literal after its separator, ", 0NNh": a value that
// begins a line is written from lit_at, one that follows another whole.
static const size_t sep_len = 2;        // ", "
static const size_t lit_len = 4;        // "0NNh"
static const size_t lit_at = sep_len;
static const size_t entry_len = sep_len + lit_len;

// Output is built here and written in blocks of out_size or a little more:
// a batch goes on past out_size, into the half more that the block holds, so
// that every write but the last is a whole block (fewer writes into a
// pipe, and fewer turns of its reader).
static const size_t out_size = 1 << 17;
static const size_t out_room = out_size + out_size / 2;

namespace {

// ", 0NNh" for every value, mirrored, padded for 8-byte copies; and the
// mirrored byte itself, for --binary.
struct literal_table {
	char lit[256][8];
	unsigned char raw[256];
	constexpr literal_table() : lit(), raw()
	{
		for (int v = 0; v < 256; v++) {
			const int m = mirror(v);
			raw[v] = (unsigned char)m;
			lit[v][0] = ',';
			lit[v][1] = ' ';
			lit[v][2] = '0';
			lit[v][3] = hex_digits[m >> 4];
			lit[v][4] = hex_digits[m & 15];
			lit[v][5] = 'h';
		}
	}
};

}  // namespace
static constexpr literal_table literals;
static constexpr const char (&lit)[256][8] = literals.lit;

void name_image(const char *path, char *name, size_t n)
{
	const char *base = strrchr(path, '/');
	base = base ? base + 1 : path;
	size_t len = strlen(base);
	// A gzip'd file's name ends in its own extension and then ".gz".
	if (len > 3 && memcmp(base + len - 3, ".gz", 3) == 0)
		len -= 3;
	const char *dot = (const char *)memrchr(base, '.', len);
	if (dot && dot != base)
		len = (size_t)(dot - base);
	if (len > n - 1)
		len = n - 1;
	for (size_t i = 0; i < len; i++) {
		unsigned char c = (unsigned char)base[i];
		bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
		name[i] = alnum && !(i == 0 && c <= '9') ? (char)c : '_';
	}
	name[len] = '\0';
}

// The name of the image of the run's input: from standard input, `font`.
static void name_input_image(const run *r, char *name, size_t n)
{
	name_image(r->in->is_stdin ? "font" : r->in->name, name, n);
}

// The writer's state in one run.
struct writer_state {
	int err = 0;                // errno of the first failed write, later output dropped
	bool refused = false;       // nothing is written, as told (a sheet too large,
	                            // or more than memory holds)
	char *out = nullptr;        // out_room bytes, of which used are in use
	size_t used = 0;
// With --png, the groups are held until the end: a PNG's size
	// comes first in it.
	unsigned char *sheet = nullptr;
	size_t sheet_len = 0, sheet_cap = 0;
	uint64_t sheet_total = 0;   // the bytes the sheet would hold, held or not
	uint64_t first_code = 0;    // the code of the sheet's first group
	uint64_t ch = 0;            // code the next group's comment names (first of two in mode 64)
	bool started = false;       // the first DEFB line is open
};

bool start_writer(run *r)
{
	return make_state(&r->writer) && (r->writer->out = (char *)malloc(out_room)) != nullptr;
}

// Writes out whole, through short writes and interruptions; stops at the
// first failure, after which nothing more is written.
static void write_block(run *r)
{
	writer_state &ws = *r->writer;
	const font_output *sink = r->out;
	const char *p = ws.out;
	size_t n = ws.used;
	ws.used = 0;
	while (n > 0 && !ws.err) {
		errno = 0;
		ssize_t w = sink->write(sink->ctx, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		// A write that takes nothing and says nothing would be tried
		// for ever.
		if (w <= 0) {
			ws.err = w < 0 ? errno_or_eio() : EIO;
			break;
		}
		p += w;
		n -= (size_t)w;
	}
}

bool writer_failed(const run *r)
{
	return r->writer->err != 0 || r->writer->refused;
}

int output_error(const run *r)
{
	return r->writer->err;
}

// Make room for k more bytes, k at most half a block; a full block goes
// out first.
static inline void reserve(run *r, size_t k)
{
	if (r->writer->used >= out_size || r->writer->used + k > out_room) {
		write_block(r);
	}
}

// v in lower-case hex, at least two digits.
static char *format_hex(char *o, uint64_t v)
{
	int n = v < 256 ? 2 : (67 - __builtin_clzll(v)) / 4;
	int i = n;
	for (; i >= 2; i -= 2, v >>= 8)
		memcpy(o + i - 2, hex_pairs.at[v & 255], 2);
	if (i)
		o[0] = hex_digits[v & 15];
	return o + n;
}

// A header line goes out as a comment, ';' and the line as it came, but
// for NUL bytes, written as '?' (as ls -q shows what it cannot print):
// some assemblers read a line up to its first NUL and take the rest of it
// for a line of code. A header is no part of the bytes alone.
void write_header(run *r, const char *p, size_t n, bool line_start)
{
	writer_state &ws = *r->writer;
	if (r->set->binary || r->set->png || r->set->mode == mode_fzx)
		return;
	if (line_start) {
		reserve(r, 1);
		ws.out[ws.used++] = ';';
	}
	while (n > 0) {
		if (ws.used >= out_size)
			write_block(r);
		const size_t room = out_size - ws.used;
		size_t k = n < room ? n : room;
		char *o = ws.out + ws.used;
		memcpy(o, p, k);
		for (char *z = (char *)memchr(o, '\0', k); z; z = (char *)memchr(z, '\0', (size_t)(o + k - z)))
			*z = '?';
		ws.used += k;
		p += k;
		n -= k;
	}
}

// A drawing's header: the three lines its XBM export begins with, as
// comments; an image from standard input is `font`.
void write_drawn_header(run *r, image_size size)
{
	char name[256], line[300];
	name_input_image(r, name, sizeof name);
	const auto echo = [&](int k) { write_header(r, line, (size_t)k < sizeof line ? (size_t)k : sizeof line - 1, true); };
	echo(snprintf(line, sizeof line, "#define %s_width %d\n", name, size.width));
	echo(snprintf(line, sizeof line, "#define %s_height %d\n", name, size.height));
	echo(snprintf(line, sizeof line, "static char %s_bits[] = {\n", name));
}

// The comment after a group, naming the code(s) of ch as characters where
// they print, else as hex; mode 64 decides a pair by its first code alone,
// so no control character ever reaches a comment.
static char *format_comment(char *o, uint64_t ch, int mode)
{
	*o++ = '\t';
	*o++ = ';';
	if (mode == 64) {
		if (ch >= 32 && ch <= 125) {
			*o++ = (char)ch;
			*o++ = ' ';
			*o++ = (char)(ch + 1);
		} else {
			o = format_hex(o, ch);
			*o++ = ' ';
			o = format_hex(o, ch + 1);
		}
	} else {
		if (ch >= 32 && ch <= 126)
			*o++ = (char)ch;
		else
			o = format_hex(o, ch);
	}
	return o;
}

// "\tDEFB\t" before the first value of the output, a line end before it
// at the start of every later line.
static inline char *open_line(char *o, bool first_line)
{
	// Always 7 bytes: for the first line the terminating NUL comes last,
	// and the literal that follows writes over it.
	memcpy(o, &"\n\tDEFB\t"[first_line], 7);
	return o + 7 - first_line;
}

// The most one value can add: a line opener and its literal, "\n\tDEFB\t0NNh",
// then a group's comment, "\t;" and two codes of up to 16 hex digits.
static const size_t value_max = 7 + lit_len + 2 + 16 + 1 + 16;
// A literal is copied from lit[] 8 bytes at a time, 2 more than it holds.
static const size_t copy_over = sizeof lit[0] - entry_len;
// A batch fills at most half a block, the room the output block holds past out_size; it
// holds whole groups of either mode.
static const size_t batch = (out_size / 2 - copy_over) / value_max / 24 * 24;

// A group of S values on a line of its own, unrolled, but for its comment.
template <size_t S>
static inline char *format_group(char *o, const unsigned char *v, bool first_line)
{
	o = open_line(o, first_line);
	memcpy(o, lit[v[0]] + lit_at, lit_len);
	for (size_t j = 1; j < S; j++)
		memcpy(o + lit_len + entry_len * (j - 1), lit[v[j]], 8);
	return o + lit_len + entry_len * (S - 1);
}

// k values as DEFB lines, k at most a batch: whole groups, then the run's
// short last group, which ends with its last literal and no comment.
static inline void write_lines(run *r, const unsigned char *b, size_t k)
{
	writer_state &ws = *r->writer;
	const int mode = r->set->mode;
	const size_t s = (size_t)group_size(mode);
	const uint64_t per = (uint64_t)group_codes(mode);
	reserve(r, k * value_max + copy_over);
	char *o = ws.out + ws.used;
	uint64_t ch = ws.ch;
	bool first = !ws.started;
	size_t i = 0;
	for (; i + s <= k; i += s, ch += per) {
		o = s == 8 ? format_group<8>(o, b + i, first) : format_group<6>(o, b + i, first);
		o = format_comment(o, ch, mode);
		first = false;
	}
	if (i < k) {
		o = open_line(o, first);
		memcpy(o, lit[b[i]] + lit_at, lit_len);
		o += lit_len;
		for (i++; i < k; i++, o += entry_len)
			memcpy(o, lit[b[i]], 8);
		first = false;
	}
	ws.started = !first;
	ws.used = (size_t)(o - ws.out);
	ws.ch = ch;
}

// v in decimal.
static char *format_decimal(char *o, uint64_t v)
{
	char d[20];
	int n = 0;
	do
		d[n++] = (char)('0' + v % 10);
	while (v /= 10);
	while (n > 0)
		*o++ = d[--n];
	return o;
}

// What a drawn group's name line calls a code after its number: the
// character where it prints, "space" for the blank, nothing otherwise.
static char *format_char_name(char *o, uint64_t ch)
{
	if (ch == 32) {
		memcpy(o, " space", 6);
		return o + 6;
	}
	if (ch >= 33 && ch <= 126) {
		*o++ = ' ';
		*o++ = (char)ch;
	}
	return o;
}

// A drawn group's name line: "; 33 !", "; 32 space", "; 1"; in mode 64
// both codes, then both names ("; 34 35 \" #").
static const size_t name_line_max = 3 + 20 + 1 + 20 + 12;
static char *format_name_line(char *o, uint64_t ch, int mode, bool first_line)
{
	if (!first_line)
		*o++ = '\n';
	*o++ = ';';
	*o++ = ' ';
	o = format_decimal(o, ch);
	if (mode == 64) {
		*o++ = ' ';
		o = format_decimal(o, ch + 1);
		o = format_char_name(format_char_name(o, ch), ch + 1);
	} else {
		o = format_char_name(o, ch);
	}
	return o;
}

// A drawn row: its DEFB line, then the row in its comment; in mode 64 the
// two characters' pixels apart.
static const size_t drawn_row_max = 7 + lit_len + 3 + 9;
static char *format_drawn_row(char *o, unsigned char v, int mode)
{
	o = open_line(o, false);
	memcpy(o, lit[v] + lit_at, lit_len);
	o += lit_len;
	memcpy(o, "\t; ", 3);
	o += 3;
	for (int x = 0; x < 8; x++) {
		if (x == 4 && mode == 64)
			*o++ = ' ';
		*o++ = v >> x & 1 ? '#' : '.';
	}
	return o;
}

// k values drawn, a group's name line before its first row.
static void write_drawn(run *r, const unsigned char *b, size_t k)
{
	writer_state &ws = *r->writer;
	const int mode = r->set->mode;
	const size_t s = (size_t)group_size(mode);
	for (size_t i = 0; i < k; i++) {
		reserve(r, name_line_max + drawn_row_max);
		char *o = ws.out + ws.used;
		if (i % s == 0) {
			o = format_name_line(o, ws.ch, mode, !ws.started);
			ws.ch += (uint64_t)group_codes(mode);
		}
		ws.started = true;
		o = format_drawn_row(o, b[i], mode);
		ws.used = (size_t)(o - ws.out);
	}
}

// k values as bytes.
static void write_bytes(run *r, const unsigned char *b, size_t k)
{
	writer_state &ws = *r->writer;
	reserve(r, k);
	unsigned char *o = (unsigned char *)ws.out + ws.used;
	for (size_t i = 0; i < k; i++)
		o[i] = literals.raw[b[i]];
	ws.used += k;
}

// The most a sheet holds: the PNG reader's limit of pixels, 8 a byte.
// Past it the groups are no longer held, and the encoder refuses the
// sheet.
static const size_t sheet_most = png_most_pixels / 8 + 8;

// n values held for the sheet, the first group naming code.
static void hold_sheet(run *r, const unsigned char *v, size_t n, uint64_t code)
{
	writer_state &ws = *r->writer;
	if (ws.refused)
		return;
	if (ws.sheet_total == 0)
		ws.first_code = code;
	ws.sheet_total += n;
	if (ws.sheet_len + n > sheet_most)
		n = ws.sheet_len < sheet_most ? sheet_most - ws.sheet_len : 0;
	if (ws.sheet_len + n > ws.sheet_cap) {
		size_t cap = ws.sheet_cap ? ws.sheet_cap : 4096;
		while (cap < ws.sheet_len + n)
			cap *= 2;
		unsigned char *p = (unsigned char *)realloc(ws.sheet, cap);
		if (!p) {
			// The input's characters, not the output, could not be
			// held: the run is refused, naming the input.
			report(r->msg, r->in->name, "cannot hold the characters of its sheet", ENOMEM);
			ws.refused = true;
			return;
		}
		ws.sheet = p;
		ws.sheet_cap = cap;
	}
	memcpy(ws.sheet + ws.sheet_len, v, n);
	ws.sheet_len += n;
}

// n bytes as they are, block by block.
static void write_out(run *r, const unsigned char *p, size_t n)
{
	writer_state &ws = *r->writer;
	for (size_t at = 0; at < n && !ws.err;) {
		if (ws.used >= out_size)
			write_block(r);
		size_t k = n - at < out_size - ws.used ? n - at : out_size - ws.used;
		memcpy(ws.out + ws.used, p + at, k);
		ws.used += k;
		at += k;
	}
}

// The held groups as a PNG sheet, named for the font and its codes, into
// the output; a sheet past the reader's limits is refused, as told.
static void write_sheet(run *r)
{
#if FONTDEFB_PNG
	writer_state &ws = *r->writer;
	char title[256];
	name_input_image(r, title, sizeof title);
	png_sheet sheet;
	if (!sheet_fits(ws.sheet_total, r->set->mode, sheet.error, sizeof sheet.error) ||
	    !encode_sheet(ws.sheet, ws.sheet_len, r->set->mode, ws.first_code, title, &sheet)) {
		tell(r->msg, "%s: %s", r->in->name, sheet.error);
		ws.refused = true;
		return;
	}
	write_out(r, sheet.data, sheet.size);
	free(sheet.data);
#else
	(void)r;
#endif
}

void write_groups(run *r, const unsigned char *v, size_t n, uint64_t code)
{
	writer_state &ws = *r->writer;
	const settings *s = r->set;
	if (s->png) {
		hold_sheet(r, v, n, code);
		return;
	}
	ws.ch = code;
	while (n > 0 && !ws.err) {
		size_t k = n < batch ? n : batch;
		if (s->binary)
			write_bytes(r, v, k);
		else if (s->draw)
			write_drawn(r, v, k);
		else
			write_lines(r, v, k);
		v += k;
		n -= k;
	}
}

// FZX as source: the file's bytes, line by line, each line's values the
// bytes it stands for, in the order of the file, so that any assembler
// gives back the file wherever the source is placed (the offsets are
// relative, written as the numbers they are):
//   a comment naming the font;
//   the header, "DEFB height, tracking, last";
//   a line a table entry, its comment the code, its character, its width,
//   shift and kern;
//   the closing word;
//   a line a definition (a blank character has none; one of more rows
//   than a cell has goes on in lines of 255 rows), or with --draw a name
//   line, then a line a row, drawn in its comment.
// The most a line holds: 255 rows of two bytes.
static const size_t fzx_line_most = 8 + 2 * fzx_height_most * entry_len + 64;

// The text t at o.
template <size_t N>
static char *put_text(char *o, const char (&t)[N])
{
	memcpy(o, t, N - 1);
	return o + N - 1;
}

// A DEFB line of n values from v, at o: the values as the file holds
// them, which the literal table holds mirrored, as XBM's bytes come.
static char *format_fzx_values(char *o, const unsigned char *v, size_t n)
{
	o = open_line(o, true);
	memcpy(o, lit[literals.raw[v[0]]] + lit_at, lit_len);
	o += lit_len;
	for (size_t i = 1; i < n; i++, o += entry_len)
		memcpy(o, lit[literals.raw[v[i]]], entry_len);
	return o;
}

// The line built at line..o, ended, to the output.
static void end_fzx_line(run *r, char *line, char *o)
{
	*o++ = '\n';
	write_out(r, (const unsigned char *)line, (size_t)(o - line));
}

// The code and what it prints as: "65 A", "32 space", "200".
static char *format_fzx_code(char *o, int c)
{
	o = format_decimal(o, (uint64_t)c);
	return format_char_name(o, (uint64_t)c);
}

static void write_fzx_source(run *r, const fzx_font *f, const unsigned char *file)
{
	writer_state &ws = *r->writer;
	char name[256];
	name_input_image(r, name, sizeof name);
	char line[fzx_line_most];
	char *o = line;
	o += snprintf(line, 320, "; FZX font %s: height %d, tracking %d, codes %d to %d", name, f->height,
		      f->tracking, fzx_first, f->last);
	end_fzx_line(r, line, o);
	o = format_fzx_values(line, file, 3);
	end_fzx_line(r, line, put_text(o, "\t; height, tracking, last code"));
	for (int c = fzx_first; c <= f->last && !ws.err; c++) {
		const fzx_char &ch = fzx_of(f, c);
		o = format_fzx_values(line, file + 3 + 3 * (c - fzx_first), 3);
		o = format_fzx_code(put_text(o, "\t; "), c);
		o += snprintf(o, 64, ": width %d, shift %d, kern %d", ch.width, ch.shift, ch.kern);
		end_fzx_line(r, line, o);
	}
	const size_t closing = (size_t)fzx_table_end(f->last) - 2;
	o = format_fzx_values(line, file + closing, 2);
	end_fzx_line(r, line, put_text(o, "\t; the end of the last definition"));
	// The definitions, each from the file's bytes, in its order.
	const unsigned char *def = file + fzx_table_end(f->last);
	for (int c = fzx_first; c <= f->last && !ws.err; c++) {
		const fzx_char &ch = fzx_of(f, c);
		const size_t row_bytes = (size_t)fzx_row_bytes(ch.width), len = (size_t)ch.rows * row_bytes;
		if (r->set->draw) {
			end_fzx_line(r, line, format_fzx_code(put_text(line, "; "), c));
			for (const unsigned char *v = def; v < def + len; v += row_bytes) {
				o = put_text(format_fzx_values(line, v, row_bytes), "\t; ");
				const unsigned row = (unsigned)v[0] << 8 | (row_bytes == 2 ? v[1] : 0);
				for (int x = 0; x < ch.width; x++)
					*o++ = row >> (15 - x) & 1 ? '#' : '.';
				end_fzx_line(r, line, o);
			}
		} else {
			// A blank character has no definition, and so no line; one
			// of more rows than a cell has (an FZX file's may run to
			// 16 KiB) goes on in lines of as many, the first naming its
			// code.
			const size_t most = (size_t)fzx_height_most * row_bytes;
			for (size_t from = 0; from < len; from += most) {
				o = format_fzx_values(line, def + from, len - from < most ? len - from : most);
				if (from == 0)
					o = format_fzx_code(put_text(o, "\t; "), c);
				end_fzx_line(r, line, o);
			}
		}
		def += len;
	}
}

// The FZX font as a PNG sheet, named for the font, its metrics in its
// text.
static void write_fzx_sheet(run *r, const fzx_font *f)
{
#if FONTDEFB_PNG
	char title[256];
	name_input_image(r, title, sizeof title);
	png_sheet sheet;
	if (!encode_fzx_sheet(f, title, &sheet)) {
		tell(r->msg, "%s: %s", r->in->name, sheet.error);
		r->writer->refused = true;
		return;
	}
	write_out(r, sheet.data, sheet.size);
	free(sheet.data);
#else
	(void)r;
	(void)f;
#endif
}

void write_fzx(run *r, const fzx_font *f)
{
	writer_state &ws = *r->writer;
	size_t n;
	int far;
	if (!fzx_size(f, &n, &far)) {
		tell(r->msg, "%s: the FZX font is too large: the definition of %d lies more than %d bytes past its entry",
		     r->in->name, far, fzx_offset_most);
		ws.refused = true;
		return;
	}
	unsigned char *b = (unsigned char *)malloc(n);
	if (!b) {
		report(r->msg, r->in->name, "cannot hold the FZX font", ENOMEM);
		ws.refused = true;
		return;
	}
	fzx_encode(f, b);
	if (r->set->png)
		write_fzx_sheet(r, f);
	else if (r->set->binary)
		write_out(r, b, n);
	else
		write_fzx_source(r, f, b);
	free(b);
}

void finish_output(run *r)
{
	writer_state &ws = *r->writer;
	if (r->set->png) {
		if (ws.sheet_len && !ws.refused)
			write_sheet(r);
	} else if (!r->set->binary && r->set->mode != mode_fzx) {
		reserve(r, 3);
		memcpy(ws.out + ws.used, "\n;\n", 3);
		ws.used += 3;
	}
	write_block(r);
}

void flush_output(run *r)
{
	write_block(r);
}

void end_writer(run *r)
{
	if (r->writer) {
		free(r->writer->out);
		free(r->writer->sheet);
	}
	free_state(&r->writer);
}
