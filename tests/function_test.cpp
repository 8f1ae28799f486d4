// Reference-counted callables handed to the platform thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/function.h"

namespace {

// Checks how SafePointer shares and deletes a callable target, and how function<int> calls a plain
// function or a bound member. The helper types leave their traces in plain integers, so ownership
// and dispatch can be read off as numbers. The tests for null pointers compare the thrown report
// literally, including the type name in it, which a test of its own ties to the constant.
int answer()
{
	return 42;
}

struct Counted : function_obj_base<int> {
	explicit Counted(int &deaths) : deaths(deaths) { }
	~Counted() override { ++deaths; }
	int operator()() override { return 1; }
	// Refers to a counter outside the object, so it can still be read after the deletion. The
	// counter must outlive every pointer to the target.
	int &deaths;
};

struct Worker {
	int run() { return ++calls; }
	int calls = 0;
};

TEST(Function, CopiesShareOneTargetDeletedOnce)
{
	int deaths = 0;
	{
		SafePointer<function_obj_base<int>> first(new Counted(deaths));
		{
			SafePointer<function_obj_base<int>> second(first);
			SafePointer<function_obj_base<int>> third(second);
			// All three pointers hold the same target. Leaving this scope drops two of the three
			// references, so deaths must still be 0.
			EXPECT_EQ(first.get(), third.get());
		}
		EXPECT_EQ(deaths, 0);
	}
	EXPECT_EQ(deaths, 1);

	// The count went back once: two new targets get two different counts.
	int a = 0;
	int b = 0;
	RefCountManager &manager = RefCountManager::getInstance();
	ref_count *first = manager.retrieveRefCount(&a, kFunctionObjBaseTypeName);
	ref_count *second = manager.retrieveRefCount(&b, kFunctionObjBaseTypeName);
	EXPECT_NE(first, second);
	EXPECT_EQ(first->getPointer(), &a);
	EXPECT_EQ(second->getPointer(), &b);
	for (ref_count *count : { first, second }) {
		// The lock is held across both the decrement and the return. unLock is called after the
		// count has been handed back, so the manager must not destroy it there.
		count->lock();
		count->dec_reference();
		manager.returnbackRefCount(count, kFunctionObjBaseTypeName);
		count->unLock();
	}
}

TEST(Function, NullOriginalPointerThrowsTheReport)
{
	testing::internal::CaptureStdout();
	try {
		SafePointer<function_obj_base<int>> none(nullptr);
		FAIL() << "no throw";
	} catch (const KRRuntimeError &e) {
		// 17function_obj_baseIiE is the mangled form of function_obj_base<int>: 17 is the length
		// of the name and Ii...E encloses the int argument.
		EXPECT_STREQ(e.what(),
			     "SafePointer Report:17function_obj_baseIiE Construct from "
			     "NULL original pointer");
	}
	EXPECT_EQ(
		testing::internal::GetCapturedStdout(),
		"SafePointer Report:17function_obj_baseIiE Construct from NULL original pointer\n");
}

TEST(Function, PlainFunctionAndBoundMemberAreCalled)
{
	function<int> plain(&answer);
	function<int> copy(plain);
	EXPECT_EQ(copy(), 42);

	Worker worker;
	// The binding works on worker through its address, so the calls show up in worker.calls, and
	// worker has to outlive bound.
	function<int> bound(bind(&Worker::run, &worker));
	EXPECT_EQ(bound(), 1);
	EXPECT_EQ(bound(), 2);
	EXPECT_EQ(worker.calls, 2);
}

TEST(Function, CopyOfNullTargetThrowsTheReport)
{
	int deaths = 0;
	SafePointer<function_obj_base<int>> dropped(new Counted(deaths));
	// Gives up the sole reference by hand, which deletes the target at once. Copying the pointer
	// afterwards is reported as a null <T>pointer, a different text from that for a null
	// constructor argument.
	dropped.dec_reference();
	EXPECT_EQ(deaths, 1);
	testing::internal::CaptureStdout();
	try {
		SafePointer<function_obj_base<int>> copy(dropped);
		FAIL() << "no throw";
	} catch (const KRRuntimeError &e) {
		EXPECT_STREQ(
			e.what(),
			"SafePointer Report:17function_obj_baseIiE Construct from NULL <T>pointer");
	}
	testing::internal::GetCapturedStdout();
}

TEST(Function, TypeNameIsTheReportedOne)
{
	EXPECT_STREQ(typeid(function_obj_base<int>).name(), kFunctionObjBaseTypeName);
}

TEST(Function, CopiesMayComeAndGoOnSeveralThreads)
{
	std::atomic<int> sum{ 0 };
	function<int> shared(&answer);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&] {
			for (int i = 0; i < 500; ++i) {
				// Each round takes and drops a reference while three other threads do the same on
				// one target. The sum is atomic, so a total other than 84000 would not stem from
				// the adding.
				function<int> copy(shared);
				sum += copy();
			}
		});
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(sum.load(), 4 * 500 * 42);
}

} // namespace
