// Pair text reader and writer, and correction into the IA ranges.
#include "keyval/SensorKeyVal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#define SNS_SOURCE_UNIT "SensorKeyVal.cpp"
#include "diag/SensorTrace.h"
#include "platform/ia.h"

namespace {

/// A character range of the text; a NUL byte ends it as it ends a C string.
struct Cursor {
	const char *p;
	const char *end;

	char peek() const { return p < end ? *p : '\0'; }
};

bool isSpace(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

/// Reads a signed decimal as "%d" does; values beyond 32 bits saturate.
bool scanInt(Cursor &in, int &out)
{
	while (in.p < in.end && isSpace(*in.p))
		++in.p;
	const char *q = in.p;
	const bool negative = q < in.end && *q == '-';
	if (q < in.end && (*q == '-' || *q == '+'))
		++q;
	if (q >= in.end || !isDigit(*q))
		return false;
	const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
	long long magnitude = 0;
	for (; q < in.end && isDigit(*q); ++q)
		if (magnitude <= limit)
			magnitude = magnitude * 10 + (*q - '0');
	magnitude = std::min(magnitude, limit);
	out = static_cast<int>(negative ? -magnitude : magnitude);
	in.p = q;
	return true;
}

/// Reads "(%d,%d)" into key and value; a field that cannot be read, and
/// every field after it, keeps its value.
void scanPair(Cursor in, int &key, int &value)
{
	if (in.peek() != '(')
		return;
	++in.p;
	if (!scanInt(in, key) || in.peek() != ',')
		return;
	++in.p;
	scanInt(in, value);
}

/// The piece of \a text from the "(" at \a open to the ")" at \a close.
Cursor pieceOf(const std::string &text, size_t open, size_t close)
{
	const char *base = text.data();
	if (close >= open)
		return { base + open, base + close + 1 };
	if (close + 1 == open)
		return { base + open, base + open };
	return { base + open, base + text.size() };
}

} // namespace

int keyval_str2st(const std::string &text, KeyVal *p_pKeyval, u32 *count, u32 capacity)
{
	if (!count)
		return -1;
	*count = 0;
	int key = 0;
	int value = 0;
	size_t pos = 0;
	while (pos < text.size()) {
		const size_t open = text.find('(', pos);
		if (open == std::string::npos || open == text.size() - 1)
			break;
		const size_t close = text.find(')', pos);
		if (close == std::string::npos)
			break;
		if (*count == capacity)
			return -1;
		scanPair(pieceOf(text, open, close), key, value);
		p_pKeyval[*count].key = static_cast<u32>(key);
		p_pKeyval[*count].value = static_cast<u32>(value);
		++*count;
		pos = close + 1;
	}
	return SNS_SUCCESS;
}

int keyval_str2st(const std::string &text, KeyVal *p_pKeyval, u32 *count)
{
	if (!count)
		return -1;
	keyval_str2st(text, p_pKeyval, count, UINT32_MAX);
	return SNS_SUCCESS;
}

void keyval_st2str(std::string &out, KeyVal *p_pKeyval, u32 num)
{
	char pair[32];
	for (u32 i = 0; i < num; ++i) {
		const int n
			= snprintf(pair, sizeof pair, "(%d,%d)", static_cast<int>(p_pKeyval[i].key),
				   static_cast<int>(p_pKeyval[i].value));
		out.append(pair, static_cast<size_t>(n));
	}
}

namespace {

/// Index of the first entry with \a key, or -1.
int findEntry(const KeyVal *p_pKeyval, u32 count, u32 key)
{
	const KeyVal *end = p_pKeyval + count;
	const KeyVal *hit
		= std::find_if(p_pKeyval, end, [key](const KeyVal &e) { return e.key == key; });
	return hit == end ? -1 : static_cast<int>(hit - p_pKeyval);
}

} // namespace

int keyval_correct(int p_nChannel_id, KeyVal *p_pKeyval, u32 count)
{
	SNS_CHECK_T(nullptr != p_pKeyval, "NULL != p_pKeyval", "");
	if (p_pKeyval == nullptr)
		return SNS_SUCCESS;

	ia_dynamic_params_cmds_st dnaCmdList;
	memset(&dnaCmdList, 0, sizeof dnaCmdList);
	const int listRet = ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET,
					 IA_CMD_OPT_GET, &dnaCmdList);
	SNS_CHECK_T(SNS_SUCCESS == listRet,
		    "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
		    "IA_CMD_OPT_GET, (void*)(&dnaCmdList))",
		    "");
	if (listRet != SNS_SUCCESS)
		memset(&dnaCmdList, 0, sizeof dnaCmdList);

	const int cmdCount = std::clamp(dnaCmdList.cmd_cnt, 0, IA_DYNAMIC_CMDS_MAX);
	for (int c = 0; c < cmdCount; ++c) {
		const int index
			= findEntry(p_pKeyval, count, static_cast<u32>(dnaCmdList.cmd_list[c]));
		SNS_CHECK_T(-1 != index, "-1 != index", "");
		if (index == -1)
			continue;
		KeyVal &entry = p_pKeyval[index];
		SNS_DBG_LINE("before correct: (%d,%d)\n", static_cast<int>(entry.key),
			     static_cast<int>(entry.value));
		SNS_CHECK_T(SNS_SUCCESS
				    == ia_ioctrl_v2(p_nChannel_id, static_cast<ia_cmd_e>(entry.key),
						    IA_CMD_OPT_CORRECT_PARAM, &entry.value),
			    "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, "
			    "(ia_cmd_e)p_pKeyval[index].key, "
			    "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)",
			    "");
		SNS_DBG_LINE("after correct: (%d,%d)\n", static_cast<int>(entry.key),
			     static_cast<int>(entry.value));
	}
	return SNS_SUCCESS;
}
