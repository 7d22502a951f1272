// grow_pipe COMMAND [ARG...]: grows the pipe on standard output to 1 MiB,
// as fontdefb does its own, then runs COMMAND in its place, so that
// `grow_pipe cat OUT | cat` is the floor of a tool that writes OUT into a
// pipe of that size. Standard output that is no pipe is left as it is; where
// the pipe cannot grow (a user past /proc/sys/fs/pipe-max-size) it says so
// and runs COMMAND all the same, as fontdefb goes on with the pipe it has.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 2) {
		fputs("usage: grow_pipe COMMAND [ARG...]\n", stderr);
		return 2;
	}
	struct stat st;
	if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)
	    && fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < 1 << 20
	    && fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20) < 0)
		perror("grow_pipe: F_SETPIPE_SZ");
	execvp(argv[1], argv + 1);
	perror(argv[1]);
	return 127;
}
