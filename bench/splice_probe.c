// splice_probe write|gift|fresh|malloc FILE | cat >/dev/null: sends FILE (read into memory first) through a 1 MiB pipe in 128 KiB blocks, each copied into one reused buffer and written, into fresh mmap'd pages gifted with vmsplice(2) and unmapped, into fresh mmap'd pages and written, or into a block malloc'd and freed each time and written; prints the milliseconds of the sending on standard error.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum { block = 1 << 17 };

static void die(const char *what)
{
	perror(what);
	exit(1);
}

static void write_all(const char *p, size_t n)
{
	while (n > 0) {
		ssize_t w = write(STDOUT_FILENO, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			die("write");
		p += w;
		n -= (size_t)w;
	}
}

// Hands the pages over; false where the kernel or the output refuses
// vmsplice, so that the caller writes them instead.
static int gift_all(char *p, size_t n)
{
	while (n > 0) {
		struct iovec v = { p, n };
		ssize_t w = vmsplice(STDOUT_FILENO, &v, 1, SPLICE_F_GIFT);
		if (w < 0 && errno == EINTR)
			continue;
		if (w < 0 && (errno == ENOSYS || errno == EINVAL || errno == EPERM))
			return 0;
		if (w <= 0)
			die("vmsplice");
		p += w;
		n -= (size_t)w;
	}
	return 1;
}

static char *fresh_pages(void)
{
	void *p = mmap(NULL, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED)
		die("mmap");
	return p;
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fputs("usage: splice_probe write|gift|fresh|malloc FILE\n", stderr);
		return 2;
	}
	const char *how = argv[1];
	static const char *const ways[] = { "write", "gift", "fresh", "malloc" };
	int way = 0;
	while (way < 4 && strcmp(how, ways[way]) != 0)
		way++;
	if (way == 4) {
		fprintf(stderr, "splice_probe: no way named %s\n", how);
		return 2;
	}
	int fd = open(argv[2], O_RDONLY);
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0)
		die(argv[2]);
	size_t size = (size_t)st.st_size;
	char *data = malloc(size ? size : 1);
	if (!data)
		die("malloc");
	for (size_t got = 0; got < size;) {
		ssize_t r = read(fd, data + got, size - got);
		if (r <= 0)
			die(argv[2]);
		got += (size_t)r;
	}
	close(fd);
	if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20) < 0)
		die("F_SETPIPE_SZ (standard output must be a pipe)");
	static char reused[block];
	int refused = 0;

	struct timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	for (size_t at = 0; at < size; at += block) {
		size_t n = size - at < block ? size - at : block;
		if (way == 0) {
			memcpy(reused, data + at, n);
			write_all(reused, n);
		} else if (way == 1 || way == 2) {
			char *p = fresh_pages();
			memcpy(p, data + at, n);
			if (way == 2 || !gift_all(p, n)) {
				refused |= way == 1;
				write_all(p, n);
			}
			// A gifted page may still be in the pipe or spliced on;
			// it is never written again, only unmapped.
			munmap(p, block);
		} else {
			// After the first free glibc raises its mmap threshold
			// and hands the same heap pages back each time.
			char *p = malloc(block);
			if (!p)
				die("malloc");
			memcpy(p, data + at, n);
			write_all(p, n);
			free(p);
		}
	}
	clock_gettime(CLOCK_MONOTONIC, &t1);
	fprintf(stderr, "%s: %.2f ms%s\n", how,
		(t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6,
		refused ? " (vmsplice refused: written instead)" : "");
	free(data);
	return 0;
}
