// Platform shell runner.
#pragma once

/// Runs \a command and returns once it has finished.
int sy_system(const char *command, int timeoutSeconds);
