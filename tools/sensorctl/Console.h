// Standard output shared by the library's console trace and the result lines.
#pragma once

#include <cstdio>

/// Routes stdout through a stream that remembers whether its last byte ended
/// a line; the library's trace writes through the same stream.
void trackStdoutLines();

/// Flushes stdout and ends a line that earlier output left open, so that the
/// next write begins a line of its own.
void startFreshLine();

/// Moves standard output onto standard error, where the library's trace then
/// goes, and returns a stream on the original standard output; null on failure.
FILE *takeStdoutForResults();
