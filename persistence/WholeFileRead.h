// One file measured and read through a single open, for start-up's style files.
#pragma once

#include "platform/KRFile.h"
#include "platform/SensorTypes.h"

/// getFileLen and then loadFromFile of one file, through one open of it: the same checks
/// and traces in the same order.
class WholeFileRead
{
public:
	/// Opens the file and takes its length, as getFileLen.
	explicit WholeFileRead(const char *file_name);
	WholeFileRead(const WholeFileRead &) = delete;
	WholeFileRead &operator=(const WholeFileRead &) = delete;

	/// What getFileLen gives.
	INT64 length() const { return m_nLength; }
	/// loadFromFile of the file, read through the open it was measured by (opened again
	/// when that open failed).
	int load(char *data, INT64 file_len);

private:
	KRFile m_file;
	const char *m_szName;
	INT64 m_nLength = 0;
};
