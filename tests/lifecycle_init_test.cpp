// Initialisation and teardown on the sample device images.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/SensorFile.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

constexpr u32 KEY_SCHEME_MODE = 8000;
constexpr const char *kVersionPath = "/mnt/mtd/code/config_file/snsversion.cfg";

class InitTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	std::string versionBytes() const { return readDeviceFile(kVersionPath); }
};

TEST_F(InitTest, FirstBootCreatesLoadsAndAppliesSchemeZero)
{
	ISensorController &c = start(imageModule());

	const u32 n = Access::keyValSum(c);
	ASSERT_GT(n, 5u);
	ASSERT_EQ(Access::schemeSum(c), 4u);
	const std::vector<KeyVal> factory = Access::scheme(c, 4);
	for (int s = 0; s < 4; ++s) {
		const std::vector<KeyVal> file = readSchemeFile(schemePath(s));
		ASSERT_EQ(file.size(), n) << s;
		EXPECT_EQ(valueOf(file, KEY_SCHEME_MODE), 0) << s;
		const std::vector<KeyVal> loaded = Access::scheme(c, s);
		EXPECT_EQ(0, std::memcmp(file.data(), loaded.data(), n * sizeof(KeyVal))) << s;
	}
	EXPECT_EQ(valueOf(factory, KEY_SCHEME_MODE), 0);
	EXPECT_FALSE(Access::dayNightMode(c));
	EXPECT_FALSE(Access::scheduleMode(c));
	EXPECT_EQ(versionBytes(), std::string("\x08\0\0\0", 4));

	int scheme = -1;
	ASSERT_TRUE(c.getParamScheme(scheme));
	EXPECT_EQ(scheme, 0);
	EXPECT_EQ(Access::flags(c), u32(inited_flag));
	EXPECT_TRUE(Access::threadRunning(c));
	// Brightness of scheme 0 reached the ISP: the first switch applies everything.
	EXPECT_FALSE(setsOf(34).empty());
}

} // namespace
