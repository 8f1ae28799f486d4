// Fuzz target: the "(a,b,...)" list reader of the controller.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/ISensorController.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"

namespace {

std::unique_ptr<ISensorController> g_pController;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	g_pController = std::make_unique<ISensorController>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	std::vector<std::string> items;
	if (!g_pController->parseSensorParameter(text, items))
		return 0;
	fuzz::require(!items.empty(), "an accepted list has items");
	fuzz::require(text.size() >= 3 && text.front() == '(' && text.back() == ')',
		      "an accepted list is parenthesised and not empty");
	size_t itemBytes = 0;
	for (const std::string &item : items)
		itemBytes += item.size();
	fuzz::require(itemBytes <= text.size() - 2, "items come from inside the parentheses");
	return 0;
}
