/*
 * Lets two kinds of output share standard output, by putting a stream that notes line ends in the
 * place of stdout and by swapping descriptors so that results and trace part ways.
 */
#include "tools/sensorctl/Console.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> g_lineOpen{ false };

ssize_t writeThrough(void *, const char *buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t written = ::write(STDOUT_FILENO, buffer + done, size - done);
		if (written < 0)
			return done > 0 ? static_cast<ssize_t>(done) : -1;
		done += static_cast<size_t>(written);
	}
	if (size > 0)
		g_lineOpen = buffer[size - 1] != '\n';
	return static_cast<ssize_t>(size);
}

} // namespace

void trackStdoutLines()
{
	cookie_io_functions_t functions{ nullptr, writeThrough, nullptr, nullptr };
	FILE *stream = fopencookie(nullptr, "w", functions);
	if (!stream)
		return;
	std::fflush(stdout);
	std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
	stdout = stream;
}

void startFreshLine()
{
	// The flag changes only in writeThrough(), so buffered text has to go out before the flag is
	// read.
	std::fflush(stdout);
	if (g_lineOpen) {
		std::fputc('\n', stdout);
		std::fflush(stdout);
	}
}

FILE *takeStdoutForResults()
{
	std::fflush(stdout);
	int results = ::dup(STDOUT_FILENO);
	if (results < 0)
		return nullptr;
	FILE *stream = ::fdopen(results, "w");
	// Once fdopen() succeeds the stream owns the descriptor, so fclose() alone releases both.
	if (!stream || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
		if (stream)
			std::fclose(stream);
		else
			::close(results);
		return nullptr;
	}
	return stream;
}
