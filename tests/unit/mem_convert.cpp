/*
 * Runs convert on a string in place of real files, so that a test can choose how reads, writes and
 * the scratch file behave. The callbacks given to convert share one mem_run, which holds the place
 * reached in the input, the faults asked for and the result being gathered. A read or write is
 * counted first, then fails or is cut to its limit. The remaining functions serve the scanner's
 * oracle and the fuzz targets.
 */
#include "mem_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"

namespace {

struct mem_run {
	const std::string *data;
	size_t at;
	const mem_faults *f;
	size_t read_calls;
	mem_result *r;
};

// The limit for call number `call` (from 1) in a cycle of limits.
size_t limit(const std::vector<size_t> &cycle, size_t call, size_t n)
{
	if (cycle.empty())
		return n;
	// Calls count from 1, so with limits 7 and 3 the third call gets 7 again; a 0 leaves n as it
	// is.
	size_t k = cycle[(call - 1) % cycle.size()];
	return k > 0 && k < n ? k : n;
}

ssize_t mem_read(void *ctx, char *p, size_t n)
{
	mem_run *m = static_cast<mem_run *>(ctx);
	// Counted before the test, so the first read is number 1 and the default read_fails of 0 fails
	// none.
	if (++m->read_calls == m->f->read_fails) {
		errno = m->f->read_errno;
		return -1;
	}
	n = limit(m->f->reads, m->read_calls, n);
	size_t left = m->data->size() - m->at;
	if (n > left)
		n = left;
	memcpy(p, m->data->data() + m->at, n);
	m->at += n;
	return (ssize_t)n;
}

ssize_t mem_write(void *ctx, const char *p, size_t n)
{
	mem_run *m = static_cast<mem_run *>(ctx);
	if (++m->r->writes == m->f->write_fails) {
		errno = m->f->write_errno;
		return -1;
	}
	n = limit(m->f->writes, m->r->writes, n);
	m->r->out.append(p, n);
	return (ssize_t)n;
}

FILE *mem_keep(void *ctx)
{
	mem_run *m = static_cast<mem_run *>(ctx);
	switch (m->f->keep) {
	case mem_faults::KEEP_NONE:
		errno = EMFILE;
		return nullptr;
	case mem_faults::KEEP_FULL:
		return fopen("/dev/full", "w+");
	case mem_faults::KEEP_UNREADABLE:
		// Open for writing only: every read of it fails with EBADF.
		return fopen("/dev/null", "w");
	default:
		return tmpfile();
	}
}

void mem_say(void *ctx, const char *line)
{
	static_cast<mem_run *>(ctx)->r->err += line;
}

} // namespace

mem_result mem_convert(const std::string &in, const settings &s, const mem_faults &faults)
{
	mem_result r = {};
	mem_run run = { &in, 0, &faults, 0, &r };
	font_input fi = { "font.xbm", false, &run, mem_read, mem_keep, nullptr };
	font_output fo = { "standard output", &run, mem_write };
	font_messages fm = { &run, mem_say };
	const conversion c = convert(&s, &fi, &fo, &fm);
	r.status = c.status;
	r.size = c.size;
	return r;
}

mem_result mem_convert(const std::string &in, int m, const mem_faults &faults)
{
	settings s;
	s.mode = m;
	return mem_convert(in, s, faults);
}

std::vector<int> sscanf_values(const std::string &text)
{
	std::vector<int> v;
	unsigned x;
	for (size_t at = 0; at < text.size();) {
		size_t nl = text.find('\n', at);
		if (nl == std::string::npos)
			nl = text.size();
		const std::string line = text.substr(at, nl - at);
		size_t s1 = 0;
		for (size_t n = 0; n < line.size(); n++) {
			if (line[n] != ',' && line[n] != '}')
				continue;
			// A '}' in place of the comma still returns 1, as the value is stored by then. After a
			// failure s1 stays put, so later separators retry the same segment: 0x01,zz,0x02 gives
			// just 1.
			if (sscanf(line.c_str() + s1, " 0x%02x,", &x) == 1) {
				v.push_back((int)(x & 255));
				s1 = n + 1;
			}
		}
		const std::string rest = line.substr(s1) + ",";
		if (sscanf(rest.c_str(), " 0x%02x,", &x) == 1)
			v.push_back((int)(x & 255));
		at = nl + 1;
	}
	return v;
}

mem_result mem_convert(const std::string &in, int m, const std::vector<size_t> &reads)
{
	mem_faults f;
	f.reads = reads;
	return mem_convert(in, m, f);
}

size_t take_fuzz_head(const unsigned char *data, size_t size, unsigned max_read, settings *s, mem_faults *cuts)
{
	if (size < 1)
		return 0;
	s->mode = data[0] & 1 ? 64 : 32;
	s->invert = data[0] & 4;
	if (data[0] & 2)
		cuts->writes = { 1, 4093, 7 };
	size_t nsizes = size - 1 < 8 ? size - 1 : 8;
	// max_read must not be 0; with 16, a byte of 20 gives a limit of 1 + 20 % 16 = 5.
	for (size_t i = 0; i < nsizes; i++)
		cuts->reads.push_back(1 + data[1 + i] % max_read);
	return 1 + nsizes;
}

void fuzz_check(bool ok, const char *file, int line)
{
	if (!ok) {
		fprintf(stderr, "%s:%d: check failed\n", file, line);
		abort();
	}
}
