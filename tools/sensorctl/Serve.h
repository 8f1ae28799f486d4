// "serve": one controller on the device behind the web page and its API.
#pragma once

#include "tools/sensorctl/Options.h"

/// Serves the device over HTTP until SIGINT or SIGTERM (or a "quit"
/// command), then ends the session; the exit status.
int runServe(const SessionOptions &options, const ServeOptions &serve);
