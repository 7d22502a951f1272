// A library's calls loaded with dlopen once a process, however many runs
// need them and from however many threads: the first caller loads, and
// any other waits until it has. A flag of the tool's own, as
// std::call_once would link the C++ library (one more library loaded
// every run), and the tool starts no thread of its own.
#ifndef LOAD_ONCE_H
#define LOAD_ONCE_H

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sched.h>

struct loaded_library {
	std::atomic<int> state;  // 0: not begun; 1: loading; 2: loaded or failed
	char failure[256];       // why it could not be loaded; empty once it is
};

// Runs load once for lib, and returns whether it left no failure.
inline bool load_once(loaded_library *lib, void (*load)(void))
{
	int idle = 0;
	if (lib->state.load(std::memory_order_acquire) == 2) {
	} else if (lib->state.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
		load();
		lib->state.store(2, std::memory_order_release);
	} else {
		while (lib->state.load(std::memory_order_acquire) != 2)
			sched_yield();
	}
	return !lib->failure[0];
}

// For a load function: the library `name` by its soname, or null with
// the failure told.
inline void *open_library(loaded_library *lib, const char *soname, const char *name)
{
	void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
	if (!handle)
		snprintf(lib->failure, sizeof lib->failure, "%s cannot be loaded: %s", name, dlerror());
	return handle;
}

// And each of its calls, or null with the failure told.
inline void *find_call(loaded_library *lib, void *handle, const char *name, const char *call)
{
	void *p = dlsym(handle, call);
	if (!p)
		snprintf(lib->failure, sizeof lib->failure, "%s cannot be loaded: it has no %s", name, call);
	return p;
}

#endif
