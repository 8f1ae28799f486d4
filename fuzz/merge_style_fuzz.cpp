// Fuzz target: the style merge, with the base style, the diversity operations
// and the module detail all taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/SensorFile.h"
#include "config/SysConfig.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"

namespace {

/// A malloc-family copy of \a text, as the configuration record holds the style.
char *mallocText(const std::string &text)
{
	char *block = static_cast<char *>(std::malloc(text.size() + 1));
	fuzz::require(block != nullptr, "memory for the style");
	std::memcpy(block, text.c_str(), text.size() + 1);
	return block;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

/// Input: style, separator, diversity, separator, detail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	const std::string style = input.text();
	std::string diversity = input.text();
	const std::string detail = input.text();

	ModuleConfig module{};
	std::strncpy(module.szDetail, detail.c_str(), sizeof(module.szDetail) - 1);
	char *merged = mallocText(style);
	fuzz::require(mergeStyle(&module, &merged, diversity.data()) == SNS_SUCCESS,
		      "mergeStyle succeeds");
	fuzz::require(merged != nullptr, "a merged text is left");
	// The merged text is terminated inside its block (an overrun here is reported).
	(void)std::strlen(merged);
	std::free(merged);
	return 0;
}
