// Removal of the parameter files by the cleanup command, checked on the flash.
#pragma once

/// Runs the cleanup command, then lists what it matches: true when no parameter file is
/// left. Each one left is logged under \a func as "<context>: <path> is still there".
bool removeParameterFiles(const char *func, const char *context);
