// The key-command map: which IA command and handler serve each key.
#pragma once

#include "controller/ISensorController.h"
#include "keyval/SensorKeys.h"

/// The map's rows, in order.
extern const keycmd kKeyCmdTable[kKeyCmdRows];
