// Scheme value cache: reads, writes and the comparison with the scheme in effect.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

class CacheTest : public DispatchFixture
{
protected:
	std::vector<u32> keys() const override { return { 34, 2337, 34 }; }
};

TEST_F(CacheTest, ReadsEveryArrayUpToTheFactorySet)
{
	cache(kSchemes, 34, 11);
	u32 value = 0;
	EXPECT_EQ(ctrl->getKeyValFromCache(kSchemes, 34, value), 0);
	EXPECT_EQ(value, 11u);
	EXPECT_EQ(ctrl->getKeyValFromCache(kSchemes, 2337, value), 1);

	setDebugSwitch(6, false);
	value = 77;
	const std::string out = stdoutOf(
		[&] { EXPECT_EQ(ctrl->getKeyValFromCache(kSchemes + 1, 34, value), -1); });
	EXPECT_EQ(value, 77u);
	EXPECT_TRUE(contains(out, "can not find val, invalid sheme(4) \n")) << out;
	EXPECT_FALSE(contains(out, "[sensor dbg]")) << out;
}

TEST_F(CacheTest, OrdinaryWritesStopBeforeTheFactorySet)
{
	EXPECT_EQ(ctrl->setKeyValToCache(kSchemes, 34, 5, false), -2);
	EXPECT_EQ(cached(kSchemes, 34), 0u);
	EXPECT_EQ(ctrl->setKeyValToCache(kSchemes, 2337, 5, true), 1);
	EXPECT_EQ(cached(kSchemes, 2337), 5u);
	EXPECT_EQ(ctrl->setKeyValToCache(kSchemes + 1, 34, 5, true), -1)
		<< "a forced write never reaches past the table";
	EXPECT_EQ(ctrl->setKeyValToCache(static_cast<u32>(-1), 34, 5, false), -2);
}

TEST_F(CacheTest, UsesTheFirstMatchAndMissesLeaveTheOutput)
{
	EXPECT_EQ(ctrl->setKeyValToCache(1, 34, 8, false), 0);
	EXPECT_EQ(ctrl->setKeyValToCache(1, 12, 8, false), -1);
	u32 value = 42;
	EXPECT_EQ(ctrl->getKeyValFromCache(1, 12, value), -1);
	EXPECT_EQ(value, 42u);
}

TEST_F(CacheTest, SameComparesWithTheSchemeInEffect)
{
	cache(0, 34, 50);
	cache(1, 34, 60);
	Access::setSchemes(*ctrl, 1, 0);
	EXPECT_TRUE(ctrl->isKeyValSame({ 34, 60 }));
	EXPECT_FALSE(ctrl->isKeyValSame({ 34, 50 }));
	Access::setFlags(*ctrl, switching_flag);
	EXPECT_TRUE(ctrl->isKeyValSame({ 34, 50 }));
	EXPECT_FALSE(ctrl->isKeyValSame({ 12, 0 }));

	Access::setFlags(*ctrl, 0);
	Access::setSchemes(*ctrl, -1, -1);
	EXPECT_FALSE(ctrl->isKeyValSame({ 34, 0 }));
}

class CacheBeforeInit : public DeviceFixture
{
};

TEST_F(CacheBeforeInit, EveryOperationFailsWithoutArrays)
{
	ISensorController bare;
	u32 value = 9;
	EXPECT_EQ(bare.getKeyValFromCache(0, 34, value), -1);
	EXPECT_EQ(value, 9u);
	EXPECT_EQ(bare.setKeyValToCache(0, 34, 1, true), -1);
	EXPECT_EQ(bare.setKeyValToCache(0, 34, 1, false), -2);
	EXPECT_FALSE(bare.isKeyValSame({ 34, 0 }));
}

} // namespace
