// UI style: merge, dynamic ranges and factory values.
#pragma once

#include <string>

#include "config/SysConfig.h"
#include "keyval/SensorKeys.h"
#include "platform/KeyVal.h"
#include "platform/SensorTypes.h"
#include "platform/ia.h"

class StyleDocument;
class TiXmlDocument;
class TiXmlElement;

SNS_EXPORT int mergeStyle(ModuleConfig *module, char **ui_style, char *ui_styleDiversity);
SNS_EXPORT int updateStyleTab(TiXmlDocument *doc_style, const char *op, const char *tab_key,
			      const TiXmlElement *content);
SNS_EXPORT int getDnaStyle(int p_channelID, const char *szStyle, std::string &out,
			   bool p_bShowWDRFalg);
/// The placeholder controls an adapted style keeps: the WDR one goes while \a wdr is
/// true, the beaway one while \a beaway is (the exported functions read the process's
/// beaway switch).
struct ShownControls {
	bool wdr;
	bool beaway;
};
/// As getDnaStyle; a \a szStyle that \a isPrint marks as the merged document's print
/// is parsed without the nesting scan.
int getDnaStyle(int p_channelID, const char *szStyle, std::string &out, ShownControls shown,
		bool isPrint);
/// getDnaStyle's work on a parsed style: adapts \a doc in place, prints nothing.
void adaptToDynamicRanges(int p_channelID, TiXmlDocument &doc, ShownControls shown);
SNS_EXPORT int doDnaStyle(TiXmlElement *node, int cmd, const ia_dynamic_params_attr_st *param);
SNS_EXPORT int getNodebyCmdId(TiXmlElement *node, int cmd, TiXmlElement *&found);
SNS_EXPORT int getDnaValbyCmdId(TiXmlElement *node, int cmd, int &value);
SNS_EXPORT int ModifyNodebyCmdId(TiXmlElement *node, int cmd);
SNS_EXPORT int DeleteNode(TiXmlElement *root, TiXmlElement *node);

/// Room the exported style2KeyVal and getFctData assume in the caller's array:
/// the key-command map's row count. Entries beyond it are refused (result -1).
inline constexpr u32 kFctKeyValMax = kKeyCmdRows;

SNS_EXPORT int style2KeyVal(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum);
SNS_EXPORT int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
			  bool p_bShowWDRFalg);

/// As above, for an array of \a capacity entries (m_nKeyCmdNum at init): appends at
/// most up to \a capacity entries in total and returns -1 when elements were left out.
int style2KeyVal(TiXmlElement *pRootNode, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum, u32 capacity);
int getFctData(int p_channelID, char *p_szStyle, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       ShownControls shown, u32 capacity);
/// As the above on the merged document itself (MergedStyle::document), which it adapts
/// to the dynamic ranges in place: the style text's parse without parsing the text.
int getFctData(int p_channelID, StyleDocument &merged, KeyVal *p_pKeyVal, u32 *p_pnKeyValNum,
	       ShownControls shown, u32 capacity);
