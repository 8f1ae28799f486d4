// The controls of a style by id, gathered in one walk.
#include "config/ControlIndex.h"

#include <algorithm>

#include "config/StyleWalk.h"

namespace {

// The walk starts at the parent, so a node is not inside itself.
bool isInside(const TiXmlNode *node, const TiXmlNode *ancestor)
{
	for (const TiXmlNode *up = node->Parent(); up; up = up->Parent())
		if (up == ancestor)
			return true;
	return false;
}

} // namespace

ControlIndex::ControlIndex(TiXmlElement *root)
{
	walkElements(root, [&](TiXmlElement &element) {
		if (int value = 0; elementId(element, value))
			m_entries.push_back({ value, &element });
		return Walk::Descend;
	});
	// A stable sort keeps document order among equal ids; matches needs it because it tests each
	// element only against the last one taken.
	std::stable_sort(m_entries.begin(), m_entries.end(),
			 [](const Entry &a, const Entry &b) { return a.id < b.id; });
}

// If A contains B and C follows A, all with id 7, the result is A and C.
std::vector<TiXmlElement *> ControlIndex::matches(int id) const
{
	std::vector<TiXmlElement *> out;
	auto first = std::lower_bound(m_entries.begin(), m_entries.end(), id,
				      [](const Entry &e, int value) { return e.id < value; });
	for (auto e = first; e != m_entries.end() && e->id == id; ++e) {
		// In document order an element inside an earlier match is inside the last one.
		if (e->element && (out.empty() || !isInside(e->element, out.back())))
			out.push_back(e->element);
	}
	return out;
}

// Entries are nulled, not erased, so the ids stay sorted for the binary searches. The walk reads
// the subtree, so it must still exist.
void ControlIndex::forget(TiXmlElement &subtree)
{
	walkElements(&subtree, [&](TiXmlElement &element) {
		int value = 0;
		if (!elementId(element, value))
			return Walk::Descend;
		auto first = std::lower_bound(m_entries.begin(), m_entries.end(), value,
					      [](const Entry &e, int v) { return e.id < v; });
		// Elements can share an id, so the pointer picks the entry.
		for (auto e = first; e != m_entries.end() && e->id == value; ++e)
			if (e->element == &element)
				e->element = nullptr;
		return Walk::Descend;
	});
}
