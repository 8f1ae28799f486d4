// Platform thread: calls its body again and again until stopped.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/function.h"

class GThread
{
public:
	GThread(const function<int> &body, const std::string &name, const function<int> &onStart,
		const function<int> &onStop);
	virtual ~GThread();
	GThread(const GThread &) = delete;
	GThread &operator=(const GThread &) = delete;

	/// Starts the loop; false when already running or when no thread can be created.
	bool start();
	/// Asks the loop to end, wakes its waits and joins it.
	bool stop();
	bool isRunning() const;
	const std::string &name() const;

	static int emptyFun();

private:
	void run();

	function<int> m_body;
	function<int> m_onStart;
	function<int> m_onStop;
	std::string m_strName;
	std::thread m_thread;
	std::atomic<bool> m_bStop{ false };
};
