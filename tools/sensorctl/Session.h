// One run of sensorctl against a device: the controller and its commands.
#pragma once

#include <memory>

#include "tools/sensorctl/Options.h"

class ISensorController;
class DeviceLock;
class ModuleConfigure;

constexpr int kExitOk = 0;
constexpr int kExitDevice = 1;
constexpr int kExitMalformed = 2;
/// Every command was well formed and at least one answered a failure.
constexpr int kExitFailed = 3;

/// Prepares the device, runs the controller through the commands and
/// returns the exit status.
int runSession(const SessionOptions &options);

/// Prepares the device, takes its \a lock for the session, sets up the
/// simulation and reads the channel's module; the exit status (kExitOk when
/// the session can start).
int prepareSession(const SessionOptions &options, DeviceLock &lock, ModuleConfigure &module);

/// A controller on the session's channel with the simulated stream module,
/// initialised with \a module.
std::unique_ptr<ISensorController> startController(const SessionOptions &options,
						   const ModuleConfigure &module);

/// The number of user schemes the module asks for, bounded as init bounds it.
int schemeCount(const ModuleConfigure &module);
