// The once-a-process loader flag (load_once.h).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "load_once.h"

namespace {

loaded_library lib;  // static: its state 0 and no failure
std::atomic<int> loads(0);
std::atomic<bool> loaded(false);      // the load has finished its work
std::atomic<bool> other_back(false);  // the other caller has returned
std::atomic<bool> other_saw(false);   // and found the load finished
std::thread other;

// The load, which starts a second caller while it runs and gives it a
// moment to come back, as it would if it did not wait.
void slow_load(void)
{
	loads++;
	other = std::thread([] {
		EXPECT_TRUE(load_once(&lib, slow_load));
		other_saw = loaded.load();
		other_back = true;
	});
	for (int i = 0; i < 200 && !other_back; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	loaded = true;
}

// A caller that comes while the load runs waits for it to end; the load
// runs once, however many call.
TEST(LoadOnce, LoadsOnceAndMakesACallerDuringTheLoadWait)
{
	EXPECT_TRUE(load_once(&lib, slow_load));
	EXPECT_TRUE(loaded);
	// A caller left waiting for ever is a failure, not a hang.
	for (int i = 0; i < 5000 && !other_back; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	if (!other_back) {
		other.detach();
		FAIL() << "the other caller never came back";
	}
	other.join();
	EXPECT_TRUE(other_saw);
	EXPECT_TRUE(load_once(&lib, slow_load));
	EXPECT_EQ(loads, 1);
}

// A load that fails says why, to every caller, and is not tried again.
TEST(LoadOnce, AFailureIsKeptForEveryCaller)
{
	static loaded_library broken;
	static int tries;
	auto fail = [] {
		tries++;
		snprintf(broken.failure, sizeof broken.failure, "it cannot be loaded");
	};
	EXPECT_FALSE(load_once(&broken, fail));
	EXPECT_FALSE(load_once(&broken, fail));
	EXPECT_STREQ(broken.failure, "it cannot be loaded");
	EXPECT_EQ(tries, 1);
}

} // namespace
