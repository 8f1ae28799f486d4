// Direct controls and UI ranges on an initialised controller of a sample device.
#include <string>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

class DirectDevice : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}
};

TEST_F(DirectDevice, StatusAndTypeFollowTheLifecycle)
{
	ISensorController &c = makeController();
	EXPECT_EQ(c.getSensorStatus(), 0);
	ASSERT_TRUE(c.init(imageModule()));
	EXPECT_EQ(c.getSensorStatus(), 1);
	EXPECT_EQ(c.getSensorType(), imageModule().getModuleId());
	std::string version;
	EXPECT_TRUE(c.getCameraVerInf(version));
	EXPECT_EQ(version, "IA 3.2.1 imx327");
	c.uinit();
	EXPECT_EQ(c.getSensorStatus(), 0);
}

TEST_F(DirectDevice, ShutterStepsOverTheDeviceRange)
{
	ISensorController &c = start(imageModule());
	ASSERT_TRUE(c.setShutterValue(7));
	int index = -1;
	ASSERT_TRUE(c.getShutterValue(index));
	EXPECT_EQ(index, 7);
	EXPECT_TRUE(c.shutterUp());
	EXPECT_EQ(sim::ispValue(0, 49), 8);
	EXPECT_TRUE(c.shutterDown());
	EXPECT_TRUE(c.shutterDown());
	EXPECT_EQ(sim::ispValue(0, 49), 6);
	EXPECT_FALSE(c.setShutterValue(23));
}

TEST_F(DirectDevice, RangesAndStyleOfTheDevice)
{
	ISensorController &c = start(imageModule());
	int def = -1;
	std::string range;
	ASSERT_TRUE(c.getSensorParamRange(82, def, range));
	EXPECT_EQ(def, 1024);
	EXPECT_EQ(range, "256 512 1024 2048 4096 8192 16384 25600");
	EXPECT_FALSE(c.getSensorParamRange(2368, def, range)) << "listed but not published";
	EXPECT_FALSE(c.getUIStyleFile().empty());
	EXPECT_EQ(c.getUILanguageFile(0), "");
	EXPECT_EQ(c.getUICommonFile(0), "");
}

} // namespace
