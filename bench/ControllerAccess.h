// Reaches the controller's private state that the benchmarks prepare; this
// executable's own definition of the class the controller befriends.
#pragma once

#include "controller/ISensorController.h"

class ISensorControllerTestAccess
{
public:
	static SysConfig &sysConf(ISensorController &c) { return c.m_stSysConf; }
	static u32 keyValSum(ISensorController &c) { return c.m_nKeyValSum; }
	static KeyVal *scheme(ISensorController &c, u32 s) { return c.m_ppUserKeyVal[s]; }
	static void setDayNightMode(ISensorController &c, bool on) { c.m_bDayNightMode = on; }
	static void setScheduleMode(ISensorController &c, bool on) { c.m_bScheduleMode = on; }
};

using Access = ISensorControllerTestAccess;
