// Settings that fell back to factory values, in part or whole, are told in the error log at
// the default debug level: scheme files loaded with records dropped, and every wipe of the
// parameter files.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

constexpr const char *kRepairStamp = "/mnt/mtd/code/config_file/snsversion.cfg";
constexpr const char *kRepairMachineInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";

/// What happens between a first start and the start (or reset) whose log is read.
enum class Repair {
	UnknownKeys,
	RepeatedKeys,
	PartialRecord,
	Shorter,
	Longer,
	UnknownDeviceType, ///< another style family: the files' keys are not its layout
	VersionWipe,
	FactoryReset,
};

struct RepairCase {
	const char *name;
	Repair repair;
	std::vector<std::string> logged; ///< parts of the error log
};

void PrintTo(const RepairCase &c, std::ostream *os)
{
	*os << c.name;
}

class RepairLogTest : public ControllerFixture, public testing::WithParamInterface<RepairCase>
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	/// Rewrites scheme 0's file through \a edit of its records, with \a tail appended.
	template <class Edit> void editScheme0(Edit edit, const std::string &tail = "")
	{
		std::vector<KeyVal> records = readSchemeFile(schemePath(0));
		edit(records);
		writeDeviceFile(schemePath(0),
				std::string(reinterpret_cast<const char *>(records.data()),
					    records.size() * sizeof(KeyVal))
					+ tail);
	}

	void applyRepair(Repair repair)
	{
		switch (repair) {
		case Repair::UnknownKeys:
			editScheme0([](std::vector<KeyVal> &r) { r[5].key = 0x70000005; });
			break;
		case Repair::RepeatedKeys:
			editScheme0([](std::vector<KeyVal> &r) { r[5].key = r[6].key; });
			break;
		case Repair::PartialRecord:
			editScheme0([](std::vector<KeyVal> &) {}, std::string("\x01\0\0", 3));
			break;
		case Repair::Shorter:
			editScheme0([](std::vector<KeyVal> &r) { r.resize(r.size() - 2); });
			break;
		case Repair::Longer:
			editScheme0([](std::vector<KeyVal> &r) {
				r.push_back({ 0x70000001, 1 });
				r.push_back({ 0x70000002, 2 });
			});
			break;
		case Repair::UnknownDeviceType:
			replaceInDeviceFile(kRepairMachineInfo, "deviceType=1", "deviceType=99");
			break;
		case Repair::VersionWipe:
			writeDeviceFile(kRepairStamp, std::string("\x07\0\0\0", 4));
			break;
		case Repair::FactoryReset:
			break;
		}
	}
};

TEST_P(RepairLogTest, ReachesTheErrorLogAtTheDefaultLevel)
{
	const RepairCase &c = GetParam();
	start(imageModule()).uinit();
	applyRepair(c.repair);
	removeDeviceFile("/mnt/mtd/log/SensorError.log");

	const std::string out = stdoutOf([&] {
		start(imageModule());
		if (c.repair == Repair::FactoryReset) {
			EXPECT_TRUE(ctrl->resetParameters());
		}
	});

	const std::string log = errorLog();
	for (const std::string &part : c.logged)
		EXPECT_NE(log.find(part), std::string::npos) << part << "\nlog:\n" << log;
	// The default level shows no warning on the console.
	EXPECT_EQ(out.find("[sensor warn]"), std::string::npos) << out;
}

const std::string kRepairedScheme0 = "scheme file(/mnt/mtd/code/config_file/sensor0.cfg): ";

INSTANTIATE_TEST_SUITE_P(
	Repairs, RepairLogTest,
	testing::Values(
		RepairCase{ "unknownKeys",
			    Repair::UnknownKeys,
			    { kRepairedScheme0, "1 missing; dropped 1 records of unknown keys" } },
		RepairCase{ "repeatedKeys",
			    Repair::RepeatedKeys,
			    { kRepairedScheme0,
			      "1 missing; dropped 0 records of unknown keys, 1 of "
			      "repeated keys" } },
		RepairCase{ "partialRecord",
			    Repair::PartialRecord,
			    { kRepairedScheme0, "0 missing", "3 bytes of a partial record" } },
		RepairCase{
			"shorter", Repair::Shorter, { kRepairedScheme0, "2 missing; dropped 0" } },
		RepairCase{ "longer",
			    Repair::Longer,
			    { kRepairedScheme0, "0 missing; dropped 2 records of unknown keys" } },
		RepairCase{ "unknownDeviceType",
			    Repair::UnknownDeviceType,
			    { kRepairedScheme0,
			      "scheme file(/mnt/mtd/code/config_file/sensor3.cfg): " } },
		RepairCase{ "versionWipe",
			    Repair::VersionWipe,
			    { "check the sensor version,   local(7) --> libsensordll.so(8)" } },
		RepairCase{ "factoryReset",
			    Repair::FactoryReset,
			    { "factory reset: the parameter files are removed (rm -rf "
			      "/mnt/mtd/code/config*/sensor*)" } }),
	[](const auto &info) { return std::string(info.param.name); });

} // namespace
