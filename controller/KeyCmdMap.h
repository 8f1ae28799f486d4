// The key-command map: which IA command and handler serve each key.
#pragma once

#include "controller/ISensorController.h"

/// Rows of the map.
constexpr u32 kKeyCmdRows = 138;
/// Room allocated for the map and the factory buffers before the map exists.
constexpr u32 kKeyCmdCapacity = 150;

/// The map's rows, in order.
extern const keycmd kKeyCmdTable[kKeyCmdRows];
