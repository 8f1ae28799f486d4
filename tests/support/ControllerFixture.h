// Test fixture: a controller initialised on a copy of a sample device image,
// with the scheme thread's waits advanced by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/ISensorController.h"
#include "controller_access.h"
#include "support/DeviceFixture.h"

class ControllerFixture : public ControllerTestBase
{
protected:
	void SetUp() override;
	void TearDown() override;

	/// Copies devices/<kind>/ into the device directory and loads its ISP model.
	void useImage(const std::string &kind);
	/// Module \a index of the image's module configuration file.
	ModuleConfigure imageModule(size_t index = 0) const;
	/// Module 0 of the image with \a field (e.g. "(max_scheme=4)") replacing the
	/// field of the same name in its detail text, or appended when absent.
	ModuleConfigure moduleWith(const std::string &field) const;
	/// A new controller for \a channel wired to the simulated stream module.
	ISensorController &makeController(int channel = 1);
	/// makeController and init; afterwards the scheme thread waits in its pass.
	ISensorController &start(const ModuleConfigure &module, int channel = 1);
	/// start on channel 1, then clears the journal so a test sees only its own calls.
	void begin(const ModuleConfigure &module);
	/// init of the existing controller; afterwards the scheme thread waits in its pass.
	void initAndPark(const ModuleConfigure &module);
	/// Waits until the running scheme thread has entered a wait.
	void awaitThreadParked();
	/// Lets the parked scheme thread run one pass and park again.
	void runThreadPass();

	/// The device path of a scheme file.
	static std::string schemePath(int scheme, bool thermal = false);
	/// The records of a scheme file.
	std::vector<KeyVal> readSchemeFile(const std::string &path) const;
	void writeSchemeFile(const std::string &path, const std::vector<KeyVal> &records);
	/// The value of \a key in \a records; -1 when absent.
	static long valueOf(const std::vector<KeyVal> &records, u32 key);
	/// The error log, where failed checks land.
	std::string errorLog() const;
	/// The function named by the last trace header before \a message in \a text.
	static std::string headerFunction(const std::string &text, const std::string &message);
	/// Journal lines that name IA command \a cmd with the set option.
	static std::vector<std::string> setsOf(int cmd);

private:
	uint64_t m_nWaitsParked = 0;
};
