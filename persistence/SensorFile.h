// Whole-file primitives, parameter files and the version stamp.
#pragma once

#include "platform/KRFile.h"
#include "platform/KeyVal.h"
#include "platform/SensorTypes.h"

SNS_EXPORT INT64 getFileLen(const char *file_name);
SNS_EXPORT int loadFromFile(const char *file_name, char *data, INT64 file_len);
SNS_EXPORT int saveToFile(char *file_name, char *data, INT64 file_len);
SNS_EXPORT int keyValFromFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValNum);
SNS_EXPORT int keyValToFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValSum);
SNS_EXPORT int getVersion(u32 *p);
SNS_EXPORT int setVersion(u32 version);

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
