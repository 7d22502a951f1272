/*
 * Runs one conversion on a string: read_font pulls its bytes through the callbacks here, and the
 * sink appends the output to the result. The mode and capture target are globals, so calls must
 * not overlap.
 */
#include "mem_convert.h"

#include <cstring>

#include "defb_writer.h"
#include "fontdefb.h"
#include "xbm_reader.h"

namespace {

struct mem_input {
	const std::string *data;
	size_t at;
	const std::vector<size_t> *reads;
	size_t turn;
};

std::string *captured;

bool capture(const char *p, size_t n)
{
	captured->append(p, n);
	return true;
}

ssize_t mem_read(void *ctx, char *p, size_t n)
{
	mem_input *m = static_cast<mem_input *>(ctx);
	size_t left = m->data->size() - m->at;
	if (!m->reads->empty()) {
		// With reads of 5 and 1, large requests get 5, 1, 5 bytes and so on; an entry of 0 sets no
		// limit.
		size_t limit = (*m->reads)[m->turn++ % m->reads->size()];
		if (limit > 0 && limit < n)
			n = limit;
	}
	if (n > left)
		n = left;
	memcpy(p, m->data->data() + m->at, n);
	m->at += n;
	return (ssize_t)n;
}

ssize_t mem_pread(void *ctx, char *p, size_t n, uint64_t off)
{
	mem_input *m = static_cast<mem_input *>(ctx);
	// Checked first, as the subtraction below would wrap past the end.
	if (off >= m->data->size())
		return 0;
	size_t left = m->data->size() - (size_t)off;
	if (n > left)
		n = left;
	memcpy(p, m->data->data() + off, n);
	return (ssize_t)n;
}

} // namespace

mem_result mem_convert(const std::string &in, int m, const std::vector<size_t> &reads, bool rereadable)
{
	mem_result r;
	mem_input src = { &in, 0, &reads, 0 };
	font_input fi = { &src, mem_read, rereadable ? mem_pread : nullptr };
	captured = &r.out;
	set_sink(capture);
	mode = m;
	start_output();
	r.read_err = read_font(&fi);
	if (r.read_err == 0 && output_error() == 0)
		end_output();
	else
		flush_output();
	// captured still points into r, so the sink is unset before returning.
	set_sink(nullptr);
	return r;
}
