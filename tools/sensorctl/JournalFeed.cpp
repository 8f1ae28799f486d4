#include "tools/sensorctl/JournalFeed.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim.h"
#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonText.h"

using Json = nlohmann::ordered_json;

namespace {

/// Journal lines of one message at most; a longer burst sends its tail.
constexpr std::size_t kMaxJournalLines = 200;
/// Journal lines a new stream starts with.
constexpr std::size_t kJournalTail = 50;

} // namespace

void JournalFeed::publish()
{
	std::vector<std::string> lines = sim::journalFrom(m_next);
	if (lines.empty())
		return;
	Json message;
	const std::size_t skipped
		= lines.size() > kMaxJournalLines ? lines.size() - kMaxJournalLines : 0;
	message["lines"] = std::vector<std::string>(lines.begin() + skipped, lines.end());
	if (skipped > 0)
		message["skipped"] = skipped;
	for (std::string &line : lines)
		m_tail.push_back(std::move(line));
	while (m_tail.size() > kJournalTail)
		m_tail.pop_front();
	Json tail{ { "lines", m_tail } };
	m_hub.publish(eventMessage("journal", jsonText(message)), "journal",
		      eventMessage("journal", jsonText(tail)));
}
