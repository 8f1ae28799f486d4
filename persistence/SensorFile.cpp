// Whole-file primitives, parameter files and the version stamp.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "persistence/SensorFile.h"

#include <bit>
#include <cstdint>
#include <string>

#include "diag/SensorTrace.h"
#include "persistence/DevicePaths.h"
#include "persistence/FileReplace.h"
#include "persistence/WholeFileRead.h"
#include "platform/KRFile.h"

static_assert(std::endian::native == std::endian::little,
	      "parameter files hold the records as they lie in memory, little-endian");

namespace {

/// loadFromFile's steps on \a file, which is opened first unless it is open already.
int loadInto(KRFile &file, const char *file_name, char *data, INT64 file_len)
{
	SNS_TRACE_AS("loadFromFile", TraceClass::Dbg, diag::kColourWhite, "open file:%s\n",
		     file_name);
	if (file_len < 0 || file_len > static_cast<INT64>(UINT32_MAX))
		return -1;
	if (!file.getFileHandle() && !file.open(file_name, KRFile::modeRead))
		return -1;
	int count = file.read(data, static_cast<unsigned>(file_len));
	if (static_cast<INT64>(count) != file_len)
		return -1;
	file.close();
	return count;
}

} // namespace

WholeFileRead::WholeFileRead(const char *file_name) : m_szName(file_name)
{
	SNS_CHECK_AS("getFileLen", "INT64 getFileLen(const char*)", m_file.open(file_name),
		     "file.open(file_name)", "file_name(%s)", file_name);
	m_nLength = m_file.getLength();
}

int WholeFileRead::load(char *data, INT64 file_len)
{
	return loadInto(m_file, m_szName, data, file_len);
}

INT64 getFileLen(const char *file_name)
{
	return WholeFileRead(file_name).length();
}

int loadFromFile(const char *file_name, char *data, INT64 file_len)
{
	KRFile file;
	return loadInto(file, file_name, data, file_len);
}

int saveToFile(char *file_name, char *data, INT64 file_len)
{
	// A length outside the platform's 32-bit count names no buffer: writing
	// its low bits would read past the data or empty the file.
	if (file_len < 0 || file_len > static_cast<INT64>(UINT32_MAX)) {
		SNS_CHECK_T(false, "file_len == (nSize=file.write(data, file_len))",
			    "file_len(%lld)\n", static_cast<long long>(file_len));
		return -1;
	}
	const ReplaceResult result = replaceFile(file_name, data, static_cast<unsigned>(file_len));
	SNS_CHECK_T(result.step != ReplaceStep::NotOpened,
		    "file.open(file_name, KRFile::modeWrite | KRFile::modeTruncate)",
		    "file_name(%s) error(%s)\n", file_name, errorText(result.error).c_str());
	SNS_CHECK_T(file_len == result.written, "file_len == (nSize=file.write(data, file_len))",
		    "file_name(%s) error(%s) file_len(%d)\n", file_name,
		    errorText(result.error).c_str(), static_cast<int>(file_len));
	// A short write gives its count, as the platform reported it; any other
	// failure to reach the target gives -1.
	if (result.step == ReplaceStep::Done || result.step == ReplaceStep::ShortWrite)
		return result.written;
	return -1;
}

int keyValFromFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValNum)
{
	KRFile file;
	SNS_CHECK_T(file.open(file_name, KRFile::modeRead), "file.open(file_name)",
		    "file_name(%s)\n", file_name);
	const unsigned expected = sizeof(KeyVal) * p_nKeyValNum;
	int nSize = file.read(reinterpret_cast<char *>(p_pKeyVal), expected);
	SNS_CHECK_T(nSize >= 0 && static_cast<unsigned>(nSize) == expected,
		    "nSize == sizeof(KeyVal)*p_nKeyValNum",
		    "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name,
		    nSize, static_cast<int>(sizeof(KeyVal)), p_nKeyValNum);
	file.close();
	return SNS_SUCCESS;
}

int keyValToFile(char *file_name, KeyVal *p_pKeyVal, u32 p_nKeyValSum)
{
	const unsigned expected = sizeof(KeyVal) * p_nKeyValSum;
	const ReplaceResult result
		= replaceFile(file_name, reinterpret_cast<const char *>(p_pKeyVal), expected);
	SNS_CHECK_T(result.step != ReplaceStep::NotOpened,
		    "file.open(file_name, KRFile::modeWrite | KRFile::modeTruncate)",
		    "file_name(%s) error(%s)\n", file_name, errorText(result.error).c_str());
	SNS_CHECK_T(result.written >= 0 && static_cast<unsigned>(result.written) == expected,
		    "nSize == sizeof(KeyVal)*p_nKeyValSum",
		    "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d) error(%s)\n",
		    file_name, result.written, static_cast<int>(sizeof(KeyVal)), p_nKeyValSum,
		    errorText(result.error).c_str());
	return result.step == ReplaceStep::Done ? SNS_SUCCESS : -1;
}

int getVersion(u32 *p)
{
	return loadFromFile(kVersionFile, reinterpret_cast<char *>(p), sizeof(*p)) > 0 ? 0 : -1;
}

int setVersion(u32 version)
{
	std::string path(kVersionFile);
	return saveToFile(path.data(), reinterpret_cast<char *>(&version), sizeof(version))
			== static_cast<int>(sizeof(version))
		? 0
		: -1;
}
