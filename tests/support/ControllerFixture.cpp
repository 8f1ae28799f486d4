// Test fixture: a controller initialised on a copy of a sample device image.
#include "support/ControllerFixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "sim/sim.h"
#include "tools/devices/DeviceImage.h"

namespace {

constexpr const char *kMachineInfoFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr const char *kModuleConfigFile = "/hd1/moduleConfig/moduleConfig.xml";
constexpr const char *kErrorLog = "/mnt/mtd/log/SensorError.log";

/// Spins with short sleeps until \a done holds or five seconds pass.
template <class Done> bool awaitTrue(Done done)
{
	const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!done()) {
		if (std::chrono::steady_clock::now() > limit)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return true;
}

} // namespace

void ControllerFixture::SetUp()
{
	DeviceFixture::SetUp();
	// Waits of this thread return at once; the scheme thread's wait for advance().
	sim::setManualWaits(true);
}

void ControllerFixture::TearDown()
{
	if (ctrl) {
		ctrl->uinit();
		ctrl.reset();
	}
	sim::setManualWaits(false);
	DeviceFixture::TearDown();
}

void ControllerFixture::useImage(const std::string &kind)
{
	std::string error;
	ASSERT_TRUE(copyDeviceImage(kind, hostDir(), error)) << error;
	// Directories the firmware's flash always has.
	for (const char *dir : { "/tmp", "/mnt/mtd/code/config_file", "/mnt/mtd/log" })
		makeDeviceDir(dir);
	ASSERT_TRUE(sim::loadCameraConf());
}

ModuleConfigure ControllerFixture::imageModule(size_t index) const
{
	MachineInfo info;
	SystemInfoParser::parseMachineInfo(kMachineInfoFile, info);
	std::vector<ModuleConfigure> modules;
	ModuleConfigureParser::parse(kModuleConfigFile, info.getHardwareModel(),
				     info.getHardwareCode(), modules);
	if (index >= modules.size()) {
		ADD_FAILURE() << "the image has no module " << index;
		return ModuleConfigure();
	}
	return modules[index];
}

ModuleConfigure ControllerFixture::moduleWith(const std::string &field) const
{
	ModuleConfigure module = imageModule();
	std::string detail = module.getDetail();
	const std::string name = field.substr(0, field.find('=') + 1);
	const size_t at = detail.find(name);
	if (at == std::string::npos)
		detail += field;
	else
		detail.replace(at, detail.find(')', at) + 1 - at, field);
	module.setDetail(detail);
	return module;
}

ISensorController &ControllerFixture::makeController(int channel)
{
	if (ctrl)
		ctrl->uinit();
	ctrl = std::make_unique<ISensorController>();
	ctrl->setChannelID(channel);
	ctrl->setVideoStreamModule(&sim::videoStream());
	return *ctrl;
}

ISensorController &ControllerFixture::start(const ModuleConfigure &module, int channel)
{
	makeController(channel);
	initAndPark(module);
	return *ctrl;
}

void ControllerFixture::begin(const ModuleConfigure &module)
{
	start(module);
	sim::clearJournal();
}

void ControllerFixture::initAndPark(const ModuleConfigure &module)
{
	// init's own pass waits once on this thread, then the started thread waits.
	m_nWaitsParked = sim::waitCount() + 2;
	EXPECT_TRUE(ctrl->init(module));
	awaitThreadParked();
}

void ControllerFixture::awaitThreadParked()
{
	const uint64_t target = m_nWaitsParked;
	ASSERT_TRUE(awaitTrue([target] { return sim::waitCount() >= target; }))
		<< "the scheme thread did not reach its wait";
}

void ControllerFixture::runThreadPass()
{
	m_nWaitsParked = sim::waitCount() + 1;
	sim::advance(1000);
	awaitThreadParked();
}

std::string ControllerFixture::schemePath(int scheme, bool thermal)
{
	return std::string("/mnt/mtd/code/config_file/") + (thermal ? "sensor-thermal" : "sensor")
		+ std::to_string(scheme) + ".cfg";
}

std::vector<KeyVal> ControllerFixture::readSchemeFile(const std::string &path) const
{
	const std::string bytes = readDeviceFile(path);
	std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
	// A missing file has no records, and memcpy must not be handed their null data.
	if (!records.empty())
		std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
	return records;
}

void ControllerFixture::writeSchemeFile(const std::string &path, const std::vector<KeyVal> &records)
{
	writeDeviceFile(path,
			std::string(reinterpret_cast<const char *>(records.data()),
				    records.size() * sizeof(KeyVal)));
}

long ControllerFixture::valueOf(const std::vector<KeyVal> &records, u32 key)
{
	for (const KeyVal &r : records)
		if (r.key == key)
			return static_cast<long>(static_cast<int>(r.value));
	return -1;
}

std::string ControllerFixture::errorLog() const
{
	return readDeviceFile(kErrorLog);
}

std::string ControllerFixture::headerFunction(const std::string &text, const std::string &message)
{
	const size_t at = text.find(message);
	const size_t fun = at == std::string::npos ? at : text.rfind(" fun:", at);
	if (fun == std::string::npos)
		return "";
	const size_t begin = fun + 5;
	return text.substr(begin, text.find(' ', begin) - begin);
}

std::vector<std::string> ControllerFixture::setsOf(int cmd)
{
	const std::string prefix = " cmd=" + std::to_string(cmd) + " opt=0 ";
	std::vector<std::string> lines;
	for (const std::string &line : sim::journal())
		if (line.find(prefix) != std::string::npos)
			lines.push_back(line);
	return lines;
}
