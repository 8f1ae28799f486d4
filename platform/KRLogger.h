// Platform logger: appends tagged lines to a log file.
#pragma once

#include <string>

class KRLogger
{
public:
	KRLogger();
	~KRLogger();

	/// \a maxSize and \a backups bound the file and its rotated copies.
	bool init(const char *path, unsigned maxSize, unsigned backups);
	bool writeLog(const char *tag, const char *text);

private:
	std::string m_strPath;
	unsigned m_nMaxSize = 0;
	unsigned m_nBackups = 0;
};
