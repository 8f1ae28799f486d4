// One run of sensorctl against a device: the controller and its commands.
#pragma once

#include "tools/sensorctl/Options.h"

constexpr int kExitOk = 0;
constexpr int kExitDevice = 1;
constexpr int kExitMalformed = 2;

/// Prepares the device, runs the controller through the commands and
/// returns the exit status.
int runSession(const SessionOptions &options);
