// The controls of a style by id, gathered in one walk, for edits that look up many ids.
#pragma once

#include <vector>

#include <tinyxml.h>

/// Every element from a root element down that carries an "id", by the id's decimal
/// value, in document order. An edit that removes elements forgets them first.
class ControlIndex
{
public:
	explicit ControlIndex(TiXmlElement *root);

	/// The elements with \a id that a search by id handles (getNodebyCmdId): in
	/// document order, each one not inside another of them.
	std::vector<TiXmlElement *> matches(int id) const;
	/// Drops the elements of \a subtree; called before it is removed.
	void forget(TiXmlElement &subtree);

private:
	struct Entry {
		int id;
		TiXmlElement *element; ///< null once forgotten
	};
	std::vector<Entry> m_entries; ///< by id, in document order within one id
};
