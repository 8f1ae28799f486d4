// Factory values read out of the dynamic style.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "config/SensorFile.h"

#include <cstdlib>
#include <string>

#include "config/StyleDocument.h"
#include "config/StyleWalk.h"
#include "diag/SensorTrace.h"

namespace {

constexpr char kGetFctDataSignature[] = "int getFctData(int, char*, KeyVal*, u32*, bool)";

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
		if (*p_pnKeyValNum >= capacity) {
			refused = true;
			return Walk::Stop;
		}
		p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(std::atoi(id));
		p_pKeyVal[*p_pnKeyValNum].value = static_cast<u32>(std::atoi(value));
		++*p_pnKeyValNum;
		return Walk::Descend;
	});
	return refused ? -1 : SNS_SUCCESS;
}

int style2KeyVal(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum)
{
	return style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, kFctKeyValMax);
}

int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       bool p_bShowWDRFalg, u32 capacity)
{
	std::string strDnaStyle;
	SNS_CHECK_AS(
		"getFctData", kGetFctDataSignature,
		SNS_SUCCESS == getDnaStyle(p_channelID, p_szStyle, strDnaStyle, p_bShowWDRFalg),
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
	       bool p_bShowWDRFalg, u32 capacity)
{
	adaptToDynamicRanges(p_channelID, merged, p_bShowWDRFalg);
	return collectFactoryValues(merged.RootElement(), p_pKeyVal, p_pnKeyValNum, capacity);
}

int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       bool p_bShowWDRFalg)
{
	return getFctData(p_channelID, p_szStyle, p_pKeyVal, p_pnKeyValNum, p_bShowWDRFalg,
			  kFctKeyValMax);
}
