// A FIFO, a directory, a socket or a device node in place of a file the library reads: no
// call waits on it, none reads it, and the library reports it and goes on.
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "diag/SensorTrace.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "support/WithinSeconds.h"

namespace {

namespace fs = std::filesystem;

enum class SpecialKind { Fifo, Directory, Socket, DeviceNode };

/// When the file is read: at the start, or by a factory reset at level 6.
enum class ReadBy { Start, ResetAtLevel6 };

struct SpecialFile {
	const char *name;
	const char *path;
	ReadBy readBy;
	const char *logged; ///< what the error log says about it; nullptr: nothing to say
};

const SpecialFile kSpecialFiles[] = {
	{ "scheme", "/mnt/mtd/code/config_file/sensor0.cfg", ReadBy::Start,
	  "file_name(/mnt/mtd/code/config_file/sensor0.cfg)" },
	{ "stamp", "/mnt/mtd/code/config_file/snsversion.cfg", ReadBy::Start,
	  "version stamp(/mnt/mtd/code/config_file/snsversion.cfg) exists but cannot be read" },
	{ "style", "/hd1/moduleConfig/sensorConfig/style/Style.xml", ReadBy::Start,
	  "file_name(/hd1/moduleConfig/sensorConfig/style/Style.xml)" },
	{ "diversity", "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
	  ReadBy::Start,
	  "file_name(/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml)" },
	{ "moduleConfig", "/hd1/moduleConfig/moduleConfig.xml", ReadBy::ResetAtLevel6,
	  "module configuration(/hd1/moduleConfig/moduleConfig.xml) cannot be read" },
	{ "machineInfo", "/mnt/mtd/code/factory_setting/machineinfo.ini", ReadBy::Start,
	  "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\"" },
	// Replaced whole by each merge; only a directory cannot be replaced.
	{ "mergedStyle", "/tmp/merge_style.xml", ReadBy::Start, nullptr },
	// Read at every trace point: the level stays as it was, nothing to say.
	{ "debugSwitch", "/mnt/mtd/sign/Debug.sign", ReadBy::Start, nullptr },
};

struct SpecialFileCase {
	SpecialFile file;
	SpecialKind kind;
};

const char *kindName(SpecialKind kind)
{
	switch (kind) {
	case SpecialKind::Fifo:
		return "Fifo";
	case SpecialKind::Directory:
		return "Directory";
	case SpecialKind::Socket:
		return "Socket";
	case SpecialKind::DeviceNode:
		return "DeviceNode";
	}
	return "";
}

void PrintTo(const SpecialFileCase &c, std::ostream *os)
{
	*os << c.file.name << kindName(c.kind);
}

std::vector<SpecialFileCase> specialFileCases()
{
	std::vector<SpecialFileCase> cases;
	for (const SpecialFile &file : kSpecialFiles)
		for (SpecialKind kind : { SpecialKind::Fifo, SpecialKind::Directory,
					  SpecialKind::Socket, SpecialKind::DeviceNode })
			cases.push_back({ file, kind });
	return cases;
}

class SpecialFileTest : public ControllerFixture,
			public testing::WithParamInterface<SpecialFileCase>
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	/// Puts a file of \a kind at the host path \a host, in place of what was there.
	void makeSpecial(const fs::path &host, SpecialKind kind)
	{
		std::error_code error;
		fs::remove(host, error);
		fs::create_directories(host.parent_path());
		switch (kind) {
		case SpecialKind::Fifo:
			ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0) << host;
			break;
		case SpecialKind::Directory:
			ASSERT_TRUE(fs::create_directory(host)) << host;
			break;
		case SpecialKind::Socket:
			makeSocket(host);
			break;
		case SpecialKind::DeviceNode:
			// The null device; where no node may be made, a link to the host's.
			if (::mknod(host.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
				ASSERT_EQ(::symlink("/dev/null", host.c_str()), 0) << host;
			}
			break;
		}
	}

	/// A socket bound at a short path (a socket path has 108 bytes), moved to \a host.
	void makeSocket(const fs::path &host)
	{
		const fs::path bound = fs::path(hostDir()) / "s";
		const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
		ASSERT_GE(fd, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		ASSERT_LT(bound.native().size(), sizeof address.sun_path);
		bound.native().copy(address.sun_path, bound.native().size());
		const bool made
			= ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address)
			== 0;
		::close(fd);
		ASSERT_TRUE(made) << bound;
		fs::rename(bound, host);
	}
};

TEST_P(SpecialFileTest, IsNotWaitedOnNorReadAndIsReported)
{
	const SpecialFileCase &c = GetParam();
	const ModuleConfigure module = imageModule();
	start(module).uinit();
	ASSERT_NO_FATAL_FAILURE(makeSpecial(sim::hostPath(c.file.path), c.kind));
	removeDeviceFile("/mnt/mtd/log/SensorError.log");

	withinSeconds(20, [&] {
		// This thread's waits return at once, as the test thread's would.
		sim::setManualWaits(true);
		start(module);
		if (c.file.readBy == ReadBy::ResetAtLevel6) {
			setDebugSwitch(6, false);
			stdoutOf([&] { EXPECT_TRUE(ctrl->resetParameters()); });
			clearDebugSwitch();
		}
	});
	sim::setManualWaits(true);

	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	if (c.file.logged) {
		EXPECT_NE(errorLog().find(c.file.logged), std::string::npos) << errorLog();
	}
	if (std::string(c.file.name) == "debugSwitch") {
		EXPECT_EQ(g_nDebugLevel, 1);
	}
	if (std::string(c.file.name) == "mergedStyle") {
		EXPECT_FALSE(ctrl->getUIStyleFile().empty());
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileTest, testing::ValuesIn(specialFileCases()),
			 [](const auto &info) {
				 return std::string(info.param.file.name)
					 + kindName(info.param.kind);
			 });

} // namespace
