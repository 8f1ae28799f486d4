// Shutter get, set, up and down over the ISP's allowed values.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

class DirectShutter : public DispatchFixture
{
protected:
	std::vector<u32> keys() const override { return { 34, 49, 50 }; }

	void allow(const std::vector<int> &values, int current)
	{
		sim::ispSetDynamic(0, 49,
				   sim::Dynamic{ 0, values.empty() ? 0 : values[0], values });
		sim::ispSetValue(0, 49, current);
		sim::clearJournal();
	}

	/// The values set on command 49 since the last clear.
	static std::vector<int> shutterSets()
	{
		std::vector<int> sets;
		const std::string prefix = "ia ch=0 cmd=49 opt=0 val=";
		for (const std::string &line : sim::journal())
			if (line.rfind(prefix, 0) == 0)
				sets.push_back(std::stoi(line.substr(prefix.size())));
		return sets;
	}
};

TEST_F(DirectShutter, StepsAlongTheAllowedValues)
{
	const struct {
		int current;
		int index;
		int up;
		int down;
	} cases[] = { { 10, 0, 20, 10 }, { 20, 1, 40, 10 }, { 40, 2, 80, 20 }, { 80, 3, 80, 40 } };
	for (const auto &c : cases) {
		allow({ 10, 20, 40, 80 }, c.current);
		int index = -1;
		EXPECT_TRUE(ctrl->getShutterValue(index)) << c.current;
		EXPECT_EQ(index, c.index);

		EXPECT_TRUE(ctrl->shutterUp()) << c.current;
		EXPECT_EQ(sim::ispValue(0, 49), c.up);
		sim::ispSetValue(0, 49, c.current);
		EXPECT_TRUE(ctrl->shutterDown()) << c.current;
		EXPECT_EQ(sim::ispValue(0, 49), c.down);
		EXPECT_EQ(shutterSets(), (std::vector<int>{ c.up, c.down })) << c.current;
		cache(0, 49, 0);
	}
}

TEST_F(DirectShutter, StepEntersTheCache)
{
	allow({ 10, 20, 40, 80 }, 20);
	EXPECT_TRUE(ctrl->shutterUp());
	EXPECT_EQ(cached(0, 49), 40u);
	// At the top end the current value goes again, and the cache skips it.
	sim::ispSetValue(0, 49, 80);
	cache(0, 49, 80);
	sim::clearJournal();
	EXPECT_TRUE(ctrl->shutterUp());
	EXPECT_TRUE(shutterSets().empty());
}

TEST_F(DirectShutter, StepReachesTheIspWhenTheSchemeRecordsTheTarget)
{
	// A set without save left the ISP on a value the scheme does not record; the
	// step lands on the recorded one.
	const struct {
		int running;
		bool up;
		int target;
	} cases[] = { { 40, false, 20 }, { 10, true, 20 } };
	setDebugSwitch(6, false);
	for (const auto &c : cases) {
		allow({ 10, 20, 40, 80 }, 20);
		cache(0, 49, 20);
		ASSERT_EQ(ctrl->setParameter(49, c.running, false), 0);
		sim::clearJournal();
		bool stepped = false;
		const std::string out = stdoutOf(
			[&] { stepped = c.up ? ctrl->shutterUp() : ctrl->shutterDown(); });
		EXPECT_TRUE(stepped) << c.running;
		// Traced as the set it is.
		EXPECT_EQ(headerOf(out, "p_Parameters22222222222(49, " + std::to_string(c.target)),
			  "[sensor dbg] file:ISensorController.cpp fun:setParameter line:");
		EXPECT_EQ(sim::ispValue(0, 49), c.target) << c.running;
		EXPECT_EQ(shutterSets(), (std::vector<int>{ c.target })) << c.running;
		EXPECT_EQ(cached(0, 49), static_cast<u32>(c.target));
		int index = -1;
		EXPECT_TRUE(ctrl->getShutterValue(index));
		EXPECT_EQ(index, 1);
	}
}

TEST_F(DirectShutter, CurrentValueOutsideTheListFails)
{
	allow({ 10, 20, 40, 80 }, 30);
	int index = 9;
	EXPECT_FALSE(ctrl->getShutterValue(index));
	EXPECT_EQ(index, 9);
	EXPECT_FALSE(ctrl->shutterUp());
	EXPECT_FALSE(ctrl->shutterDown());
	EXPECT_TRUE(shutterSets().empty());
}

TEST_F(DirectShutter, FailedReadFails)
{
	allow({ 10, 20 }, 10);
	sim::ispSetFail(0, 49, -1);
	int index = 9;
	EXPECT_FALSE(ctrl->getShutterValue(index));
	EXPECT_EQ(index, 9);
	EXPECT_FALSE(ctrl->shutterUp());
	EXPECT_FALSE(ctrl->shutterDown());
}

TEST_F(DirectShutter, SetByIndexWithinTheList)
{
	allow({ 10, 20, 40, 80 }, 10);
	for (int index : { -1, 4, 5, 1000 })
		EXPECT_FALSE(ctrl->setShutterValue(index)) << index;
	EXPECT_TRUE(shutterSets().empty());
	EXPECT_TRUE(ctrl->setShutterValue(3));
	EXPECT_TRUE(ctrl->setShutterValue(0));
	EXPECT_EQ(shutterSets(), (std::vector<int>{ 80, 10 }));
	EXPECT_EQ(cached(0, 49), 10u);
}

TEST_F(DirectShutter, ListSizes)
{
	// 0, 1, 30, 35 and 64 allowed values: at most the first 30 are steps.
	for (int count : { 0, 1, 30, 35, 64 }) {
		std::vector<int> values(count);
		for (int i = 0; i < count; ++i)
			values[i] = 100 + i;
		const int usable = std::min(count, 30);
		allow(values, count ? values.back() : 0);
		cache(0, 49, 0);
		int index = -1;
		EXPECT_EQ(ctrl->getShutterValue(index), count > 0 && count <= 30) << count;
		EXPECT_FALSE(ctrl->setShutterValue(usable)) << count;
		EXPECT_EQ(ctrl->setShutterValue(usable - 1), count > 0) << count;
		if (count > 0) {
			EXPECT_EQ(sim::ispValue(0, 49), 100 + usable - 1) << count;
		}
		EXPECT_FALSE(ctrl->setShutterValue(-1)) << count;
	}
}

TEST_F(DirectShutter, UnpublishedRangeGivesAnEmptyList)
{
	sim::ispClearDynamic(0);
	sim::ispSetValue(0, 49, 0);
	int index = -1;
	EXPECT_FALSE(ctrl->getShutterValue(index));
	EXPECT_FALSE(ctrl->setShutterValue(0));
	EXPECT_FALSE(ctrl->shutterUp());
	EXPECT_TRUE(shutterSets().empty());
}

TEST_F(DirectShutter, NegativeAndRepeatedValues)
{
	// The first position of a repeated value counts.
	allow({ -5, 7, 7, 9 }, 7);
	int index = -1;
	EXPECT_TRUE(ctrl->getShutterValue(index));
	EXPECT_EQ(index, 1);
	EXPECT_TRUE(ctrl->shutterDown());
	EXPECT_EQ(sim::ispValue(0, 49), -5);
}

} // namespace
