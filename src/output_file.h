// The -o FILE output: written into a temporary file beside FILE and renamed
// over it only once the whole source is written and on disk, so that FILE
// holds either what it held before or the whole new source.
#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

#include <climits>

struct output_file {
	const char *target; // the file replaced: FILE, or the file its link names
	int fd;             // where the source is written
	bool replace;       // fd is the temporary, to be renamed over target
	const char *temp_folder;  // where open_output failed to make the
	                          // temporary, else null
	bool existed;       // FILE was there, and a redirect could write it
	char link_target[PATH_MAX];       // where target is the file FILE links to
	char temp_folder_path[PATH_MAX];  // where temp_folder is not "."
};

// Opens the output; returns false with errno set.
bool open_output(output_file *of, const char *path);
// Ends the output: with keep, makes the written source FILE's (or closes
// standard output, checking it); without, leaves FILE as it was. Returns
// false with errno set when keeping failed, the temporary removed.
bool close_output(output_file *of, bool keep);

#endif
