// Dynamic style: the merged style adapted to the ISP's dynamic ranges.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "config/SensorFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/BeawaySwitch.h"
#include "config/ControlIndex.h"
#include "config/StyleDocument.h"
#include "config/StyleWalk.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"

namespace {

// Fits a style to what the ISP reports: for each listed command it asks for the default and the
// allowed items, writes the default into the matching controls and removes choices that are not
// allowed. getDnaStyle wraps this in a parse and a print, while the public adaptToDynamicRanges
// edits a parsed document in place. Both look controls up through one ControlIndex per run, so an
// element must be forgotten there before it is removed. The exported functions that take a node
// walk the tree themselves.
constexpr char kGetDnaStyleSignature[] = "int getDnaStyle(int, const char*, std::string&, bool)";
constexpr int kWdrPlaceholderId = KEY_EMPTY1;
constexpr int kBeawayPlaceholderId = KEY_EMPTY2;

int boundedCount(int count, int max)
{
	// A count of -3 becomes 0 and one above max becomes max, so a reported count cannot carry a
	// loop past max.
	return count < 0 ? 0 : (count > max ? max : count);
}

// With a count of zero or less no value is allowed, and applyToControl then removes every choice
// it checks.
bool isAllowed(const ia_dynamic_params_attr_st &param, int value)
{
	const int count = boundedCount(param.items_cnt, IA_DYNAMIC_ITEMS_MAX);
	for (int i = 0; i < count; ++i)
		if (param.item[i] == value)
			return true;
	return false;
}

/// Sets one control to the default and removes its choices that are not allowed,
/// forgetting them in \a index when given.
int applyToControl(TiXmlElement &control, int cmd, const ia_dynamic_params_attr_st &param,
		   ControlIndex *index = nullptr)
{
	SNS_DBG_AS("doDnaStyle", "_________________cmd(%d) default(%d)__________________\n", cmd,
		   param.default_value);
	control.SetAttribute("value", param.default_value);
	TiXmlElement *choice = control.FirstChildElement();
	while (choice) {
		TiXmlElement *next = choice->NextSiblingElement();
		const char *choiceIndex = choice->Attribute("index");
		if (!choiceIndex)
			return -1;
		int value = 0;
		if (!decimalInt(choiceIndex, value) || !isAllowed(param, value)) {
			SNS_DBG_AS("doDnaStyle",
				   "_________________delete comboitem(%s)__________________\n",
				   choiceIndex);
			if (index)
				index->forget(*choice);
			control.RemoveChild(choice);
		}
		choice = next;
	}
	return SNS_SUCCESS;
}

/// Keys whose style value is kept when the ISP allows it.
bool keepsStyleValue(int cmd)
{
	return cmd == KEY_AUTO_FOCUS_NEAR_LIMIT || cmd == KEY_MAX_SHUTTER || cmd == KEY_FIX_SHUTTER;
}

/// For 49, 50 and 1537: the style's value (that of the last of \a controls, as
/// getDnaValbyCmdId reads it) replaces the default when it is allowed and not 100.
void preferStyleValue(const std::vector<TiXmlElement *> &controls, int index,
		      ia_dynamic_params_attr_st &param)
{
	int nVal = 0;
	const char *value = controls.empty() ? nullptr : controls.back()->Attribute("value");
	// A value beyond an int is no allowed value: the default stays.
	if ((value && !decimalInt(value, nVal)) || nVal == 100)
		return;
	const int count = boundedCount(param.items_cnt, IA_DYNAMIC_ITEMS_MAX);
	std::printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", index,
		    param.items_cnt);
	for (int k = 0; k < count; ++k) {
		std::printf(" dnaParamList.item[%d] = %d nVal = %d \n", k, param.item[k], nVal);
		if (param.item[k] == nVal) {
			param.default_value = nVal;
			break;
		}
	}
}

/// doDnaStyle on \a controls, the matches of \a cmd.
int applyToControls(ControlIndex &index, const std::vector<TiXmlElement *> &controls, int cmd,
		    const ia_dynamic_params_attr_st &param)
{
	// The first failure ends the loop: controls before it keep their changes and those after it
	// stay untouched.
	for (TiXmlElement *control : controls)
		if (applyToControl(*control, cmd, param, &index) != SNS_SUCCESS)
			return -1;
	return SNS_SUCCESS;
}

/// Removes the control that getNodebyCmdId finds for \a id, as DeleteNode does.
void removePlaceholder(ControlIndex &index, int id)
{
	const std::vector<TiXmlElement *> found = index.matches(id);
	if (found.empty())
		return;
	// getNodebyCmdId overwrites its result at each match and so ends on the last one.
	TiXmlElement *node = found.back();
	TiXmlNode *parent = node->Parent();
	// The root element's parent is the document, not an element, so the root is never removed
	// here.
	if (!parent || !parent->ToElement())
		return;
	index.forget(*node);
	parent->RemoveChild(node);
}

/// The ISP's list of commands with dynamic ranges; empty when the query fails.
ia_dynamic_params_cmds_st dynamicCommands(int p_channelID)
{
	ia_dynamic_params_cmds_st dnaCmdList;
	std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
	// Channel numbers start at 1 here and the call takes one less: channel 1 is passed as 0.
	const int listResult = ia_ioctrl_v2(p_channelID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET,
					    IA_CMD_OPT_GET, &dnaCmdList);
	SNS_CHECK_AS("getDnaStyle", kGetDnaStyleSignature, SNS_SUCCESS == listResult,
		     "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
		     "IA_CMD_OPT_GET, (void*)(&dnaCmdList))",
		     "");
	// Discards whatever a failed call may have written; a cmd_cnt of 0 then makes the command loop
	// do nothing.
	if (SNS_SUCCESS != listResult)
		std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
	return dnaCmdList;
}

/// getDnaStyle's steps after the parse, on the parsed style \a objStyleXmlDoc.
void adaptToDynamicRanges(int p_channelID, const ia_dynamic_params_cmds_st &dnaCmdList,
			  TiXmlDocument &objStyleXmlDoc, ShownControls shown)
{
	SNS_DBG_AS("getDnaStyle", "dnaCmdList.cmd_cnt(%d)\n", dnaCmdList.cmd_cnt);
	// One walk finds the controls of every command; each is then looked up by id.
	ControlIndex controls(objStyleXmlDoc.RootElement());

	const int cmdCount = boundedCount(dnaCmdList.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
	for (int i = 0; i < cmdCount; ++i) {
		const int cmd = dnaCmdList.cmd_list[i];
		SNS_DBG_AS("getDnaStyle", "dnaCmdList.cmd_list[%d] = cmd(%d)\n", i, cmd);
		ia_dynamic_params_attr_st dnaParamList;
		std::memset(&dnaParamList, 0, sizeof(dnaParamList));
		const int paramResult = ia_ioctrl_v2(p_channelID - 1, static_cast<ia_cmd_e>(cmd),
						     IA_CMD_OPT_GET_PARAM_RNAGE, &dnaParamList);
		SNS_CHECK_AS("getDnaStyle", kGetDnaStyleSignature, SNS_SUCCESS == paramResult,
			     "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, "
			     "(ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, "
			     "(void*)(&dnaParamList))",
			     "");
		// Without a valid description the command's controls stay as the style has them.
		if (SNS_SUCCESS != paramResult)
			continue;
		const std::vector<TiXmlElement *> found = controls.matches(cmd);
		if (keepsStyleValue(cmd))
			preferStyleValue(found, i, dnaParamList);
		SNS_CHECK_AS("getDnaStyle", kGetDnaStyleSignature,
			     SNS_SUCCESS == applyToControls(controls, found, cmd, dnaParamList),
			     "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), "
			     "dnaCmdList.cmd_list[i], &dnaParamList)",
			     "");
	}

	if (shown.wdr)
		removePlaceholder(controls, kWdrPlaceholderId);
	if (shown.beaway)
		removePlaceholder(controls, kBeawayPlaceholderId);
}

} // namespace

// Leaves found untouched when nothing matches, so callers set it to null first, as
// getDnaValbyCmdId does.
int getNodebyCmdId(TiXmlElement *node, int cmd, TiXmlElement *&found)
{
	walkElements(node, [&](TiXmlElement &element) {
		if (!hasCmdId(element, cmd))
			return Walk::Descend;
		found = &element;
		return Walk::Skip;
	});
	return SNS_SUCCESS;
}

// Returns success even when no control or value exists and then leaves value as it was, so the
// caller has to initialise it.
int getDnaValbyCmdId(TiXmlElement *node, int cmd, int &value)
{
	TiXmlElement *found = nullptr;
	getNodebyCmdId(node, cmd, found);
	const char *text = found ? found->Attribute("value") : nullptr;
	if (text)
		value = std::atoi(text);
	return SNS_SUCCESS;
}

// Only the two switch keys change anything; for other ids the walk leaves the style as it is.
int ModifyNodebyCmdId(TiXmlElement *node, int cmd)
{
	walkElements(node, [&](TiXmlElement &element) {
		if (!hasCmdId(element, cmd))
			return Walk::Descend;
		if (cmd == KEY_HLC_SWITCH)
			element.SetAttribute("enable_list", "128");
		else if (cmd == KEY_BLC_SWITCH)
			element.SetAttribute("enable_list", "112");
		return Walk::Skip;
	});
	return SNS_SUCCESS;
}

// Root is only tested for null; whether node lies under it is not checked. A removed node is
// deleted, so the caller's pointer is dead afterwards, and success is also returned when the
// parent is no element and nothing was removed.
int DeleteNode(TiXmlElement *root, TiXmlElement *node)
{
	if (!root || !node)
		return -1;
	TiXmlNode *parent = node->Parent();
	if (parent && parent->ToElement())
		parent->RemoveChild(node);
	return SNS_SUCCESS;
}

int doDnaStyle(TiXmlElement *node, int cmd, const ia_dynamic_params_attr_st *param)
{
	// Tested before param, so a null node is a success even with a null param.
	if (!node)
		return SNS_SUCCESS;
	if (!param)
		return -1;
	int result = SNS_SUCCESS;
	walkElements(node, [&](TiXmlElement &element) {
		if (!hasCmdId(element, cmd))
			return Walk::Descend;
		// No index is passed, since this walk keeps no list of elements. A failure stops the walk
		// and becomes the result.
		result = applyToControl(element, cmd, *param);
		return result == SNS_SUCCESS ? Walk::Skip : Walk::Stop;
	});
	return result;
}

int getDnaStyle(int p_channelID, const char *szStyle, std::string &out, bool p_bShowWDRFalg)
{
	return getDnaStyle(p_channelID, szStyle, out, { p_bShowWDRFalg, getshowBeawayFalg() },
			   false);
}

int getDnaStyle(int p_channelID, const char *szStyle, std::string &out, ShownControls shown,
		bool isPrint)
{
	const ia_dynamic_params_cmds_st dnaCmdList = dynamicCommands(p_channelID);
	StyleDocument objStyleXmlDoc;
	SNS_CHECK_AS("getDnaStyle", kGetDnaStyleSignature,
		     isPrint ? objStyleXmlDoc.LoadPrinted(szStyle)
			     : objStyleXmlDoc.LoadMem(szStyle),
		     "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)", "");
	adaptToDynamicRanges(p_channelID, dnaCmdList, objStyleXmlDoc, shown);
	objStyleXmlDoc.getXmlString(out);
	return SNS_SUCCESS;
}

void adaptToDynamicRanges(int p_channelID, TiXmlDocument &objStyleXmlDoc, ShownControls shown)
{
	adaptToDynamicRanges(p_channelID, dynamicCommands(p_channelID), objStyleXmlDoc, shown);
}
