// Debug switch, trace points and checks.
#pragma once

#include "platform/SensorTypes.h"

SNS_EXPORT extern int g_nDebugLevel;
SNS_EXPORT extern bool g_bEnAssert;

/// Reads the switch file and sets the two switches.
SNS_EXPORT void updateDebugLevel();

enum class TraceClass { Dbg, Info, Warn, Err, Assert };

namespace diag {

constexpr int kColourDefault = -1;
constexpr int kColourRed = 31;
constexpr int kColourGreen = 32;
constexpr int kColourMagenta = 35;
constexpr int kColourWhite = 37;

/// Current switches, read without a data race.
int debugLevel();
bool assertEnabled();

/// One trace point: updates the switches, then shows and logs the message.
/// \a colour is kColourDefault for the class's own colour.
void trace(TraceClass cls, int colour, bool header, const char *file, const char *func, int line,
	   const char *fmt, ...) __attribute__((format(printf, 7, 8)));

/// A warn message that the error log keeps at every debug level, shown on the console
/// from the warn level on: settings lost or repaired, which the user must be able to find.
void traceLogged(const char *file, const char *func, int line, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));

/// A failed check: two assert messages, then an abort when assertions are on.
void checkFailed(const char *condition, const char *file, const char *func, int line,
		 const char *signature, const char *fmt, ...) __attribute__((format(printf, 6, 7)));

/// Base name of a source path.
constexpr const char *baseName(const char *path)
{
	const char *name = path;
	for (const char *p = path; *p; ++p)
		if (*p == '/')
			name = p + 1;
	return name;
}

} // namespace diag

/// The source-unit name that reports carry; a file may define its own.
#ifndef SNS_SOURCE_UNIT
#define SNS_SOURCE_UNIT diag::baseName(__FILE__)
#endif

#define SNS_TRACE_(cls, colour, header, ...)                                                       \
	diag::trace(cls, colour, header, SNS_SOURCE_UNIT, __func__, __LINE__, __VA_ARGS__)

// Header trace points of each class.
#define SNS_DBG(...) SNS_TRACE_(TraceClass::Dbg, diag::kColourDefault, true, __VA_ARGS__)
#define SNS_INFO(...) SNS_TRACE_(TraceClass::Info, diag::kColourDefault, true, __VA_ARGS__)
#define SNS_WARN(...) SNS_TRACE_(TraceClass::Warn, diag::kColourDefault, true, __VA_ARGS__)
#define SNS_ERR(...) SNS_TRACE_(TraceClass::Err, diag::kColourDefault, true, __VA_ARGS__)
/// A warn header trace point that reaches the error log at every debug level.
#define SNS_WARN_LOGGED(...) diag::traceLogged(SNS_SOURCE_UNIT, __func__, __LINE__, __VA_ARGS__)
// A header trace point in a colour of its own.
#define SNS_DBG_C(colour, ...) SNS_TRACE_(TraceClass::Dbg, colour, true, __VA_ARGS__)
#define SNS_INFO_C(colour, ...) SNS_TRACE_(TraceClass::Info, colour, true, __VA_ARGS__)
// Continuation trace points (no header line).
#define SNS_DBG_LINE(...) SNS_TRACE_(TraceClass::Dbg, diag::kColourDefault, false, __VA_ARGS__)
#define SNS_DBG_LINE_C(colour, ...) SNS_TRACE_(TraceClass::Dbg, colour, false, __VA_ARGS__)

// Trace points and checks reported under a function named explicitly: code moved into a
// helper keeps reporting under the function whose steps it performs.
#define SNS_TRACE_AS(func, cls, colour, ...)                                                       \
	diag::trace(cls, colour, true, SNS_SOURCE_UNIT, func, __LINE__, __VA_ARGS__)
#define SNS_DBG_AS(func, ...) SNS_TRACE_AS(func, TraceClass::Dbg, diag::kColourDefault, __VA_ARGS__)
#define SNS_WARN_LOGGED_AS(func, ...)                                                              \
	diag::traceLogged(SNS_SOURCE_UNIT, func, __LINE__, __VA_ARGS__)
/// A check reported under \a func with its \a signature, and condition text \a text.
#define SNS_CHECK_AS(func, signature, cond, text, ...)                                             \
	do {                                                                                       \
		if (!(cond))                                                                       \
			diag::checkFailed(text, SNS_SOURCE_UNIT, func, __LINE__, signature,        \
					  __VA_ARGS__);                                            \
	} while (0)

/// Check with an explicit condition text, as reports quote it.
#define SNS_CHECK_T(cond, text, ...)                                                               \
	do {                                                                                       \
		if (!(cond))                                                                       \
			diag::checkFailed(text, SNS_SOURCE_UNIT, __func__, __LINE__,               \
					  __PRETTY_FUNCTION__, __VA_ARGS__);                       \
	} while (0)

/// Check whose condition text is its source text.
#define SNS_CHECK(cond, ...) SNS_CHECK_T(cond, #cond, __VA_ARGS__)
