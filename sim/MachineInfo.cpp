// Machine information, its parser and the device type holder.
//
// "/mnt/mtd/code/factory_setting/machineinfo.ini" holds key=value lines:
//
//   deviceType=1
//   hardwareModel=Hi3516AV200
//   hardwareCode=IPC01
//
// Blanks around keys and values are ignored, '#' starts a comment line, and
// unknown keys are skipped. Parsing fails when the file is unreadable or no
// regular file (it is never waited on) or deviceType is not a decimal integer
// within int.
#include "platform/MachineInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "sim/SimInternal.h"
#include "sim/sim.h"

MachineInfo::MachineInfo() : m_nDeviceType(0)
{
}

int MachineInfo::getDeviceType() const
{
	return m_nDeviceType;
}

const std::string &MachineInfo::getHardwareModel() const
{
	return m_strHardwareModel;
}

const std::string &MachineInfo::getHardwareCode() const
{
	return m_strHardwareCode;
}

void MachineInfo::setDeviceType(int type)
{
	m_nDeviceType = type;
}

void MachineInfo::setHardwareModel(const std::string &model)
{
	m_strHardwareModel = model;
}

void MachineInfo::setHardwareCode(const std::string &code)
{
	m_strHardwareCode = code;
}

namespace {

bool parseInt(const std::string &text, int &out)
{
	if (text.empty())
		return false;
	char *end = nullptr;
	errno = 0;
	long value = std::strtol(text.c_str(), &end, 10);
	if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
		return false;
	out = static_cast<int>(value);
	return true;
}

/// Applies one key=value line; false when a known key has a bad value.
bool applyLine(const std::string &line, MachineInfo &info)
{
	std::string text = sim::detail::trimmed(line);
	std::size_t equals = text.find('=');
	if (text.empty() || text[0] == '#' || equals == std::string::npos)
		return true;
	std::string key = sim::detail::trimmed(text.substr(0, equals));
	std::string value = sim::detail::trimmed(text.substr(equals + 1));
	if (key == "deviceType") {
		int type = 0;
		if (!parseInt(value, type))
			return false;
		info.setDeviceType(type);
	} else if (key == "hardwareModel") {
		info.setHardwareModel(value);
	} else if (key == "hardwareCode") {
		info.setHardwareCode(value);
	}
	return true;
}

} // namespace

bool SystemInfoParser::parseMachineInfo(const std::string &path, MachineInfo &info)
{
	std::string host = sim::hostPath(path);
	std::string text;
	if (host.empty() || !sim::detail::readRegularFile(host, text))
		return false;
	std::istringstream lines(text);
	bool parsed = true;
	for (std::string line; std::getline(lines, line);)
		parsed = applyLine(line, info) && parsed;
	return parsed;
}

DeviceType::DeviceType() : m_nId(0)
{
}

void DeviceType::setDeviceTypeId(int id)
{
	m_nId = id;
}

int DeviceType::getDeviceTypeId() const
{
	return m_nId;
}
