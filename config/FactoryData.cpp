// Factory values read out of the dynamic style.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "config/BeawaySwitch.h"
#include "config/SensorFile.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "config/StyleDocument.h"
#include "config/StyleWalk.h"
#include "diag/SensorTrace.h"

namespace {

constexpr char kGetFctDataSignature[] = "int getFctData(int, char*, KeyVal*, u32*, bool)";

/// \a text as a whole decimal number from \a lowest to UINT32_MAX, in 32 bits; false for
/// anything else (nothing, signs or blanks around it, other characters, more bits).
bool wholeNumber(const char *text, INT64 lowest, u32 &out)
{
	const char *end = text + std::strlen(text);
	INT64 number = 0;
	const auto [stop, error] = std::from_chars(text, end, number);
	if (error != std::errc() || stop != end || text == end || *text == '+' || number < lowest
	    || number > static_cast<INT64>(UINT32_MAX))
		return false;
	out = static_cast<u32>(number);
	return true;
}

/// A control's key and value: a key is unsigned, a value signed or unsigned, both 32 bits.
bool controlEntry(const char *id, const char *value, KeyVal &entry)
{
	return wholeNumber(id, 0, entry.key) && wholeNumber(value, INT32_MIN, entry.value);
}

/// getFctData's last step: the entries of the dynamic style \a pRootNode.
int collectFactoryValues(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
			 u32 capacity)
{
	if (!p_pnKeyValNum)
		return -1;
	*p_pnKeyValNum = 0;
	SNS_CHECK_AS("getFctData", kGetFctDataSignature,
		     SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, capacity),
		     "SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)",
		     "p_pnKeyValNum(%u)\n", *p_pnKeyValNum);
	return SNS_SUCCESS;
}

} // namespace

int style2KeyVal(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum, u32 capacity)
{
	if (!p_pnKeyValNum || (!p_pKeyVal && pRootNode))
		return -1;
	bool refused = false;
	walkElements(pRootNode, [&](TiXmlElement &element) {
		const char *id = element.Attribute("id");
		const char *value = element.Attribute("value");
		if (!id || !value)
			return Walk::Descend;
		KeyVal entry{ 0, 0 };
		if (!controlEntry(id, value, entry)) {
			SNS_WARN_LOGGED_AS("style2KeyVal",
					   "style control id(%.64s) value(%.64s): not a whole "
					   "32-bit number, skipped\n",
					   id, value);
			return Walk::Descend;
		}
		if (*p_pnKeyValNum >= capacity) {
			refused = true;
			return Walk::Stop;
		}
		p_pKeyVal[(*p_pnKeyValNum)++] = entry;
		return Walk::Descend;
	});
	return refused ? -1 : SNS_SUCCESS;
}

int style2KeyVal(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum)
{
	return style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, kFctKeyValMax);
}

int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       ShownControls shown, u32 capacity)
{
	std::string strDnaStyle;
	SNS_CHECK_AS(
		"getFctData", kGetFctDataSignature,
		SNS_SUCCESS == getDnaStyle(p_channelID, p_szStyle, strDnaStyle, shown, false),
		"SNS_SUCCESS == getDnaStyle(p_channelID,p_szStyle, strDnaStyle,p_bShowWDRFalg)",
		"");
	StyleDocument objDnaStyleDoc;
	// The library printed the text just now from a document it parsed.
	SNS_CHECK_AS("getFctData", kGetFctDataSignature,
		     objDnaStyleDoc.LoadPrinted(strDnaStyle.c_str()),
		     "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)", "");
	return collectFactoryValues(objDnaStyleDoc.RootElement(), p_pKeyVal, p_pnKeyValNum,
				    capacity);
}

int getFctData(int p_channelID, StyleDocument &merged, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       ShownControls shown, u32 capacity)
{
	adaptToDynamicRanges(p_channelID, merged, shown);
	return collectFactoryValues(merged.RootElement(), p_pKeyVal, p_pnKeyValNum, capacity);
}

int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       bool p_bShowWDRFalg)
{
	return getFctData(p_channelID, p_szStyle, p_pKeyVal, p_pnKeyValNum,
			  { p_bShowWDRFalg, getshowBeawayFalg() }, kFctKeyValMax);
}
