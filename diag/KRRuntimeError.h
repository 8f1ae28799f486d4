// The library's one exception type and the reports that throw it.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

class KRRuntimeError : public std::exception
{
public:
	explicit KRRuntimeError(const std::string &message) : m_strMessage(message) { }
	explicit KRRuntimeError(const char *const &message) : m_strMessage(message ? message : "")
	{
	}
	~KRRuntimeError() override = default;

	const char *what() const noexcept override { return m_strMessage.c_str(); }

private:
	std::string m_strMessage;
};

/// Type name that every wrapper report carries.
inline constexpr const char *kFunctionObjBaseTypeName = "17function_obj_baseIiE";

/// Prints the wrapper report for \a text and throws it.
[[noreturn]] inline void throw_error(const char *text)
{
	std::string report = std::string("SafePointer Report:") + kFunctionObjBaseTypeName + " "
		+ (text ? text : "");
	std::puts(report.c_str());
	throw KRRuntimeError(report);
}

[[noreturn]] inline void throw_error2(const char *text)
{
	throw_error(text);
}
