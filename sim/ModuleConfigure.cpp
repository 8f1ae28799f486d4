// Module configuration holder and its parser.
//
// "/hd1/moduleConfig/moduleConfig.xml" lists the modules per hardware:
//
//   <moduleConfig>
//     <hardware model="Hi3516AV200" code="IPC01">
//       <module id="3" parameters="..." detail="(max_scheme=4)(isInfrared=1)"/>
//     </hardware>
//   </moduleConfig>
//
// A hardware element matches when its model equals the machine's hardware model
// and its code, if it has one, equals the hardware code. The modules of every
// matching element are listed in document order; a module without "id", or whose
// id is beyond int, is skipped.
// A file nested deeper than kMaxNesting elements is refused before TinyXML's
// recursive parser sees it.
#include "platform/ModuleConfigure.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <tinyxml.h>

#include "config/MarkupScan.h"
#include "sim/SimInternal.h"
#include "sim/sim.h"

ModuleConfigure::ModuleConfigure() : m_nModuleId(0)
{
}

int ModuleConfigure::getModuleId() const
{
	return m_nModuleId;
}

const std::string &ModuleConfigure::getParameters() const
{
	return m_strParameters;
}

const std::string &ModuleConfigure::getDetail() const
{
	return m_strDetail;
}

void ModuleConfigure::setModuleId(int id)
{
	m_nModuleId = id;
}

void ModuleConfigure::setParameters(const std::string &text)
{
	m_strParameters = text;
}

void ModuleConfigure::setDetail(const std::string &text)
{
	m_strDetail = text;
}

namespace {

bool hardwareMatches(const TiXmlElement &hardware, const std::string &model,
		     const std::string &code)
{
	const char *hardwareModel = hardware.Attribute("model");
	const char *hardwareCode = hardware.Attribute("code");
	return hardwareModel && model == hardwareModel && (!hardwareCode || code == hardwareCode);
}

/// The "id" of \a module read as TinyXML's QueryIntAttribute reads it, but false for a
/// number beyond int, which its sscanf would wrap into another id.
bool moduleId(const TiXmlElement &module, int &id)
{
	const char *text = module.Attribute("id");
	if (!text)
		return false;
	char *end = nullptr;
	errno = 0;
	const long value = std::strtol(text, &end, 10);
	if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
		return false;
	id = static_cast<int>(value);
	return true;
}

void appendModules(const TiXmlElement &hardware, std::vector<ModuleConfigure> &out)
{
	for (const TiXmlElement *module = hardware.FirstChildElement("module"); module;
	     module = module->NextSiblingElement("module")) {
		int id = 0;
		if (!moduleId(*module, id))
			continue;
		ModuleConfigure entry;
		entry.setModuleId(id);
		const char *parameters = module->Attribute("parameters");
		const char *detail = module->Attribute("detail");
		entry.setParameters(parameters ? parameters : "");
		entry.setDetail(detail ? detail : "");
		out.push_back(entry);
	}
}

constexpr int kMaxNesting = 64;

/// Reads and parses \a host into \a document; false, with a line on standard
/// error for a file nested too deep, when it cannot.
bool loadBounded(const std::string &host, TiXmlDocument &document)
{
	std::string text;
	if (!sim::detail::readRegularFile(host, text))
		return false;
	constexpr MarkupBounds kBounds{ kMaxNesting, SIZE_MAX, false };
	const MarkupVerdict verdict = scanMarkup(text, kBounds);
	if (verdict == MarkupVerdict::tooDeep)
		std::fprintf(stderr, "sim: %s nests elements deeper than %d levels, refused\n",
			     host.c_str(), kMaxNesting);
	if (verdict != MarkupVerdict::within)
		return false;
	document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
	return !document.Error();
}

} // namespace

bool ModuleConfigureParser::parse(const std::string &path, const std::string &hardwareModel,
				  const std::string &hardwareCode,
				  std::vector<ModuleConfigure> &out)
{
	out.clear();
	std::string host = sim::hostPath(path);
	TiXmlDocument document;
	if (host.empty() || !loadBounded(host, document))
		return false;
	const TiXmlElement *root = document.RootElement();
	if (!root || std::string(root->Value()) != "moduleConfig")
		return false;
	bool found = false;
	for (const TiXmlElement *hardware = root->FirstChildElement("hardware"); hardware;
	     hardware = hardware->NextSiblingElement("hardware")) {
		if (!hardwareMatches(*hardware, hardwareModel, hardwareCode))
			continue;
		found = true;
		appendModules(*hardware, out);
	}
	return found;
}
