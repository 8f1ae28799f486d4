// UI style, language and common files, and the published parameter ranges.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/BeawaySwitch.h"
#include "config/SensorFile.h"
#include "controller/KRMutexManager.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "platform/ia.h"

namespace {

/// Marks a description the IA library has not written: a query dropped by the
/// zoom/focus lock answers success and leaves the record as it was.
constexpr int32_t kUnfilledType = INT32_MIN;

bool hasPublishedRange(int cmd)
{
	return cmd == KEY_MAX_SHUTTER || cmd == KEY_FIX_SHUTTER || cmd == KEY_IRIS_POSITION
		|| cmd == KEY_AUTO_FOCUS_NEAR_LIMIT;
}

bool listsCommand(const ia_dynamic_params_cmds_st &list, int cmd)
{
	const int count = std::clamp(list.cmd_cnt, 0, IA_DYNAMIC_CMDS_MAX);
	return std::find(list.cmd_list, list.cmd_list + count, cmd) != list.cmd_list + count;
}

void appendRangeText(const ia_dynamic_params_attr_st &param, std::string &out)
{
	const int count = std::clamp(param.items_cnt, 0, IA_DYNAMIC_ITEMS_MAX);
	for (int i = 0; i < count; ++i) {
		if (i > 0)
			out += ' ';
		out += std::to_string(param.item[i]);
	}
}

/// The entry for \a languageId, else the first; null when the list is empty.
const UIFileEntry *findUIFile(const SysConfig &conf, int languageId)
{
	if (conf.pstUIFile == nullptr || conf.nUIFileSum == 0)
		return nullptr;
	const UIFileEntry *begin = conf.pstUIFile;
	const UIFileEntry *end = begin + conf.nUIFileSum;
	const UIFileEntry *found = std::find_if(begin, end, [&](const UIFileEntry &e) {
		return e.nLanguageId == static_cast<u32>(languageId);
	});
	return found != end ? found : begin;
}

std::string textOf(const char *text)
{
	return text != nullptr ? std::string(text) : std::string();
}

} // namespace

std::string ISensorController::getUIStyleFile()
{
	SNS_LOCK_SCOPE(m_objMutex);
	std::string strTmp;
	const char *style = m_stSysConf.szUIStyle != nullptr ? m_stSysConf.szUIStyle : "";
	SNS_CHECK_T(SNS_SUCCESS
			    == getDnaStyle(m_nCameraID, style, strTmp,
					   { m_bShowWDRFalg, getshowBeawayFalg() },
					   m_bStyleTextIsPrint),
		    "SNS_SUCCESS == getDnaStyle(m_nCameraID,m_stSysConf.szUIStyle, "
		    "strTmp,m_bShowWDRFalg)",
		    "");
	SNS_INFO("%s\n", strTmp.c_str());
	return strTmp;
}

std::string ISensorController::getUILanguageFile(int nLanguageId)
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_DBG("LanguageId(%d)\n", nLanguageId);
	const UIFileEntry *entry = findUIFile(m_stSysConf, nLanguageId);
	return entry != nullptr ? textOf(entry->szLanguageFile) : std::string();
}

std::string ISensorController::getUICommonFile(int nLanguageId)
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_DBG("LanguageId(%d)\n", nLanguageId);
	const UIFileEntry *entry = findUIFile(m_stSysConf, nLanguageId);
	return entry != nullptr ? textOf(entry->szCommonFile) : std::string();
}

bool ISensorController::getSensorParamRange(int p_nCmd, int &p_nDefaultParam,
					    std::string &p_strParamRange)
{
	ia_dynamic_params_cmds_st dnaCmdList;
	std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
	const int listResult = ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET,
					    IA_CMD_OPT_GET, &dnaCmdList);
	SNS_CHECK_T(SNS_SUCCESS == listResult,
		    "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
		    "IA_CMD_OPT_GET, (void*)(&dnaCmdList))",
		    "");
	if (SNS_SUCCESS != listResult)
		std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
	if (!listsCommand(dnaCmdList, p_nCmd) || !hasPublishedRange(p_nCmd))
		return false;

	ia_dynamic_params_attr_st stDynamicParam;
	std::memset(&stDynamicParam, 0, sizeof(stDynamicParam));
	stDynamicParam.type = kUnfilledType;
	const int paramResult
		= doIaCmd(static_cast<u32>(p_nCmd), IA_CMD_OPT_GET_PARAM_RNAGE, &stDynamicParam);
	SNS_CHECK_T(SNS_SUCCESS == paramResult,
		    "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, "
		    "(void*)(&stDynamicParam))",
		    "");
	// A failed or dropped query leaves nothing valid to report.
	if (SNS_SUCCESS != paramResult || stDynamicParam.type == kUnfilledType)
		return false;
	if (stDynamicParam.type != 0)
		return true;

	p_nDefaultParam = stDynamicParam.default_value;
	appendRangeText(stDynamicParam, p_strParamRange);
	printf("cmd=%d DefaltParam=%d strParamRange=%s\n", p_nCmd, p_nDefaultParam,
	       p_strParamRange.c_str());
	return true;
}
