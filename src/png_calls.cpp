#include "png_calls.h"

#include <cstdio>
#include <dlfcn.h>

#include "load_once.h"

// The load's outcome, the process's: the library is loaded for good.
static std::atomic<int> load_state;
static bool loaded;
static char load_failure[256];

// The soname of the libpng the tool was built with: its calls are those
// of png.h.
static const char png_soname[] = "libpng16.so.16";
static_assert(PNG_LIBPNG_VER_SONUM == 16, "png.h is libpng16's");

static void load_calls(void)
{
	void *lib = dlopen(png_soname, RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		snprintf(load_failure, sizeof load_failure, "libpng cannot be loaded: %s", dlerror());
		return;
	}
#define PNG_LOAD_CALL(f)                                                                        \
	if (!(call_##f = (decltype(call_##f))dlsym(lib, #f))) {                                  \
		snprintf(load_failure, sizeof load_failure, "libpng cannot be loaded: it has no %s", #f); \
		return;                                                                          \
	}
	PNG_CALLS(PNG_LOAD_CALL)
	loaded = true;
}

bool load_png(char *why, size_t n)
{
	load_once(&load_state, load_calls);
	if (!loaded)
		snprintf(why, n, "%s", load_failure);
	return loaded;
}
