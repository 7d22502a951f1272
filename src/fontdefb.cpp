// fontdefb: an XBM bitmap font to Z80 assembler source.
//
//   fontdefb fontfile {64 | 32} > font.asm
//
// Reads the font's XBM text and writes its bytes to standard output as
// DEFB lines, one for each character (mode 32) or pair of characters
// (mode 64), with the leftmost pixel in the most significant bit.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "defb_writer.h"
#include "fontdefb.h"
#include "xbm_reader.h"

static int fd = -1;

static int usage(const char *prog)
{
	fprintf(stderr, "Syntax: %s fontfile {64 | 32}\n", prog ? prog : "fontdefb");
	return 1;
}

static void report(const char *what, int err)
{
	fprintf(stderr, "%s: %s\n", what, strerror(err));
}

static ssize_t read_fd(void *, char *p, size_t n)
{
	return read(fd, p, n);
}

static ssize_t pread_fd(void *, char *p, size_t n, uint64_t off)
{
	return pread(fd, p, n, (off_t)off);
}

int main(int argc, char **argv)
{
	if (argc <= 2)
		return usage(argc > 0 ? argv[0] : nullptr);
	mode = read_int(argv[2]);

	fd = open(argv[1], O_RDONLY);
	if (fd < 0) {
		perror(argv[1]);
		return 1;
	}
	if (mode != 32 && mode != 64) {
		close(fd);
		return usage(argv[0]);
	}

	// A regular file can be read again from an offset; a pipe cannot.
	struct stat st;
	font_input in = { nullptr, read_fd, nullptr };
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
		in.pread = pread_fd;

	// Into a pipe, fewer and larger transfers: a 1 MiB pipe lets one write
	// of ours and one read of the reader's move many blocks. A pipe that
	// is larger already is left alone, and so is one the system will not
	// grow.
#ifdef F_SETPIPE_SZ
	if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) &&
	    fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < 1 << 20)
		(void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif

	start_output();
	int err = read_font(&in);
	if (err == 0 && output_error() == 0)
		end_output();
	else
		flush_output();
	close(fd);

	int status = 0;
	if (err) {
		report(argv[1], err);
		status = 1;
	}
	// Some file systems report a failed write only when the file is closed.
	int werr = output_error();
	if (werr == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR)
		werr = errno;
	if (werr) {
		report("standard output", werr);
		status = 1;
	}
	return status;
}
