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

#include "fontdefb.h"
#include "xbm_reader.h"

static int usage(const char *prog)
{
	fprintf(stderr, "Syntax: %s fontfile {64 | 32}\n", prog ? prog : "fontdefb");
	return 1;
}

// Descriptors 0 to 2 are open from here on, so that no file of ours is
// opened as one of them; a closed one is filled with /dev/null opened the
// wrong way round, so that using it still fails as it would have.
static void fill_standard_descriptors(void)
{
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
			(void)open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
}

static ssize_t read_fd(void *ctx, char *p, size_t n)
{
	return read(*(int *)ctx, p, n);
}

static ssize_t write_fd(void *ctx, const char *p, size_t n)
{
	return write(*(int *)ctx, p, n);
}

static void say_stderr(void *, const char *line)
{
	fputs(line, stderr);
}

// Into a pipe, fewer and larger transfers: a 1 MiB pipe lets one write of
// ours and one read of the reader's move many blocks. A pipe that is larger
// already is left alone, and so is one the system will not grow.
static void grow_pipe(int fd)
{
#ifdef F_SETPIPE_SZ
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && fcntl(fd, F_GETPIPE_SZ) < 1 << 20)
		(void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
	(void)fd;
#endif
}

int main(int argc, char **argv)
{
	fill_standard_descriptors();
	if (argc <= 2)
		return usage(argc > 0 ? argv[0] : nullptr);
	mode = read_int(argv[2]);

	int fd = open(argv[1], O_RDONLY);
	if (fd < 0) {
		perror(argv[1]);
		return 1;
	}
	if (mode != 32 && mode != 64) {
		close(fd);
		return usage(argv[0]);
	}

	int out_fd = STDOUT_FILENO;
	grow_pipe(out_fd);
	font_input in = { argv[1], &fd, read_fd, nullptr };
	font_output out = { "standard output", &out_fd, write_fd };
	font_messages msg = { nullptr, say_stderr };
	int status = convert(&in, &out, &msg);
	close(fd);

	// Some file systems report a failed write only when the file is closed.
	if (status == 0 && close(out_fd) != 0 && errno != EINTR) {
		perror("standard output");
		status = 1;
	}
	return status;
}
