// A library's calls loaded with dlopen once a process, however many runs
// need them and from however many threads: the first caller loads, and
// any other waits until it has. A flag of the tool's own, as
// std::call_once would link the C++ library (one more library loaded
// every run), and the tool starts no thread of its own.
#ifndef LOAD_ONCE_H
#define LOAD_ONCE_H

#include <atomic>
#include <sched.h>

// state starts at 0 (not begun); 1 while load runs; 2 once it has.
inline void load_once(std::atomic<int> *state, void (*load)(void))
{
	if (state->load(std::memory_order_acquire) == 2)
		return;
	int idle = 0;
	if (state->compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
		load();
		state->store(2, std::memory_order_release);
		return;
	}
	while (state->load(std::memory_order_acquire) != 2)
		sched_yield();
}

#endif
