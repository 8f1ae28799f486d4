#define SNS_SOURCE_UNIT "sensor.cpp"
#include "config/sensor.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/MergedStyle.h"
#include "config/SensorFile.h"
#include "diag/SensorTrace.h"
#include "persistence/DevicePaths.h"
#include "persistence/WholeFileRead.h"
#include "platform/MachineInfo.h"

namespace {

constexpr char kInitSysConfSignature[] = "int initSysConf(int, const ModuleConfigure&, SysConfig*)";
/// Style files above this size are not loaded (a camera's are a few tens of kB).
constexpr INT64 kMaxStyleFileBytes = INT64{ 16 } * 1024 * 1024;

/// Locates the value of field \a name: [begin, end) between its "=" and ")".
bool findDetailValue(const char *detail, const char *name, const char *&begin, size_t &length)
{
	if (!detail || !name)
		return false;
	const char *at = std::strstr(detail, name);
	if (!at)
		return false;
	const char *equals = std::strchr(at, '=');
	if (!equals)
		return false;
	const char *close = std::strchr(equals, ')');
	if (!close)
		return false;
	begin = equals + 1;
	length = static_cast<size_t>(close - begin);
	if (length > kDetailValueMax)
		length = kDetailValueMax;
	return true;
}

/// Copies \a text into a field of \a size bytes, cut to fit and always terminated.
void copyField(char *field, size_t size, const std::string &text)
{
	const size_t length = text.size() < size ? text.size() : size - 1;
	std::memcpy(field, text.data(), length);
	field[length] = '\0';
}

bool isAcceptedDeviceType(int type)
{
	switch (type) {
	case DeviceType::IPCAMERA:
	case DeviceType::FACE_DETECT:
	case DeviceType::VEHICLE_DETECT:
	case DeviceType::AIMULTI_OBJECT_DETECT:
	case DeviceType::IPDOME:
	case DeviceType::LPR:
	case DeviceType::IPP:
	case DeviceType::HUMAN_TEMPERATURE:
	case DeviceType::THERMAL_DEVICE:
	case DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE:
	case DeviceType::FISHEYE:
	case DeviceType::DOMECORE:
	case DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE:
	case DeviceType::DOMECORE_THERMAL_DEVICE:
		return true;
	default:
		return false;
	}
}

/// File name suffix of the style family for a device type and channel.
const char *styleFamily(int type, int channel)
{
	const bool thermalKind = type == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE
		|| type == DeviceType::THERMAL_DEVICE || type == DeviceType::HUMAN_TEMPERATURE
		|| type == DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE;
	if (channel == 2 && thermalKind)
		return "_Thermal";
	switch (type) {
	case DeviceType::IPCAMERA:
	case DeviceType::LPR:
	case DeviceType::IPP:
	case DeviceType::FISHEYE:
	case DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE:
	case DeviceType::THERMAL_DEVICE:
	case DeviceType::FACE_DETECT:
	case DeviceType::VEHICLE_DETECT:
	case DeviceType::HUMAN_TEMPERATURE:
	case DeviceType::AIMULTI_OBJECT_DETECT:
		return "";
	default:
		return "_dome";
	}
}

/// A zero-filled malloc block of (length + 1) bytes for a file, the length clamped
/// to 0 when the file did not open or is too large, so the block is always a text.
char *allocTextFor(INT64 &length)
{
	if (length < 0 || length > kMaxStyleFileBytes)
		length = 0;
	return static_cast<char *>(std::calloc(static_cast<size_t>(length) + 1, 1));
}

} // namespace

int getDetailFieldTou32(const char *detail, const char *name, u32 *value)
{
	const char *begin = nullptr;
	size_t length = 0;
	if (!value || !findDetailValue(detail, name, begin, length))
		return -1;
	char digits[kDetailValueMax + 1] = {};
	std::memcpy(digits, begin, length);
	*value = static_cast<u32>(std::atoi(digits));
	return 0;
}

int getDetailFieldToStr(const char *detail, const char *name, char *value)
{
	const char *begin = nullptr;
	size_t length = 0;
	if (!value || !findDetailValue(detail, name, begin, length))
		return -1;
	std::memcpy(value, begin, length);
	return 0;
}

int initSysConf(int channel, const ModuleConfigure &module, SysConfig *p_stSysConf)
{
	MergedStyle merged;
	return initSysConf(channel, module, p_stSysConf, merged);
}

int initSysConf(int channel, const ModuleConfigure &module, SysConfig *p_stSysConf,
		MergedStyle &merged)
{
	merged = MergedStyle();
	if (!p_stSysConf)
		return -1;
	std::memset(p_stSysConf, 0, sizeof(*p_stSysConf));
	std::strcpy(p_stSysConf->moduleConfig.szModuleName, "xxx");
	std::strcpy(p_stSysConf->moduleConfig.szModuleVersion, "xxx");
	p_stSysConf->moduleConfig.nModuleId = module.getModuleId();
	copyField(p_stSysConf->moduleConfig.szDetail, sizeof(p_stSysConf->moduleConfig.szDetail),
		  module.getDetail());
	copyField(p_stSysConf->moduleConfig.szParameters,
		  sizeof(p_stSysConf->moduleConfig.szParameters), module.getParameters());

	if (getDetailFieldTou32(p_stSysConf->moduleConfig.szDetail, "max_scheme",
				&p_stSysConf->nSchemeSum)
	    != 0)
		p_stSysConf->nSchemeSum = kDefaultSchemeSum;

	MachineInfo machineInfo;
	SNS_CHECK_AS("initSysConf", kInitSysConfSignature,
		     SystemInfoParser::parseMachineInfo(kMachineInfoFile, machineInfo),
		     "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/"
		     "machineinfo.ini\", machineInfo)",
		     "");
	p_stSysConf->nDeviceType = machineInfo.getDeviceType();
	SNS_CHECK_AS(
		"initSysConf", kInitSysConfSignature,
		isAcceptedDeviceType(p_stSysConf->nDeviceType),
		"DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT == "
		"p_stSysConf->nDeviceType || DeviceType::VEHICLE_DETECT == "
		"p_stSysConf->nDeviceType || DeviceType::AIMULTI_OBJECT_DETECT == "
		"p_stSysConf->nDeviceType || DeviceType::IPDOME == p_stSysConf->nDeviceType || "
		"DeviceType::LPR == p_stSysConf->nDeviceType || DeviceType::IPP == "
		"p_stSysConf->nDeviceType || DeviceType::HUMAN_TEMPERATURE == "
		"p_stSysConf->nDeviceType || DeviceType::THERMAL_DEVICE == "
		"p_stSysConf->nDeviceType || DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == "
		"p_stSysConf->nDeviceType || DeviceType::FISHEYE == p_stSysConf->nDeviceType || "
		"DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
		"DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
		"DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType",
		"machineinfo, devicetype(%d) error, must be 1 or 4 or 8 or 9 or 13\n",
		p_stSysConf->nDeviceType);

	const char *family = styleFamily(p_stSysConf->nDeviceType, channel);
	const std::string strStyleFileName = std::string(kStyleDir) + "Style" + family + ".xml";
	const std::string strStyleDivFileName
		= std::string(kStyleDivDir) + "StyleDiversity" + family + ".xml";

	WholeFileRead styleFile(strStyleFileName.c_str());
	INT64 styleLen = styleFile.length();
	p_stSysConf->szUIStyle = allocTextFor(styleLen);
	SNS_CHECK_AS("initSysConf", kInitSysConfSignature,
		     p_stSysConf->szUIStyle && styleFile.load(p_stSysConf->szUIStyle, styleLen) > 0,
		     "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
		     "getFileLen(strStyleFileName.c_str())) > 0",
		     "");

	WholeFileRead divFile(strStyleDivFileName.c_str());
	INT64 divLen = divFile.length();
	char *ui_styleDiversity = allocTextFor(divLen);
	SNS_CHECK_AS("initSysConf", kInitSysConfSignature,
		     ui_styleDiversity && divFile.load(ui_styleDiversity, divLen) > 0,
		     "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
		     "getFileLen(strStyleDivFileName.c_str())) > 0",
		     "");

	SNS_CHECK_AS(
		"initSysConf", kInitSysConfSignature,
		SNS_SUCCESS
			== mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle,
				      ui_styleDiversity, merged),
		"SNS_SUCCESS == mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, "
		"ui_styleDiversity)",
		"");
	std::free(ui_styleDiversity);
	return SNS_SUCCESS;
}

void uinitSysConf(SysConfig *conf)
{
	if (!conf)
		return;
	for (u32 i = 0; conf->pstUIFile && i < conf->nUIFileSum; ++i) {
		std::free(conf->pstUIFile[i].szCommonFile);
		conf->pstUIFile[i].szCommonFile = nullptr;
		std::free(conf->pstUIFile[i].szLanguageFile);
		conf->pstUIFile[i].szLanguageFile = nullptr;
	}
	std::free(conf->szUIStyle);
	conf->szUIStyle = nullptr;
}
