// The simulated camera's device directory as sensorctl prepares it.
#pragma once

#include <string>

#include "platform/ModuleConfigure.h"
#include "tools/sensorctl/Options.h"

/// An exclusive lock on a device directory, so that one session at a time
/// works on a device; held until destroyed.
class DeviceLock
{
public:
	DeviceLock() = default;
	~DeviceLock();
	DeviceLock(const DeviceLock &) = delete;
	DeviceLock &operator=(const DeviceLock &) = delete;

	/// Takes the lock on \a dir without waiting; false with \a error set when
	/// another session holds it or the directory cannot be opened.
	bool take(const std::string &dir, std::string &error);

private:
	int m_fd = -1;
};

/// Makes the default device from the ipc image when it is missing, then
/// checks that the directory can be used; false with \a error set otherwise.
bool prepareDeviceDir(const SessionOptions &options, std::string &error);

/// How much faster than real time the simulated waits pass: 100 with --fast.
double waitScale(const SessionOptions &options);

/// Points the simulation at the device and sets its clock as the options say.
void startSimulation(const SessionOptions &options);

/// Writes the device's debug switch file: the level, then 1 or 0.
bool writeDebugSign(int level, int assertions, std::string &error);

/// Reads the module configuration of the machine's hardware for \a channel.
bool readModuleConfig(int channel, ModuleConfigure &out, std::string &error);

/// Runs "make-device"; returns the exit status.
int makeDevice(const MakeDeviceOptions &options);
