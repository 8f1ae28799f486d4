// "list": the controls of the live UI style with their ranges and values.
#pragma once

#include "tools/sensorctl/CommandTable.h"

/// One line per tab and per control of the controller's style, in style order;
/// the result data is an array of one object per control.
Result listControls(Context &context);
