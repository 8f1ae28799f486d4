#include "onvif/NestedWriter.h"

namespace onvif {
namespace {

std::vector<std::string> components(std::string_view path)
{
	std::vector<std::string> parts;
	while (true) {
		const std::size_t slash = path.find('/');
		parts.emplace_back(path.substr(0, slash));
		if (slash == std::string_view::npos)
			return parts;
		path.remove_prefix(slash + 1);
	}
}

} // namespace

NestedWriter::NestedWriter(XmlWriter &xml, std::string_view prefix) : m_xml(xml), m_prefix(prefix)
{
}

std::string NestedWriter::enter(std::string_view path)
{
	std::vector<std::string> parts = components(path);
	const std::string last = parts.back();
	parts.pop_back();
	std::size_t common = 0;
	while (common < m_open.size() && common < parts.size() && m_open[common] == parts[common])
		++common;
	while (m_open.size() > common) {
		m_xml.close();
		m_open.pop_back();
	}
	for (std::size_t i = common; i < parts.size(); ++i) {
		m_xml.open(m_prefix + parts[i]);
		m_open.push_back(parts[i]);
	}
	return m_prefix + last;
}

void NestedWriter::finish()
{
	while (!m_open.empty()) {
		m_xml.close();
		m_open.pop_back();
	}
}

} // namespace onvif
