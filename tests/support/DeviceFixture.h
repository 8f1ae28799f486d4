// Test fixture: a fresh simulated device directory per test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

/// The version stamp of the current scheme file format, as the library writes it.
inline const std::string kStamp8("\x08\0\0\0", 4);

/// The content of the host file \a path; empty when it cannot be read.
std::string readHostFile(const std::filesystem::path &path);

/// The immutable attribute of a host file, from construction (when the file system allows
/// it) to destruction.
class ImmutableHostFile
{
public:
	explicit ImmutableHostFile(std::filesystem::path path);
	~ImmutableHostFile();
	ImmutableHostFile(const ImmutableHostFile &) = delete;
	ImmutableHostFile &operator=(const ImmutableHostFile &) = delete;

	/// False when the file system refused the attribute.
	bool held() const { return m_bHeld; }

private:
	std::filesystem::path m_path;
	bool m_bHeld;
};

class DeviceFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;
	/// The library's process-wide switches (debug level, assert, beaway flag) back at
	/// their start values: the cases share one process.
	static void resetProcessSwitches();

	/// The host directory standing for the device's file system.
	const std::string &hostDir() const { return m_strHostDir; }

	/// Writes \a bytes to \a devicePath, creating its directories.
	void writeDeviceFile(const std::string &devicePath, const std::string &bytes);
	/// The content of \a devicePath; empty when it cannot be read.
	std::string readDeviceFile(const std::string &devicePath) const;
	bool deviceFileExists(const std::string &devicePath) const;
	/// Creates the directory \a devicePath and its parents.
	void makeDeviceDir(const std::string &devicePath);
	void removeDeviceFile(const std::string &devicePath);
	/// Replaces the first \a from in \a devicePath's content by \a to.
	void replaceInDeviceFile(const std::string &devicePath, const std::string &from,
				 const std::string &to);

	/// Writes "/mnt/mtd/sign/Debug.sign" with the level and the assertion switch.
	void setDebugSwitch(int level, bool enableAssert);
	void clearDebugSwitch();

	/// The simulator's journal, one entry per IA call or video notification.
	std::vector<std::string> journalLines() const;

private:
	std::string m_strHostDir;
};
