// Positions of the keys of a table (a scheme layout, the key-command map) by key.
#pragma once

#include <vector>

#include "platform/SensorTypes.h"

/// Where the first row of each key of a table stands, in an open-addressing hash
/// table: a lookup costs one or two probes. A caller checks the row it is given
/// against the table, which may have changed since assign.
class KeyPositions
{
public:
	/// Records the position of the first row of each key among \a count rows.
	template <typename Row> void assign(const Row *rows, u32 count)
	{
		u32 slots = 1;
		for (m_nShift = 32; slots < 2 * count; slots <<= 1)
			--m_nShift;
		m_slots.assign(slots, Slot{ 0, kEmpty });
		for (u32 i = 0; i < count; ++i) {
			Slot &slot = m_slots[slotOf(rows[i].key)];
			if (slot.index == kEmpty)
				slot = Slot{ rows[i].key, i };
		}
	}
	void clear() { m_slots.clear(); }
	/// The position recorded for \a key, or -1.
	int find(u32 key) const
	{
		if (m_slots.empty())
			return -1;
		const Slot &slot = m_slots[slotOf(key)];
		return slot.index == kEmpty ? -1 : static_cast<int>(slot.index);
	}

private:
	struct Slot {
		u32 key;
		u32 index;
	};
	static constexpr u32 kEmpty = 0xFFFFFFFFu;

	/// The slot of \a key, or the empty slot where it would go.
	u32 slotOf(u32 key) const
	{
		const u32 mask = static_cast<u32>(m_slots.size() - 1);
		u32 at = m_nShift < 32 ? (key * 0x9E3779B1u) >> m_nShift : 0;
		while (m_slots[at].index != kEmpty && m_slots[at].key != key)
			at = (at + 1) & mask;
		return at;
	}

	std::vector<Slot> m_slots; ///< a power of two, at most half full
	u32 m_nShift = 32;
};
