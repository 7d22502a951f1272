// Failing system calls for the real binary, loaded with LD_PRELOAD and
// driven by the environment:
//
//   FAULT_READ=N          the Nth read(2) of the process, counted from 1, fails
//   FAULT_READ_ERRNO=E    with E (default EIO)
//   FAULT_PREAD=N         the Nth pread(2) of the process fails
//   FAULT_PREAD_ERRNO=E   with E (default EIO)
//   FAULT_PREAD_CUT=N     or, instead, cuts the file it reads (truncate) at
//                         the offset it asks for, then reads, finding the end
//   FAULT_WRITE=N         the Nth write(2) to the output fails
//   FAULT_WRITE_ERRNO=E   with E (default ENOSPC)
//   FAULT_WRITE_SHORT=K   or, instead, writes only its first K bytes; with
//                         K = 0, writes nothing and returns 0, errno as it was
//   FAULT_WRITE_BYTE=N    or else the output takes its first N bytes and no
//                         more: the write that reaches past them writes up
//                         to them, and every later one fails with
//                         FAULT_WRITE_ERRNO (a reader gone, a disk full)
//   FAULT_CLOSE_ERRNO=E   close(2) of the output closes it, then fails with E
//   FAULT_FSYNC_ERRNO=E   fsync(2) of the output fails with E
//   FAULT_OUT_FD=N        the output is descriptor N (default 1)
//   FAULT_OUT_PATH=P      or else every descriptor whose /proc/self/fd link
//                         starts with P, whatever its number
//   FAULT_LOG=FILE        every write(2) to the output adds to FILE a line
//                         "write REQUESTED RETURNED"
//
// E is an errno name such as EIO or EINTR, or its number. Descriptor 2,
// where the messages go, is never the output. A value that cannot be read
// ends the process with status 125 before main runs.
//
// Built without the sanitizers: it runs inside the tool, whose runtime, if
// it has one, comes in the tool's own libraries.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

typedef ssize_t (*read_fn)(int, void *, size_t);
typedef ssize_t (*pread_fn)(int, void *, size_t, off_t);
typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef int (*close_fn)(int);
typedef int (*fsync_fn)(int);

read_fn real_read;
pread_fn real_pread;
write_fn real_write;
close_fn real_close;
fsync_fn real_fsync;

long read_at, write_at;            // 0: no fault
long pread_at, pread_cut_at;
int read_errno = EIO, write_errno = ENOSPC, close_errno, fsync_errno, pread_errno = EIO;
long write_short = -1;             // -1: the write fails instead
long write_byte = -1;              // -1: no limit on the output's bytes
long written;                      // bytes the output has taken
int out_fd = 1;
const char *out_path;
int log_fd = -1;
long reads, writes, preads;

[[noreturn]] void bad(const char *var, const char *value)
{
	char msg[512];
	int n = snprintf(msg, sizeof msg, "fault_inject: cannot read %s=%s\n", var, value);
	if (n > 0)
		(void)real_write(2, msg, (size_t)n < sizeof msg ? (size_t)n : sizeof msg - 1);
	_exit(125);
}

// A whole number of at least min, or 0 if var is not set.
long number(const char *var, long min)
{
	const char *s = getenv(var);
	if (!s)
		return 0;
	char *end;
	errno = 0;
	long v = strtol(s, &end, 10);
	if (*s == '\0' || *end != '\0' || errno || v < min)
		bad(var, s);
	return v;
}

int errno_value(const char *var, int fallback)
{
	static const struct { const char *name; int value; } names[] = {
		{ "EINTR", EINTR }, { "EIO", EIO }, { "ENOSPC", ENOSPC }, { "EFBIG", EFBIG },
		{ "EDQUOT", EDQUOT }, { "EPIPE", EPIPE }, { "EAGAIN", EAGAIN }, { "EBADF", EBADF },
		{ "EINVAL", EINVAL }, { "ENOMEM", ENOMEM }, { "EACCES", EACCES }, { "EPERM", EPERM },
		{ "EROFS", EROFS }, { "ENXIO", ENXIO }, { "ECONNRESET", ECONNRESET },
	};
	const char *s = getenv(var);
	if (!s)
		return fallback;
	for (const auto &e : names)
		if (strcmp(s, e.name) == 0)
			return e.value;
	return (int)number(var, 1);
}

void setup()
{
	static bool done;
	if (done)
		return;
	done = true;
	real_read = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
	real_write = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
	real_close = reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "close"));
	real_fsync = reinterpret_cast<fsync_fn>(dlsym(RTLD_NEXT, "fsync"));
	real_pread = reinterpret_cast<pread_fn>(dlsym(RTLD_NEXT, "pread"));
	if (!real_read || !real_write || !real_close || !real_fsync || !real_pread)
		_exit(125);
	read_at = number("FAULT_READ", 1);
	read_errno = errno_value("FAULT_READ_ERRNO", EIO);
	pread_at = number("FAULT_PREAD", 1);
	pread_errno = errno_value("FAULT_PREAD_ERRNO", EIO);
	pread_cut_at = number("FAULT_PREAD_CUT", 1);
	write_at = number("FAULT_WRITE", 1);
	write_errno = errno_value("FAULT_WRITE_ERRNO", ENOSPC);
	if (getenv("FAULT_WRITE_SHORT"))
		write_short = number("FAULT_WRITE_SHORT", 0);
	if (getenv("FAULT_WRITE_BYTE"))
		write_byte = number("FAULT_WRITE_BYTE", 0);
	close_errno = errno_value("FAULT_CLOSE_ERRNO", 0);
	fsync_errno = errno_value("FAULT_FSYNC_ERRNO", 0);
	if (getenv("FAULT_OUT_FD"))
		out_fd = (int)number("FAULT_OUT_FD", 0);
	out_path = getenv("FAULT_OUT_PATH");
	if (const char *log = getenv("FAULT_LOG"))
		if ((log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) < 0)
			bad("FAULT_LOG", log);
}

__attribute__((constructor)) void init()
{
	setup();
}

bool is_output(int fd)
{
	if (fd == 2 || fd == log_fd)
		return false;
	if (!out_path)
		return fd == out_fd;
	char link[32], target[4096];
	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	ssize_t n = readlink(link, target, sizeof target);
	size_t k = strlen(out_path);
	return n >= 0 && (size_t)n >= k && memcmp(target, out_path, k) == 0;
}

void log_write(size_t n, ssize_t r)
{
	if (log_fd < 0)
		return;
	int saved = errno;
	char line[64];
	int k = snprintf(line, sizeof line, "write %zu %zd\n", n, r);
	(void)real_write(log_fd, line, (size_t)k);
	errno = saved;
}

} // namespace

extern "C" ssize_t read(int fd, void *p, size_t n)
{
	setup();
	if (++reads == read_at) {
		errno = read_errno;
		return -1;
	}
	return real_read(fd, p, n);
}

extern "C" ssize_t pread(int fd, void *p, size_t n, off_t at)
{
	setup();
	++preads;
	if (preads == pread_at) {
		errno = pread_errno;
		return -1;
	}
	if (preads == pread_cut_at) {
		// The tool's descriptor is read-only: the file is cut by its name.
		char link[32];
		snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
		if (truncate(link, at) != 0)
			_exit(125);
	}
	return real_pread(fd, p, n, at);
}

// The same call under its large-file name.
extern "C" ssize_t pread64(int fd, void *p, size_t n, off_t at)
{
	return pread(fd, p, n, at);
}

extern "C" ssize_t write(int fd, const void *p, size_t n)
{
	setup();
	if (!is_output(fd))
		return real_write(fd, p, n);
	ssize_t r;
	++writes;
	if (write_byte >= 0) {
		const size_t room = (size_t)(write_byte - written);
		if (room == 0) {
			errno = write_errno;
			r = -1;
		} else {
			r = real_write(fd, p, n < room ? n : room);
		}
		if (r > 0)
			written += r;
	} else if (writes != write_at) {
		r = real_write(fd, p, n);
	} else if (write_short == 0) {
		r = 0;
	} else if (write_short > 0) {
		r = real_write(fd, p, n < (size_t)write_short ? n : (size_t)write_short);
	} else {
		errno = write_errno;
		r = -1;
	}
	log_write(n, r);
	return r;
}

extern "C" int close(int fd)
{
	setup();
	bool out = close_errno && is_output(fd);
	int r = real_close(fd);
	if (r == 0 && out) {
		errno = close_errno;
		return -1;
	}
	return r;
}

extern "C" int fsync(int fd)
{
	setup();
	if (fsync_errno && is_output(fd)) {
		errno = fsync_errno;
		return -1;
	}
	return real_fsync(fd);
}
