// Debug switch, trace points and checks.
#include "diag/SensorTrace.h"

// A failed check aborts through __assert_fail in every build type.
#undef NDEBUG
#include <assert.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "persistence/DevicePaths.h"
#include "platform/KRFile.h"
#include "platform/KRLogger.h"

int g_nDebugLevel = 1;
bool g_bEnAssert = false;

namespace {

constexpr unsigned kErrorLogSize = 10240;
constexpr unsigned kErrorLogBackups = 3;
constexpr std::size_t kLogBufferSize = 500;

struct TraceClassInfo {
	const char *tag;
	int minLevel; ///< shown when the level is at least this
	int colour;
	bool logged;
};

constexpr TraceClassInfo kTraceClasses[] = {
	{ "[sensor dbg]", 6, 0, false },
	{ "[sensor info]", 7, 0, false },
	{ "[sensor warn]", 4, 0, true },
	{ "[sensor err]", 6, 0, false },
	{ "[sensor assert]", 0, diag::kColourRed, true },
};

void storeLevel(int level)
{
	std::atomic_ref<int>(g_nDebugLevel).store(level, std::memory_order_relaxed);
}

void storeAssert(bool enabled)
{
	std::atomic_ref<bool>(g_bEnAssert).store(enabled, std::memory_order_relaxed);
}

/// Cuts the text that fills \a buffer before the UTF-8 sequence that the buffer's end splits.
void cutAtCharacter(char (&buffer)[kLogBufferSize])
{
	const std::size_t end = kLogBufferSize - 1;
	std::size_t last = end - 1;
	while (last > 0 && end - last < 4
	       && (static_cast<unsigned char>(buffer[last]) & 0xC0) == 0x80)
		--last;
	const unsigned char lead = static_cast<unsigned char>(buffer[last]);
	const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	if (last + length > end)
		buffer[last] = '\0';
}

/// \a signature as the reports name it, with no blank before a '*' or '&': clang's
/// __PRETTY_FUNCTION__ writes "KeyVal *" and "int &" where GCC writes "KeyVal*", "int&".
std::string reportedSignature(const char *signature)
{
	std::string text;
	for (const char *p = signature; *p; ++p)
		if (!(*p == ' ' && (p[1] == '*' || p[1] == '&')))
			text += *p;
	return text;
}

void logMessage(const TraceClassInfo &info, bool header, const char *file, const char *func,
		int line, const char *fmt, va_list args)
{
	char buffer[kLogBufferSize];
	KRLogger logger;
	logger.init(kErrorLog, kErrorLogSize, kErrorLogBackups);
	if (header) {
		std::snprintf(buffer, sizeof(buffer), "file:%s fun:%s line:%d\n", file, func, line);
		logger.writeLog(info.tag, buffer);
	}
	if (std::vsnprintf(buffer, sizeof(buffer), fmt, args) >= static_cast<int>(sizeof(buffer)))
		cutAtCharacter(buffer);
	logger.writeLog(info.tag, buffer);
}

/// Shows the message from its class's level on and logs it as the class says; with
/// \a logAlways the error log keeps it at every level.
void vtrace(TraceClass cls, int colour, bool header, const char *file, const char *func, int line,
	    bool logAlways, const char *fmt, va_list args)
{
	updateDebugLevel();
	const TraceClassInfo &info = kTraceClasses[static_cast<int>(cls)];
	const bool shown = diag::debugLevel() >= info.minLevel;
	const bool logged = logAlways || (shown && info.logged);
	if (!shown && !logged)
		return;

	va_list logArgs;
	va_copy(logArgs, args);
	if (shown) {
		std::printf("\033[%dm\033[%dm", 0,
			    colour == diag::kColourDefault ? info.colour : colour);
		if (header)
			std::printf("%s file:%s fun:%s line:%d\n", info.tag, file, func, line);
		std::vprintf(fmt, args);
		std::fputs("\033[0m", stdout);
	}
	if (logged)
		logMessage(info, header, file, func, line, fmt, logArgs);
	va_end(logArgs);
}

} // namespace

void updateDebugLevel()
{
	if (!KRFile::exists(kSwitchFile)) {
		storeLevel(1);
		storeAssert(false);
		return;
	}

	KRFile file;
	if (!file.open(kSwitchFile, KRFile::modeRead))
		return;

	std::string line = KRFile::ReadOneLine(file.getFileHandle());
	storeLevel(line.empty() ? 1 : std::atoi(line.c_str()));
	line = KRFile::ReadOneLine(file.getFileHandle());
	storeAssert(!line.empty() && std::atoi(line.c_str()) != 0);
	file.close();
}

namespace diag {

int debugLevel()
{
	return std::atomic_ref<int>(g_nDebugLevel).load(std::memory_order_relaxed);
}

bool assertEnabled()
{
	return std::atomic_ref<bool>(g_bEnAssert).load(std::memory_order_relaxed);
}

void trace(TraceClass cls, int colour, bool header, const char *file, const char *func, int line,
	   const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	vtrace(cls, colour, header, file, func, line, false, fmt, args);
	va_end(args);
}

void traceLogged(const char *file, const char *func, int line, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	vtrace(TraceClass::Warn, kColourDefault, true, file, func, line, true, fmt, args);
	va_end(args);
}

void checkFailed(const char *condition, const char *file, const char *func, int line,
		 const char *signature, const char *fmt, ...)
{
	trace(TraceClass::Assert, kColourDefault, true, file, func, line,
	      "%s   ~~~Assertion failed.\n", condition);

	va_list args;
	va_start(args, fmt);
	vtrace(TraceClass::Assert, kColourDefault, false, file, func, line, false, fmt, args);
	va_end(args);

	if (assertEnabled()) {
		// abort() drops what stdio still buffers: a pipe would lose the traces.
		std::fflush(stdout);
		__assert_fail("bRet", file, static_cast<unsigned>(line),
			      reportedSignature(signature).c_str());
	}
}

} // namespace diag
