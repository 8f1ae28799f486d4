// Style merge: the diversity file's operations applied to the base style.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "config/SensorFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/MergedStyle.h"
#include "config/StyleDocument.h"
#include "config/sensor.h"
#include "diag/SensorTrace.h"
#include "persistence/DevicePaths.h"
#include "persistence/SensorFile.h"
#include "persistence/WholeFileRead.h"
#include "platform/StringHandler.h"

namespace {

constexpr char kMergeStyleSignature[] = "int mergeStyle(ModuleConfig*, char**, char*)";
/// Leading characters that decide whether a condition value matches a detail value.
constexpr size_t kConditionWidth = 5;

bool sameCondition(const std::string &accepted, const char *moduleValue)
{
	return std::strncmp(accepted.c_str(), moduleValue, kConditionWidth) == 0;
}

/// True when the detail's field named by \a attr holds one of its accepted values.
bool conditionHolds(const ModuleConfig &module, const TiXmlAttribute &attr)
{
	char nVal[kDetailValueMax + 1] = {};
	if (getDetailFieldToStr(module.szDetail, attr.Name(), nVal) != 0) {
		SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n",
			   attr.Name(), attr.Value(), nVal);
		return false;
	}
	std::vector<std::string> pieces;
	StringHandler::split(attr.Value(), pieces, ",");
	for (const std::string &piece : pieces)
		if (sameCondition(piece, nVal))
			return true;
	if (sameCondition(attr.Value(), nVal))
		return true;
	SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n",
		   attr.Name(), attr.Value(), nVal);
	return false;
}

void applyOperations(TiXmlDocument &doc_style, TiXmlElement *node_first, const TiXmlAttribute &attr)
{
	TiXmlElement *node_second = nullptr;
	SNS_CHECK_AS("mergeStyle", kMergeStyleSignature,
		     nullptr != (node_second = node_first->FirstChildElement()),
		     "NULL != (node_second = node_first->FirstChildElement())", "");
	for (; node_second; node_second = node_second->NextSiblingElement()) {
		SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s)\n",
			   attr.Name(), attr.Value());
		updateStyleTab(&doc_style, node_second->Value(), node_second->Attribute("tab_key"),
			       node_second->FirstChildElement());
		SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s)\n",
			   attr.Name(), attr.Value());
	}
}

/// Applies the block once, under its first attribute that matches the module.
void applyBlock(TiXmlDocument &doc_style, TiXmlElement *node_first, const ModuleConfig &module)
{
	for (const TiXmlAttribute *attr = node_first->FirstAttribute(); attr; attr = attr->Next()) {
		SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s)\n",
			   attr->Name(), attr->Value());
		if (!conditionHolds(module, *attr))
			continue;
		SNS_DBG_AS("mergeStyle", "modi_attr->Name()(%s), modi_attr->Value()(%s)\n",
			   attr->Name(), attr->Value());
		applyOperations(doc_style, node_first, *attr);
		return;
	}
}

/// Resizes *ui_style to \a length + 1 zeroed bytes; false (text kept) when no memory is left.
bool resizeText(char **ui_style, size_t length)
{
	char *resized = static_cast<char *>(std::realloc(*ui_style, length + 1));
	if (!resized) {
		SNS_TRACE_AS("mergeStyle", TraceClass::Warn, diag::kColourDefault,
			     "no memory for the merged style (%zu bytes)\n", length);
		return false;
	}
	*ui_style = resized;
	std::memset(*ui_style, 0, length + 1);
	return true;
}

/// Replaces *ui_style by the saved file's text. A file of another length than the \a saved
/// one is another process's merge and is left alone: read back, one of 4 GiB less a byte
/// would leave a 32-bit size no room for the terminator.
void readBackMerged(char **ui_style, size_t saved)
{
	WholeFileRead file(kMergeFile);
	INT64 file_len = file.length();
	if (file_len > 0 && file_len != static_cast<INT64>(saved))
		return;
	if (file_len < 0)
		file_len = 0;
	if (!resizeText(ui_style, static_cast<size_t>(file_len)))
		return;
	SNS_CHECK_AS("mergeStyle", kMergeStyleSignature, file.load(*ui_style, file_len) > 0,
		     "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0", "");
}

/// True when a parse of \a printed, the print of a document, gives that document
/// back. TinyXML's printer passes "&#x" through unescaped, so a text that holds it
/// can parse to other values; and an empty print does not parse.
bool parsesBack(const std::string &printed)
{
	return !printed.empty() && printed.find("&#x") == std::string::npos;
}

/// Saves the merged text to the one temporary file and reads it back. A save that
/// failed would read back an earlier merge's file, and another process on the device
/// may have replaced the file since the save: the text in memory is taken then.
void storeMerged(char **ui_style, const std::string &merged)
{
	static std::mutex mergeFileMutex; // one temporary file for every controller
	const std::lock_guard<std::mutex> lock(mergeFileMutex);
	const int saved
		= saveToFile(const_cast<char *>(kMergeFile), const_cast<char *>(merged.data()),
			     static_cast<INT64>(merged.size()));
	SNS_TRACE_AS("mergeStyle", TraceClass::Info, diag::kColourMagenta, "%s\n", merged.c_str());
	if (saved == static_cast<int>(merged.size()))
		readBackMerged(ui_style, merged.size());
	if ((!*ui_style || *ui_style != merged) && resizeText(ui_style, merged.size()))
		std::memcpy(*ui_style, merged.data(), merged.size());
}

} // namespace

int mergeStyle(ModuleConfig *module, char **ui_style, char *ui_styleDiversity)
{
	MergedStyle merged;
	return mergeStyle(module, ui_style, ui_styleDiversity, merged);
}

int mergeStyle(ModuleConfig *module, char **ui_style, char *ui_styleDiversity, MergedStyle &merged)
{
	merged = MergedStyle();
	if (!module || !ui_style)
		return -1;
	auto style = std::make_unique<StyleDocument>();
	StyleDocument &doc_style = *style;
	StyleDocument doc_style_div;
	SNS_CHECK_AS("mergeStyle", kMergeStyleSignature, doc_style.LoadMem(*ui_style),
		     "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", "");
	SNS_CHECK_AS("mergeStyle", kMergeStyleSignature, doc_style_div.LoadMem(ui_styleDiversity),
		     "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", "");

	TiXmlElement *node_first = nullptr;
	SNS_CHECK_AS("mergeStyle", kMergeStyleSignature,
		     nullptr != (node_first = doc_style_div.RootElement()),
		     "NULL != (node_first = doc_style_div.RootElement())", "");
	for (; node_first; node_first = node_first->NextSiblingElement())
		applyBlock(doc_style, node_first, *module);

	std::string printed;
	doc_style.getXmlString(printed);
	storeMerged(ui_style, printed);
	merged.textIsPrint = *ui_style && std::strlen(*ui_style) == printed.size()
		&& std::memcmp(*ui_style, printed.data(), printed.size()) == 0;
	if (merged.textIsPrint && parsesBack(printed))
		merged.document = std::move(style);
	return SNS_SUCCESS;
}

int updateStyleTab(TiXmlDocument *doc_style, const char *op, const char *tab_key,
		   const TiXmlElement *content)
{
	TiXmlElement *root = doc_style ? doc_style->RootElement() : nullptr;
	TiXmlElement *tab_node = nullptr;
	SNS_CHECK_T(nullptr != (tab_node = root ? root->FirstChildElement() : nullptr),
		    "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())", "");
	if (!op || !tab_key)
		return SNS_SUCCESS;
	for (; tab_node; tab_node = tab_node->NextSiblingElement()) {
		const char *key = tab_node->Attribute("key");
		if (key && std::strcmp(key, tab_key) == 0)
			break;
	}
	if (!tab_node)
		return SNS_SUCCESS;
	const bool modify = std::strcmp(op, "Modify") == 0;
	if (modify || std::strcmp(op, "AddAfter") == 0) {
		if (content && root->InsertAfterChild(tab_node, *content) && modify)
			root->RemoveChild(tab_node);
	} else if (std::strcmp(op, "Delete") == 0) {
		root->RemoveChild(tab_node);
	}
	return SNS_SUCCESS;
}
