// Fuzz target: the (name=value) readers of a module detail text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "config/SysConfig.h"
#include "config/sensor.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

/// Input: field name, separator, detail text (cut to the record's field, as initSysConf does).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	const std::string name = input.text();
	const std::string detail = input.text();

	ModuleConfig module{};
	std::strncpy(module.szDetail, detail.c_str(), sizeof(module.szDetail) - 1);

	// Exactly the width the reader promises to stay within, on the heap so an
	// overrun is reported.
	std::unique_ptr<char[]> value(new char[kDetailValueMax]);
	std::memset(value.get(), 0, kDetailValueMax);
	const int strResult = getDetailFieldToStr(module.szDetail, name.c_str(), value.get());

	u32 number = 0;
	const int numberResult = getDetailFieldTou32(module.szDetail, name.c_str(), &number);
	fuzz::require(strResult == numberResult, "both readers find the same fields");
	fuzz::require(getDetailFieldToStr(module.szDetail, name.c_str(), nullptr) == -1
			      && getDetailFieldTou32(module.szDetail, name.c_str(), nullptr) == -1,
		      "no value address is refused");
	return 0;
}
