#include "png_calls.h"

#include <cstdio>

#include "load_once.h"

// The library, loaded by the first run that needs it, for good.
static loaded_library libpng;

// The soname of the libpng the tool was built with: its calls are those
// of png.h.
static const char png_soname[] = "libpng16.so.16";
static_assert(PNG_LIBPNG_VER_SONUM == 16, "png.h is libpng16's");

static void load_calls(void)
{
	void *lib = open_library(&libpng, png_soname, "libpng");
	if (!lib)
		return;
#define PNG_LOAD_CALL(f)                                                              \
	if (!(call_##f = (decltype(call_##f))find_call(&libpng, lib, "libpng", #f))) \
		return;
	PNG_CALLS(PNG_LOAD_CALL)
}

bool load_png(char *why, size_t n)
{
	if (load_once(&libpng, load_calls))
		return true;
	snprintf(why, n, "%s", libpng.failure);
	return false;
}
