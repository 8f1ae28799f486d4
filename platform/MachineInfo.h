// Platform machine information and device type ids.
#pragma once

#include <string>

class MachineInfo
{
public:
	MachineInfo();

	int getDeviceType() const;
	const std::string &getHardwareModel() const;
	const std::string &getHardwareCode() const;

	void setDeviceType(int type);
	void setHardwareModel(const std::string &model);
	void setHardwareCode(const std::string &code);

private:
	int m_nDeviceType;
	std::string m_strHardwareModel;
	std::string m_strHardwareCode;
};

class SystemInfoParser
{
public:
	/// True when \a path was parsed into \a info. Reads a regular file only, without
	/// waiting, as KRFile::open.
	static bool parseMachineInfo(const std::string &path, MachineInfo &info);
};

class DeviceType
{
public:
	enum {
		IPCAMERA = 1,
		IPDOME = 4,
		LPR = 8,
		IPP = 9,
		FISHEYE = 11,
		THERMAL_DOUBLE_SENSOR_DEVICE = 13,
		THERMAL_DEVICE = 14,
		FACE_DETECT = 15,
		VEHICLE_DETECT = 16,
		HUMAN_TEMPERATURE = 17,
		AIMULTI_OBJECT_DETECT = 18,
		THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
		DOMECORE = 20,
		DOMECORE_THERMAL_DEVICE = 104,
	};

	DeviceType();

	void setDeviceTypeId(int id);
	int getDeviceTypeId() const;

private:
	int m_nId;
};
