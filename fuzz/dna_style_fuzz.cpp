// Fuzz target: the dynamic style and the factory values read out of it, with
// the style and the simulated ISP's dynamic list and ranges from the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/BeawaySwitch.h"
#include "config/SensorFile.h"
#include "controller/ISensorController.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"
#include "sim/sim.h"

namespace {

/// Bits of the flags byte.
constexpr uint8_t kShowWdr = 0x01;
constexpr uint8_t kShowBeaway = 0x02;
constexpr uint8_t kRawCounts = 0x04;
constexpr int kChannelShift = 3;
constexpr uint8_t kChannelMask = 0x07;

/// The simulated list holds this many commands.
constexpr uint8_t kDynamicSlots = IA_DYNAMIC_CMDS_MAX;

struct Setup {
	int channelId = 1;
	bool showWdr = false;
	u32 capacity = 0;
};

/// Programs the ISP model from the input's binary part:
///   u8 flags, i16 raw command count, i16 raw item count, u8 capacity, u8 commands,
///   then per command: i32 cmd, i32 type, i32 default, u8 item count, i32 items...
Setup programIsp(fuzz::InputReader &input)
{
	sim::ispReset();
	// The journal would grow with every run (and read as a leak to the fuzzer).
	sim::clearJournal();
	Setup setup;
	const uint8_t flags = input.number<uint8_t>();
	const int16_t rawCmds = input.number<int16_t>();
	const int16_t rawItems = input.number<int16_t>();
	setup.capacity = input.number<uint8_t>() % (kFctKeyValMax + 1);
	setup.showWdr = flags & kShowWdr;
	setup.channelId = (flags >> kChannelShift) & kChannelMask;
	setshowBeawayFalg(flags & kShowBeaway);

	const int iaChannel = setup.channelId - 1;
	const uint8_t commands = input.number<uint8_t>() % (kDynamicSlots + 1);
	for (uint8_t c = 0; c < commands && !input.empty(); ++c) {
		const int cmd = input.number<int32_t>();
		sim::Dynamic dynamic;
		dynamic.type = input.number<int32_t>();
		dynamic.defaultValue = input.number<int32_t>();
		const uint8_t items = input.number<uint8_t>();
		for (uint8_t i = 0; i < items; ++i)
			dynamic.items.push_back(input.number<int32_t>());
		sim::ispSetDynamic(iaChannel, cmd, dynamic);
	}
	if (flags & kRawCounts)
		sim::ispSetRawCounts(iaChannel, rawCmds, rawItems);
	return setup;
}

void readFactoryValues(const Setup &setup, std::string &style)
{
	std::unique_ptr<KeyVal[]> all(new KeyVal[kFctKeyValMax]);
	u32 count = UINT32_MAX;
	fuzz::require(getFctData(setup.channelId, style.data(), all.get(), &count, setup.showWdr)
			      == SNS_SUCCESS,
		      "getFctData succeeds");
	fuzz::require(count <= kFctKeyValMax, "factory values within the map's rows");

	std::unique_ptr<KeyVal[]> few(new KeyVal[setup.capacity]);
	u32 fewCount = UINT32_MAX;
	fuzz::require(getFctData(setup.channelId, style.data(), few.get(), &fewCount,
				 { setup.showWdr, getshowBeawayFalg() }, setup.capacity)
			      == SNS_SUCCESS,
		      "getFctData with a capacity succeeds");
	fuzz::require(fewCount <= setup.capacity, "factory values within the capacity");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

/// Input: style, separator, ISP program (see programIsp).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	std::string style = input.text();
	const Setup setup = programIsp(input);

	std::string out;
	fuzz::require(getDnaStyle(setup.channelId, style.c_str(), out, setup.showWdr)
			      == SNS_SUCCESS,
		      "getDnaStyle succeeds");
	readFactoryValues(setup, style);
	return 0;
}
