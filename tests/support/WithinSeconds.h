// A bound on work that may deadlock, so that a hang fails fast.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

#include <gtest/gtest.h>

/// Runs \a work on another thread and returns its result; work that has not returned
/// after \a seconds ends the test process, since the locks it holds leave nothing to
/// tear down.
template <class Work> auto withinSeconds(int seconds, Work work) -> decltype(work())
{
	auto done = std::async(std::launch::async, std::move(work));
	if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
		ADD_FAILURE() << "deadlock: no return within " << seconds << " s";
		std::fflush(stdout);
		std::_Exit(EXIT_FAILURE);
	}
	return done.get();
}
