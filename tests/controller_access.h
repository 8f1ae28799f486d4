// Test access to a controller's private state, and a fixture that prepares a
// controller with scheme arrays and the key-command map as init leaves them.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/ISensorController.h"
#include "controller/KeyCmdMap.h"
#include "platform/GThread.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

class ISensorControllerTestAccess
{
public:
	/// Scheme arrays for \a schemeSum user schemes plus the factory set, each
	/// holding \a keys in order with value 0, and the scratch array.
	static void useSchemes(ISensorController &c, u32 schemeSum, const std::vector<u32> &keys)
	{
		const u32 n = static_cast<u32>(keys.size());
		c.m_stSysConf.nSchemeSum = schemeSum;
		c.m_nKeyValSum = n;
		c.m_pSchemeBlock = std::make_unique<KeyVal[]>((schemeSum + 1) * n);
		c.m_ppUserKeyVal = std::make_unique<KeyVal *[]>(schemeSum + 1);
		for (u32 s = 0; s <= schemeSum; ++s) {
			c.m_ppUserKeyVal[s] = c.m_pSchemeBlock.get() + s * n;
			for (u32 i = 0; i < n; ++i)
				c.m_ppUserKeyVal[s][i] = { keys[i], 0 };
		}
		c.m_pFctKeyVal = c.m_ppUserKeyVal[schemeSum];
		c.m_pstKeyValTmp = std::make_unique<KeyVal[]>(n);
	}

	static void useMap(ISensorController &c)
	{
		c.m_pKeyCmdMap = std::make_unique<keycmd[]>(kKeyCmdCapacity);
		std::memcpy(c.m_pKeyCmdMap.get(), kKeyCmdTable, sizeof(kKeyCmdTable));
		c.m_nKeyCmdNum = kKeyCmdRows;
	}

	static void setSchemes(ISensorController &c, int cur, int last)
	{
		c.m_nCurScheme = cur;
		c.m_nLastScheme = last;
	}
	static void setFlags(ISensorController &c, u32 flags) { c.m_nFlags = flags; }
	static void setDayNightMode(ISensorController &c, bool on) { c.m_bDayNightMode = on; }
	static bool dayNightMode(ISensorController &c) { return c.m_bDayNightMode; }
	static bool scheduleMode(ISensorController &c) { return c.m_bScheduleMode; }
	static void setShowWdr(ISensorController &c, bool show) { c.m_bShowWDRFalg = show; }
	static void setDeviceType(ISensorController &c, int type)
	{
		c.m_objMachineInfo.setDeviceType(type);
	}
	static void setCameraId(ISensorController &c, int id) { c.m_nCameraID = id; }
	static u32 schemeSum(ISensorController &c) { return c.m_stSysConf.nSchemeSum; }
	static SysConfig &sysConf(ISensorController &c) { return c.m_stSysConf; }
	/// The module id as init takes it from the configuration.
	static void setModuleId(ISensorController &c, int id)
	{
		c.m_stSysConf.moduleConfig.nModuleId = id;
		c.m_nModuleId = id;
	}
	static KRMutex &mutex(ISensorController &c) { return c.m_objMutex; }
	static u32 flags(ISensorController &c) { return c.m_nFlags; }
	static u32 keyValSum(ISensorController &c) { return c.m_nKeyValSum; }
	/// A copy of scheme \a s's array.
	static std::vector<KeyVal> scheme(ISensorController &c, u32 s)
	{
		const KeyVal *array = c.m_ppUserKeyVal[s];
		return std::vector<KeyVal>(array, array + c.m_nKeyValSum);
	}
	static bool lprDevice(ISensorController &c) { return c.m_bLprDevice; }
	static void setLprDevice(ISensorController &c, bool on) { c.m_bLprDevice = on; }
	static void setScheduleMode(ISensorController &c, bool on) { c.m_bScheduleMode = on; }
	static int lastSchedule(ISensorController &c) { return c.m_nLastSchedule; }
	static bool showWdr(ISensorController &c) { return c.m_bShowWDRFalg; }
	static bool threadRunning(ISensorController &c) { return c.m_pSensorThread->isRunning(); }
	static GThread &thread(ISensorController &c) { return *c.m_pSensorThread; }
	/// True when init's arrays and the map are all released.
	static bool released(ISensorController &c)
	{
		return !c.m_ppUserKeyVal && !c.m_pSchemeBlock && !c.m_pstKeyValTmp
			&& !c.m_pFctKeyVal && !c.m_pWorkKeyVal && !c.m_pKeyCmdMap;
	}
};

/// A device directory and the controller under test, whose cache tests reach directly.
class ControllerTestBase : public DeviceFixture
{
protected:
	using Access = ISensorControllerTestAccess;

	/// Writes \a value of \a key into scheme \a scheme, bypassing every check.
	void cache(u32 scheme, u32 key, u32 value)
	{
		ASSERT_GE(ctrl->setKeyValToCache(scheme, key, value, true), 0) << key;
	}

	u32 cached(u32 scheme, u32 key)
	{
		u32 value = 0xDEADBEEF;
		EXPECT_GE(ctrl->getKeyValFromCache(scheme, key, value), 0) << key;
		return value;
	}

	std::unique_ptr<ISensorController> ctrl;
};

/// A controller on channel 1 with the map and \a kSchemes user schemes of kKeys.
class DispatchFixture : public ControllerTestBase
{
protected:
	static constexpr u32 kSchemes = 3;

	void SetUp() override
	{
		DeviceFixture::SetUp();
		ctrl = std::make_unique<ISensorController>();
		ctrl->setVideoStreamModule(&video);
		Access::useMap(*ctrl);
		Access::useSchemes(*ctrl, kSchemes, keys());
		Access::setSchemes(*ctrl, 0, -1);
		sim::clearJournal();
	}

	void TearDown() override
	{
		ctrl.reset();
		DeviceFixture::TearDown();
	}

	/// Keys of every scheme array.
	virtual std::vector<u32> keys() const
	{
		return { 34,   2337, 96,   144,	 145,  146,  149, 150,	151,  152, 154,
			 2368, 2384, 2385, 2416, 8000, 8001, 10,  8201, 9000, 2432 };
	}

	/// Journal lines of the ISP and stream module since the last clear.
	static std::vector<std::string> calls() { return sim::journal(); }

	sim::SimVideoStream video;
};

/// Runs \a fn and returns what it printed on standard output.
template <typename Fn> std::string stdoutOf(Fn &&fn)
{
	testing::internal::CaptureStdout();
	fn();
	return testing::internal::GetCapturedStdout();
}

inline bool contains(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

/// The header ("[sensor ...] file:... fun:... line:") of the trace that printed
/// \a message in \a out, without its line number; empty when there is none.
inline std::string headerOf(const std::string &out, const std::string &message)
{
	const size_t at = out.find(message);
	const size_t header = at == std::string::npos ? at : out.rfind("[sensor ", at);
	const size_t line = header == std::string::npos ? header : out.find(" line:", header);
	if (line == std::string::npos || line > at)
		return "";
	return out.substr(header, line + 6 - header);
}
