// fontdefb: a bitmap font to Z80 assembler source.
//
//   fontdefb [options] fontfile {64 | 32 | fzx} > font.asm
//
// The driver: it reads the command line, opens the font (an XBM text or
// PNG drawing, a font file for FreeType or a PSF console font, gzip'd or
// not; with --raw, the bytes themselves) and the output (standard output,
// or -o's file, made whole or not at all), and hands both to convert().
// That writes the font as DEFB lines, one for each character (mode 32)
// or pair of characters (mode 64), the leftmost pixel in the most
// significant bit, or as an FZX font (mode fzx); or with --binary the
// bytes alone, with --png a sheet of the characters.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert.h"
#include "fzx_font.h"
#include "messages.h"
#include "output_file.h"

static const char *prog = "fontdefb";

static void say_stderr(void *, const char *line)
{
	fputs(line, stderr);
}

// Every message of ours goes to standard error through here.
static const font_messages to_stderr = { nullptr, say_stderr };

// After what is wrong with the command line: the syntax, and where to
// read more.
static int usage(void)
{
	tell(&to_stderr, "Syntax: %s fontfile {64 | 32 | fzx}", prog);
	tell(&to_stderr, "Try '%s --help' for more information.", prog);
	return 1;
}

static bool is_mode(const char *s)
{
	return strcmp(s, "32") == 0 || strcmp(s, "64") == 0 || strcmp(s, "fzx") == 0;
}

// What a font may be, as this build reads it.
static const char *const font_kinds = FONTDEFB_PNG ? "PNG or XBM" : "XBM";
static const char *const font_files = FONTDEFB_FONTS ? "a font file (TrueType, OpenType, PCF, BDF, FON, PSF)"
						     : "a PSF console font";

static int help(void)
{
	printf("Usage: %s [options] fontfile {64 | 32 | fzx}\n"
	       "Convert a bitmap font to Z80 assembler DEFB lines: a %s drawing,\n"
	       "or %s, gzip'd or not.\n"
	       "\n"
	       "  fontfile           the font's file; - reads standard input\n"
	       "  32                 one line for each 8x8 character, codes from 0\n"
	       "  64                 one line for each pair of 4x6 characters, codes from 32\n"
	       "  fzx                a proportional FZX font, codes from 32 to 255\n"
	       "\n"
	       "  -o, --output FILE  write the source into FILE, whole or not at all\n"
	       "                     (default: standard output)\n"
	       "  -f, --first CODE   the code of the first character, 0 to 65535\n"
	       "  -i, --invert       flip every pixel, for a font drawn white on black\n"
	       "  -g, --grid         the image is a sheet: cells 8 pixels wide and 8 (mode 64:\n"
	       "                     6) rows high, read left to right, then top to bottom\n"
	       "      --cell WxH     with --grid, cells W pixels apart across and H down,\n"
	       "                     each character the top left of its cell\n"
	       "  -c, --codes FROM-TO\n"
	       "                     write only the characters with codes FROM to TO\n"
	       "  -d, --draw         draw each row of a character in the comment of its line\n"
	       "  -b, --binary       write the bytes themselves, for INCBIN, not source\n"
	       "  -p, --png          write the characters as a PNG sheet, 16 across, which\n"
	       "                     names its codes and mode, and is read back as that sheet\n"
	       "      --raw          read the bytes themselves: a byte a row, 8 (mode 64: 6)\n"
	       "                     a character, the leftmost pixel the high bit\n"
	       "      --charset NAME a font file's codes 94, 96 and 127: ascii (the default;\n"
	       "                     127, DEL, blank where the font lacks it), or spectrum\n"
	       "                     (up arrow, pound and copyright signs)\n"
	       "      --size N       a font file's size, 1 to 256 pixels an em (default: the\n"
	       "                     largest it is drawn at whose characters fit the cell)\n"
	       "      --ascent N     a font file's rows above the baseline (default: its\n"
	       "                     ascent, moved where its characters' ink fits the cell)\n"
	       "      --tracking N   mode fzx: pixels after every character, 0 to 255\n"
	       "                     (default: a font file's most common gap, else 1)\n"
	       "  -q, --quiet        give no warnings\n"
	       "      --strict       fail on any warning\n"
	       "  -h, --help         show this help and exit\n"
	       "      --version      show the version and exit\n",
	       prog, font_kinds, font_files);
	return 0;
}

static int version(void)
{
	printf("fontdefb %s\nLicense: MIT (see LICENSE)\n", FONTDEFB_VERSION);
	return 0;
}

// Standard output, written with stdio for --help and --version, must get
// there too.
static int finish_stdout(int status)
{
	if (fflush(stdout) != 0 || ferror(stdout)) {
		report(&to_stderr, "standard output", nullptr, errno_or_eio());
		return 1;
	}
	return status;
}

// The mode as C's atoi reads it: white space, a sign, digits, the rest
// ignored; saturated to int, so that no number wraps round to 32 or 64.
static int read_int(const char *s)
{
	while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
		s++;
	bool neg = *s == '-';
	if (*s == '-' || *s == '+')
		s++;
	long long n = 0;
	for (; *s >= '0' && *s <= '9'; s++)
		if (n <= (long long)INT_MAX + 1)
			n = n * 10 + (*s - '0');
	if (neg)
		return n > (long long)INT_MAX + 1 ? INT_MIN : (int)-n;
	return n > INT_MAX ? INT_MAX : (int)n;
}

// A code for --first: decimal digits alone, 0 to 65535, as --codes takes;
// -1 if it is not one.
static int read_code(const char *s)
{
	int v = 0;
	if (!*s)
		return -1;
	for (; *s; s++) {
		if (*s < '0' || *s > '9' || (v = v * 10 + (*s - '0')) > 65535)
			return -1;
	}
	return v;
}

// Two numbers with sep between them, decimal digits alone, each at most
// max, into v. Returns whether s is that.
static bool read_two(const char *s, char sep, int max, int v[2])
{
	v[0] = v[1] = 0;
	for (int n = 0; n < 2; n++, s++) {
		const char *start = s;
		for (; *s >= '0' && *s <= '9'; s++)
			if ((v[n] = v[n] * 10 + (*s - '0')) > max)
				return false;
		if (s == start || *s != (n == 0 ? sep : '\0'))
			return false;
	}
	return true;
}

// A range for --codes: FROM-TO, 0 to 65535, FROM no more than TO.
// Returns whether s is one.
static bool read_codes(const char *s, int *from, int *to)
{
	int v[2];
	if (!read_two(s, '-', 65535, v) || v[0] > v[1])
		return false;
	*from = v[0];
	*to = v[1];
	return true;
}

// A number for --size, --ascent or --tracking: decimal digits alone, 0 to
// most; -1 if it is not one.
static int read_pixels(const char *s, int most = 256)
{
	int v = 0;
	if (!*s)
		return -1;
	for (; *s; s++)
		if (*s < '0' || *s > '9' || (v = v * 10 + (*s - '0')) > most)
			return -1;
	return v;
}

// A cell for --cell: WxH, each from 1 to 10000. Returns whether s is one.
static bool read_cell(const char *s, int *w, int *h)
{
	int v[2];
	if (!read_two(s, 'x', 10000, v) || v[0] == 0 || v[1] == 0)
		return false;
	*w = v[0];
	*h = v[1];
	return true;
}

namespace {

struct arguments {
	char **options;      // the options as given, in their order, values too
	int option_words;    // how many words they take
	const char *font;    // the font's path, or "-"
	const char *mode;    // the mode's operand as given
	char **extra;        // operands past the mode, ignored
	int extras;          // how many
	const char *output;  // -o FILE, or null
	settings set;        // how to convert
};

}  // namespace

// Options may stand anywhere, as GNU tools take them, up to "--". Returns
// -1 to go on, else the exit status.
static int read_arguments(int argc, char **argv, arguments *a)
{
	enum { OPT_STRICT = 256, OPT_VERSION, OPT_CELL, OPT_CHARSET, OPT_SIZE, OPT_ASCENT, OPT_RAW, OPT_TRACKING };
	static const option longs[] = {
		{ "output", required_argument, nullptr, 'o' },
		{ "first", required_argument, nullptr, 'f' },
		{ "invert", no_argument, nullptr, 'i' },
		{ "quiet", no_argument, nullptr, 'q' },
		{ "strict", no_argument, nullptr, OPT_STRICT },
		{ "grid", no_argument, nullptr, 'g' },
		{ "codes", required_argument, nullptr, 'c' },
		{ "draw", no_argument, nullptr, 'd' },
		{ "binary", no_argument, nullptr, 'b' },
		{ "png", no_argument, nullptr, 'p' },
		{ "cell", required_argument, nullptr, OPT_CELL },
		{ "charset", required_argument, nullptr, OPT_CHARSET },
		{ "size", required_argument, nullptr, OPT_SIZE },
		{ "ascent", required_argument, nullptr, OPT_ASCENT },
		{ "raw", no_argument, nullptr, OPT_RAW },
		{ "tracking", required_argument, nullptr, OPT_TRACKING },
		{ "help", no_argument, nullptr, 'h' },
		{ "version", no_argument, nullptr, OPT_VERSION },
		{ nullptr, 0, nullptr, 0 },
	};
	// The options that only switch a setting on.
	static const struct { int opt; bool settings::*on; } switches[] = {
		{ 'i', &settings::invert }, { 'q', &settings::quiet }, { OPT_STRICT, &settings::strict },
		{ 'g', &settings::grid },   { 'd', &settings::draw },  { 'b', &settings::binary },
		{ OPT_RAW, &settings::raw }, { 'p', &settings::png },
	};
	a->output = nullptr;
	int c;
	while ((c = getopt_long(argc, argv, "o:f:iqhgc:dbp", longs, nullptr)) != -1) {
		bool switched = false;
		for (auto &sw : switches) {
			if (c == sw.opt) {
				a->set.*sw.on = true;
				switched = true;
			}
		}
		if (switched)
			continue;
		switch (c) {
		case 'o':
			if (!*optarg) {
				report(&to_stderr, prog, "the output file needs a name", 0);
				return usage();
			}
			a->output = optarg;
			break;
		case 'f':
			if ((a->set.first = read_code(optarg)) < 0) {
				tell(&to_stderr, "%s: the first code must be a number from 0 to 65535, not '%s'", prog, optarg);
				return usage();
			}
			break;
		case 'c':
			if (!read_codes(optarg, &a->set.codes_from, &a->set.codes_to)) {
				tell(&to_stderr, "%s: the codes must be FROM-TO with 0 <= FROM <= TO <= 65535, not '%s'",
				     prog, optarg);
				return usage();
			}
			break;
		case OPT_CELL:
			if (!read_cell(optarg, &a->set.cell_w, &a->set.cell_h)) {
				tell(&to_stderr, "%s: the cell must be WxH, two numbers such as 9x9, not '%s'", prog, optarg);
				return usage();
			}
			break;
		case OPT_CHARSET:
			if (strcmp(optarg, "ascii") != 0 && strcmp(optarg, "spectrum") != 0) {
				tell(&to_stderr, "%s: the character set must be ascii or spectrum, not '%s'", prog, optarg);
				return usage();
			}
			a->set.charset = true;
			a->set.spectrum = strcmp(optarg, "spectrum") == 0;
			break;
		case OPT_SIZE:
			if ((a->set.size = read_pixels(optarg)) <= 0) {
				tell(&to_stderr, "%s: the size must be a number of pixels from 1 to 256, not '%s'", prog,
				     optarg);
				return usage();
			}
			break;
		case OPT_ASCENT:
			if ((a->set.ascent = read_pixels(optarg)) < 0) {
				tell(&to_stderr, "%s: the ascent must be a number of rows from 0 to 256, not '%s'", prog,
				     optarg);
				return usage();
			}
			break;
		case OPT_TRACKING:
			if ((a->set.tracking = read_pixels(optarg, 255)) < 0) {
				tell(&to_stderr, "%s: the tracking must be a number of pixels from 0 to 255, not '%s'", prog,
				     optarg);
				return usage();
			}
			break;
		case 'h':
			return finish_stdout(help());
		case OPT_VERSION:
			return finish_stdout(version());
		default:
			return usage();   // getopt has said what is wrong
		}
	}
	if (a->set.cell_w && !a->set.grid) {
		tell(&to_stderr, "%s: --cell goes with --grid: it gives the size of a sheet's cells", prog);
		return usage();
	}
	const char *not_raw = a->set.grid ? "--grid" : a->set.charset ? "--charset" : a->set.size ? "--size"
				: a->set.ascent >= 0 ? "--ascent" : nullptr;
	if (a->set.raw && not_raw) {
		tell(&to_stderr, "%s: --raw does not go with %s: the bytes themselves are one column of characters, "
		     "each byte a row", prog, not_raw);
		return usage();
	}
	if (a->set.draw && a->set.binary) {
		tell(&to_stderr, "%s: --draw and --binary do not go together: a drawing is assembler comments", prog);
		return usage();
	}
	if (a->set.png && (a->set.draw || a->set.binary)) {
		tell(&to_stderr, "%s: --png and %s do not go together: the sheet is a picture of the characters", prog,
		     a->set.draw ? "--draw" : "--binary");
		return usage();
	}
	int operands = argc - optind;
	if (operands == 1 && !is_mode(argv[optind])) {
		tell(&to_stderr, "%s: missing operand after '%s': the mode, 32, 64 or fzx", prog, argv[optind]);
		return usage();
	}
	if (operands < 2) {
		tell(&to_stderr, "%s: missing operands: a font file and the mode, 32, 64 or fzx", prog);
		return usage();
	}
	// getopt has moved the options, in their order, before the operands.
	a->options = argv + 1;
	a->option_words = optind - 1;
	a->font = argv[optind];
	a->mode = argv[optind + 1];
	a->set.mode = strcmp(a->mode, "fzx") == 0 ? mode_fzx : read_int(a->mode);
	a->extra = argv + optind + 2;
	a->extras = operands - 2;
	return -1;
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

static int descriptor_of(void *ctx)
{
	return *(int *)ctx;
}

static ssize_t write_fd(void *ctx, const char *p, size_t n)
{
	return write(*(int *)ctx, p, n);
}

static bool is_pipe(int fd)
{
	struct stat st;
	return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe grown for fewer and larger transfers: at 1 MiB one write of ours
// and one read of the reader's move many blocks. A pipe that is larger
// already is left alone, and so is one the system will not grow.
static void grow_pipe(int fd)
{
#ifdef F_SETPIPE_SZ
	if (fcntl(fd, F_GETPIPE_SZ) < 1 << 20)
		(void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
	(void)fd;
#endif
}

static const char *font_name(const arguments *a)
{
	return strcmp(a->font, "-") == 0 ? "standard input" : a->font;
}

// The command meant by operands the wrong way round: the options as given,
// then the font and the mode.
static void tell_swapped(const arguments *a)
{
	size_t len = strlen(prog) + strlen(a->font) + strlen(a->mode) + 3;
	for (int i = 0; i < a->option_words; i++)
		len += strlen(a->options[i]) + 1;
	char *command = (char *)malloc(len);
	if (!command)
		return;
	char *p = command + sprintf(command, "%s", prog);
	for (int i = 0; i < a->option_words; i++)
		p += sprintf(p, " %s", a->options[i]);
	sprintf(p, " %s %s", a->mode, a->font);
	tell(&to_stderr, "%s: did you mean '%s'?", prog, command);
	free(command);
}

// Opens the font, or says why not; with the operands the wrong way round
// ("32 font.xbm"), says what was meant.
static int open_font(const arguments *a)
{
	if (strcmp(a->font, "-") == 0)
		return STDIN_FILENO;
	int fd = open(a->font, O_RDONLY | O_CLOEXEC);
	if (fd >= 0)
		return fd;
	int err = errno;
	report(&to_stderr, a->font, nullptr, err);
	if (err == ENOENT && is_mode(a->font)) {
		int other = open(a->mode, O_RDONLY | O_CLOEXEC);
		if (other >= 0) {
			close(other);
			tell_swapped(a);
		}
	}
	return -1;
}

// Whether FILE of -o is the font itself (the same file, by any name or
// link, or standard input redirected from it): renamed over it, the
// output would replace the drawing. Asked with the font open, before it
// is read. Only a regular file is replaced; a device is written to.
static bool output_is_font(const arguments *a, int font_fd)
{
	struct stat out, font;
	if (!a->output || strcmp(a->output, "-") == 0 || stat(a->output, &out) != 0 || !S_ISREG(out.st_mode))
		return false;
	if (fstat(font_fd, &font) != 0 || out.st_dev != font.st_dev || out.st_ino != font.st_ino)
		return false;
	tell(&to_stderr, "%s: -o %s names the font itself; the output would replace it", prog, a->output);
	return true;
}

// Operands past the mode change nothing, but a user who gave an output
// file that way waits for it in vain. Returns whether any was told of,
// for --strict.
static bool tell_extra_operands(const arguments *a)
{
	if (a->extras == 0 || a->set.quiet)
		return a->extras > 0;
	for (int i = 0; i < a->extras; i++)
		tell(&to_stderr, "%s: warning: extra operand '%s' ignored (to write a file, use -o FILE)", prog,
		     a->extra[i]);
	return true;
}

// Where -o cannot make its temporary, the folder is the cause, not FILE;
// a FILE that a redirect could write may be written so instead.
static void tell_output_failure(const output_file *of, const char *path, int err)
{
	if (!of->temp_folder) {
		report(&to_stderr, path, nullptr, err);
		return;
	}
	char hint[PATH_MAX + 64] = "";
	if (of->existed && (err == EACCES || err == EPERM))
		snprintf(hint, sizeof hint, " (a redirect, > %s, writes the file in place)", path);
	tell(&to_stderr, "%s: cannot create a temporary file in '%s': %s%s", path, of->temp_folder, strerror(err), hint);
}

// Bytes on a terminal can set it into modes it does not come back from:
// --binary output goes to a file or a pipe. Asked before the font is
// opened, of standard output or of an existing FILE of -o, which a device
// such as /dev/tty is. Returns whether it refused.
static bool refuses_terminal(const arguments *a)
{
	if (!a->set.binary && !a->set.png)
		return false;
	bool tty;
	struct stat st;
	if (!a->output || strcmp(a->output, "-") == 0) {
		tty = isatty(STDOUT_FILENO);
	} else if (stat(a->output, &st) == 0 && S_ISCHR(st.st_mode)) {
		// Opened without becoming the controlling terminal, and without
		// waiting for a line that is not ready.
		int fd = open(a->output, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
		tty = fd >= 0 && isatty(fd);
		if (fd >= 0)
			close(fd);
	} else {
		return false;
	}
	if (tty && a->set.png)
		tell(&to_stderr, "%s: a PNG image to a terminal; use -o FILE or a redirect", prog);
	else if (tty)
		tell(&to_stderr, "%s: binary output to a terminal; use -o FILE or a redirect", prog);
	return tty;
}

int main(int argc, char **argv)
{
	fill_standard_descriptors();
	if (argc > 0 && argv[0])
		prog = argv[0];
	arguments args = {};
	int status = read_arguments(argc, argv, &args);
	if (status >= 0)
		return status;
	if (!FONTDEFB_PNG && args.set.png) {
		tell(&to_stderr, "%s: this fontdefb was built without PNG support, so it writes no PNG image", prog);
		return 1;
	}
	if (refuses_terminal(&args))
		return 1;

	int fd = open_font(&args);
	if (fd < 0)
		return 1;
	if (args.set.mode != 32 && args.set.mode != 64 && strcmp(args.mode, "fzx") != 0) {
		close(fd);
		tell(&to_stderr, "%s: the mode must be 32, 64 or fzx, not '%s'", prog, args.mode);
		return usage();
	}
	const bool fzx = args.set.mode == mode_fzx;
	if (args.set.tracking >= 0 && !fzx) {
		close(fd);
		tell(&to_stderr, "%s: --tracking goes with mode fzx: it gives the pixels after every character", prog);
		return usage();
	}
	// An FZX character is at most 16 pixels wide, and its font's line
	// 255 rows high.
	if (fzx && (args.set.cell_w > fzx_width_most || args.set.cell_h > fzx_height_most)) {
		close(fd);
		tell(&to_stderr, "%s: a cell must be at most 16x255 in mode fzx, not '%dx%d'", prog, args.set.cell_w,
		     args.set.cell_h);
		return usage();
	}
	// A cell holds a character: 8 pixels wide, and 8 (mode 32) or 6
	// (mode 64) rows high, at the least.
	const int rows = args.set.mode == 64 ? 6 : 8;
	if (!fzx && args.set.cell_w && (args.set.cell_w < 8 || args.set.cell_h < rows)) {
		close(fd);
		tell(&to_stderr, "%s: a cell must be at least 8x8 in mode 32 (8x6 in mode 64), not '%dx%d'", prog,
		     args.set.cell_w, args.set.cell_h);
		return usage();
	}
	if (output_is_font(&args, fd)) {
		close(fd);
		return 1;
	}
	args.set.driver_warnings = tell_extra_operands(&args) ? 1 : 0;

	output_file of;
	if (!open_output(&of, args.output)) {
		tell_output_failure(&of, args.output, errno);
		close(fd);
		return 1;
	}
	const char *out_name = of.fd == STDOUT_FILENO ? "standard output" : args.output;
	if (is_pipe(of.fd))
		grow_pipe(of.fd);

	font_input in = { font_name(&args), strcmp(args.font, "-") == 0, &fd, read_fd, nullptr, descriptor_of };
	font_output out = { out_name, &of.fd, write_fd };
	const conversion c = convert(&args.set, &in, &out, &to_stderr);
	status = c.status;
	if (c.options_misfit)
		usage();
	close(fd);

	if (!close_output(&of, status == 0)) {
		report(&to_stderr, out_name, nullptr, errno);
		status = 1;
	}
	return status;
}
