// Infrared and white light interlock, white mode and day/night mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

// The white light switch is key 170 on IA command 168; infrared is 160 on 160.
constexpr int kIrCmd = 160;
// The read and set commands of a light carry these numbers, while the cache is addressed by key,
// so the white light appears as 168 in the journal and as 170 in the cache.
constexpr int kWhiteCmd = 168;

class DirectLight : public DispatchFixture
{
protected:
	std::vector<u32> keys() const override { return { 34, 144, 160, 170, 171 }; }

	/// Both lights as the ISP and the cache of scheme 0 see them.
	void lights(int infrared, int white)
	{
		sim::ispSetValue(0, kIrCmd, infrared);
		sim::ispSetValue(0, kWhiteCmd, white);
		cache(0, 160, static_cast<u32>(infrared));
		cache(0, 170, static_cast<u32>(white));
		sim::clearJournal();
	}

	static bool bothOn()
	{
		// This asks the simulated ISP and not the cache, because the two can disagree when the ISP
		// switches a light by itself.
		return sim::ispValue(0, kIrCmd) == 1 && sim::ispValue(0, kWhiteCmd) == 1;
	}
};

TEST_F(DirectLight, SwitchingOneOnSwitchesTheOtherOff)
{
	lights(1, 0);
	EXPECT_TRUE(ctrl->setWhiteSwitch(1));
	// The order matters: the other light is read, switched off if it is on, and only then is the
	// wanted one switched on. Switching on first would leave both lit for a moment.
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=160 opt=1 val=1", "ia ch=0 cmd=160 opt=0 val=0",
			  "ia ch=0 cmd=168 opt=0 val=1" }));
	EXPECT_EQ(cached(0, 160), 0u);
	EXPECT_EQ(cached(0, 170), 1u);

	// This starts from the state left above, with white on and infrared off, and runs the
	// interlock the other way round.
	sim::clearJournal();
	EXPECT_TRUE(ctrl->setIRSwitch(1));
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=168 opt=1 val=1", "ia ch=0 cmd=168 opt=0 val=0",
			  "ia ch=0 cmd=160 opt=0 val=1" }));
	EXPECT_EQ(cached(0, 160), 1u);
	EXPECT_EQ(cached(0, 170), 0u);
	EXPECT_FALSE(bothOn());
}

TEST_F(DirectLight, OtherLightOffIsLeftAlone)
{
	lights(0, 0);
	EXPECT_TRUE(ctrl->setWhiteSwitch(1));
	// The infrared light reads 0, so no command to switch it off is sent.
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=160 opt=1 val=0", "ia ch=0 cmd=168 opt=0 val=1" }));
}

TEST_F(DirectLight, SwitchingOffNeverTouchesTheOther)
{
	// Both lights start on so that any interference would show. Only the value 1 triggers the
	// interlock; for 0 and 2 the other light is not even read.
	lights(1, 1);
	EXPECT_TRUE(ctrl->setWhiteSwitch(0));
	EXPECT_TRUE(ctrl->setIRSwitch(0));
	EXPECT_TRUE(ctrl->setIRSwitch(2));
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=168 opt=0 val=0", "ia ch=0 cmd=160 opt=0 val=0",
			  "ia ch=0 cmd=160 opt=0 val=2" }));
}

TEST_F(DirectLight, LightSwitchedOnByTheIspIsStillSwitchedOff)
{
	// The ISP turned the infrared light on by itself: the cache still records it off.
	lights(0, 0);
	// Only the ISP value changes. A decision based on the cached 0 would skip the off command and
	// leave both lights on.
	sim::ispSetValue(0, kIrCmd, 1);
	EXPECT_TRUE(ctrl->setWhiteSwitch(1));
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=160 opt=1 val=1", "ia ch=0 cmd=160 opt=0 val=0",
			  "ia ch=0 cmd=168 opt=0 val=1" }));
	EXPECT_FALSE(bothOn());
	EXPECT_EQ(cached(0, 160), 0u);

	lights(0, 0);
	sim::ispSetValue(0, kWhiteCmd, 1);
	EXPECT_TRUE(ctrl->setIRSwitch(1));
	EXPECT_FALSE(bothOn());
	EXPECT_EQ(sim::ispValue(0, kIrCmd), 1);
}

TEST_F(DirectLight, FailedReadLeavesBothLights)
{
	lights(1, 0);
	// Without knowing the state of the other light the call gives up before any set. The failed
	// read is journalled with val=0 although the light is on.
	sim::ispSetFail(0, kIrCmd, -1);
	EXPECT_FALSE(ctrl->setWhiteSwitch(1));
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=160 opt=1 val=0" }));
	// A failure code of 0 removes the fault again.
	sim::ispSetFail(0, kIrCmd, 0);
	EXPECT_EQ(sim::ispValue(0, kIrCmd), 1);
	EXPECT_EQ(sim::ispValue(0, kWhiteCmd), 0);

	lights(0, 1);
	sim::ispSetFail(0, kWhiteCmd, -1);
	EXPECT_FALSE(ctrl->setIRSwitch(1));
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=168 opt=1 val=0" }));
	sim::ispSetFail(0, kWhiteCmd, 0);
	EXPECT_EQ(sim::ispValue(0, kIrCmd), 0);
	EXPECT_EQ(sim::ispValue(0, kWhiteCmd), 1);
}

TEST_F(DirectLight, FailedFinalSwitchLeavesBothOff)
{
	lights(1, 0);
	// The white light fails after infrared has already been switched off. Infrared is not switched
	// back on, and the cache keeps white at 0.
	sim::ispSetFail(0, kWhiteCmd, -4);
	sim::clearJournal();
	EXPECT_FALSE(ctrl->setWhiteSwitch(1));
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=160 opt=1 val=1", "ia ch=0 cmd=160 opt=0 val=0",
			  "ia ch=0 cmd=168 opt=0 val=1" }));
	EXPECT_FALSE(bothOn());
	EXPECT_EQ(cached(0, 170), 0u);
}

TEST_F(DirectLight, ReadOuts)
{
	lights(1, 0);
	sim::ispSetValue(0, 169, 2);
	int infrared = -1;
	int white = -1;
	int mode = -1;
	EXPECT_TRUE(ctrl->getIRSwitch(infrared));
	EXPECT_TRUE(ctrl->getWhiteSwitch(white));
	EXPECT_TRUE(ctrl->getWhiteMode(mode));
	EXPECT_EQ(infrared, 1);
	EXPECT_EQ(white, 0);
	EXPECT_EQ(mode, 2);
}

TEST_F(DirectLight, ModesGoThroughTheCache)
{
	EXPECT_TRUE(ctrl->setWhiteMode(1));
	EXPECT_TRUE(ctrl->setDNMode(2));
	// White mode uses command 169 but cache key 171, while day/night mode uses 144 for both.
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=169 opt=0 val=1", "ia ch=0 cmd=144 opt=0 val=2" }));
	EXPECT_EQ(cached(0, 171), 1u);
	EXPECT_EQ(cached(0, 144), 2u);

	sim::clearJournal();
	EXPECT_TRUE(ctrl->setDNMode(2)) << "already in effect";
	EXPECT_TRUE(calls().empty());
	sim::ispSetFail(0, 144, -1);
	// The value must differ from the cached 2, otherwise nothing would be sent and the failure
	// could not show.
	EXPECT_FALSE(ctrl->setDNMode(1));
	sim::ispSetFail(0, 169, -1);
	EXPECT_FALSE(ctrl->setWhiteMode(3));
}

} // namespace
