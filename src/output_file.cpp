#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary, removed by the signal handler as well: an interrupted
// make leaves neither a half-written FILE nor a stray temporary behind.
static char temp_path[PATH_MAX];
static volatile sig_atomic_t have_temp;

static void remove_temp_and_die(int sig)
{
	if (have_temp)
		unlink(temp_path);
	// Die of the signal itself, so that a calling shell or make sees it.
	signal(sig, SIG_DFL);
	raise(sig);
}

// The signals that ask a process to end. Those of a fault (SEGV, BUS,
// FPE, ILL) keep their default and the sanitizers' handlers: after a
// fault nothing is sure enough to unlink by.
static const int fatal_signals[] = { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE };

static void catch_signals(void)
{
	struct sigaction sa = {};
	sa.sa_handler = remove_temp_and_die;
	sigemptyset(&sa.sa_mask);
	for (int sig : fatal_signals) {
		struct sigaction old;
		// A signal ignored by whoever started us stays ignored.
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
			sigaction(sig, &sa, nullptr);
	}
	// Past a file size limit a write fails with EFBIG, which is handled
	// like any failed write, instead of killing us with the temporary
	// left behind.
	signal(SIGXFSZ, SIG_IGN);
}

// Blocks the signals that remove the temporary, while the temporary comes
// and goes; `old` gets the mask to put back.
static void hold_signals(sigset_t *old)
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : fatal_signals)
		sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, old);
}

static void discard_output(output_file *of);

// Gives up the temporary after a failure with errno err, which the caller
// sees: false.
static bool fail_output(output_file *of, int err)
{
	discard_output(of);
	errno = err;
	return false;
}

// The file that a link to a missing file names, into link_target
// (PATH_MAX bytes): each link read in turn, a relative one from its own
// folder, up to the limit the system itself keeps to.
static bool follow_dangling_link(const char *path, char *link_target)
{
	char at[PATH_MAX], next[PATH_MAX];
	if (snprintf(at, sizeof at, "%s", path) >= (int)sizeof at) {
		errno = ENAMETOOLONG;
		return false;
	}
	for (int hops = 0; hops < 40; hops++) {
		struct stat st;
		if (lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) {
			memcpy(link_target, at, PATH_MAX);
			return true;
		}
		ssize_t n = readlink(at, next, sizeof next - 1);
		if (n < 0)
			return false;
		next[n] = '\0';
		const char *slash = strrchr(at, '/');
		int dir_len = next[0] == '/' || !slash ? 0 : (int)(slash - at) + 1;
		char joined[PATH_MAX];
		if (snprintf(joined, sizeof joined, "%.*s%s", dir_len, at, next) >= (int)sizeof joined) {
			errno = ENAMETOOLONG;
			return false;
		}
		memcpy(at, joined, sizeof at);
	}
	errno = ELOOP;
	return false;
}

// The mode a shell redirect gives a new file: 0666 less the umask.
static mode_t new_file_mode(void)
{
	mode_t mask = umask(0);
	umask(mask);
	return 0666 & ~mask;
}

bool open_output(output_file *of, const char *path)
{
	of->target = path;
	of->fd = 1;
	of->replace = false;
	of->temp_folder = nullptr;
	of->existed = false;
	if (!path || strcmp(path, "-") == 0)
		return true;

	// Only a missing or regular FILE is replaced; anything else (a device,
	// a FIFO, a terminal) is written as a shell redirect would write it.
	struct stat st;
	bool exists = stat(path, &st) == 0;
	if (exists && !S_ISREG(st.st_mode)) {
		of->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		return of->fd >= 0;
	}
	if (!exists && errno != ENOENT)
		return false;
	// Through a symbolic link, the file it names is replaced, as a
	// redirect would write into it, and the link stays; a link to a file
	// not there yet makes that file, as a redirect does.
	struct stat lst;
	if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
		if (exists ? !realpath(path, of->link_target) : !follow_dangling_link(path, of->link_target))
			return false;
		of->target = of->link_target;
	}

	const char *slash = strrchr(of->target, '/');
	int dir_len = slash ? (int)(slash - of->target) + 1 : 0;
	if (snprintf(temp_path, sizeof temp_path, "%.*s.fontdefb-XXXXXX", dir_len, of->target) >=
	    (int)sizeof temp_path) {
		errno = ENAMETOOLONG;
		return false;
	}
	// A file a redirect could not write is not replaced either.
	if (exists && access(of->target, W_OK) != 0)
		return false;
	of->existed = exists;
	catch_signals();
	sigset_t old;
	hold_signals(&old);
	of->fd = mkostemp(temp_path, O_CLOEXEC);
	have_temp = of->fd >= 0;
	int err = errno;
	sigprocmask(SIG_SETMASK, &old, nullptr);
	if (of->fd < 0) {
		// The folder as the message names it: "." for a bare name, "/"
		// for a file at the root.
		snprintf(of->temp_folder_path, sizeof of->temp_folder_path, "%.*s", dir_len > 1 ? dir_len - 1 : dir_len,
			 of->target);
		of->temp_folder = dir_len ? of->temp_folder_path : ".";
		errno = err;
		return false;
	}
	of->replace = true;
	// An existing FILE keeps its owner where we may keep it, and its mode.
	if (exists)
		(void)!fchown(of->fd, st.st_uid, st.st_gid);
	if (fchmod(of->fd, exists ? st.st_mode & 07777 : new_file_mode()) != 0)
		return fail_output(of, errno);
	return true;
}

// The temporary, written whole, becomes FILE.
static bool commit_output(output_file *of)
{
	int err = 0;
	if (fsync(of->fd) != 0)
		err = errno;
	if (close(of->fd) != 0 && !err && errno != EINTR)
		err = errno;
	of->fd = -1;
	if (err)
		return fail_output(of, err);
	// Renamed, the temporary is FILE: no signal may remove it after that.
	sigset_t old;
	hold_signals(&old);
	if (rename(temp_path, of->target) != 0)
		err = errno;
	else
		have_temp = 0;
	sigprocmask(SIG_SETMASK, &old, nullptr);
	if (err)
		return fail_output(of, err);
	return true;
}

static void discard_output(output_file *of)
{
	if (of->replace) {
		if (of->fd >= 0)
			close(of->fd);
		of->fd = -1;
		unlink(temp_path);
		have_temp = 0;
	}
}

bool close_output(output_file *of, bool keep)
{
	if (!keep) {
		discard_output(of);
		return true;
	}
	if (of->replace)
		return commit_output(of);
	// Some file systems report a failed write only when the file is
	// closed.
	return close(of->fd) == 0 || errno == EINTR;
}
