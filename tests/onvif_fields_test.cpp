// The ONVIF field map both ways: what each key's value reports as, what each
// ONVIF value sets, the lossy modes that keep the camera's value, and what a
// style offers.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "onvif/ImagingFields.h"
#include "onvif/StyleReader.h"

using namespace onvif;

namespace onvif_fields_test {

std::string slider(int key, int min, int max, int step = 1)
{
	return "<control id=\"" + std::to_string(key) + "\" type=\"slider\" min=\""
		+ std::to_string(min) + "\" max=\"" + std::to_string(max) + "\" step=\""
		+ std::to_string(step) + "\"/>";
}

std::string combo(int key, const std::vector<std::pair<int, std::string>> &options,
		  const char *type = "combo")
{
	std::string text = "<control id=\"" + std::to_string(key) + "\" type=\"" + type + "\">";
	for (const auto &[index, label] : options)
		text += "<option index=\"" + std::to_string(index) + "\" label=\"" + label + "\"/>";
	return text + "</control>";
}

std::string onOff(int key)
{
	return combo(key, { { 0, "Off" }, { 1, "On" } }, "switch");
}

/// A style with every mapped key, the way the live style gives them.
std::string fullStyle()
{
	return "<style><tab key=\"a\">" + onOff(128) + slider(130, 0, 100) + slider(34, 0, 100)
		+ slider(2337, 0, 100) + slider(2353, 0, 100)
		+ combo(16,
			{ { 0, "Auto" },
			  { 1, "Shutter" },
			  { 2, "Gain" },
			  { 3, "Iris" },
			  { 4, "Manual" } })
		+ combo(49,
			{ { 0, "1" },
			  { 3, "1/6" },
			  { 5, "1/25" },
			  { 7, "1/50" },
			  { 22, "1/100000" } })
		+ combo(50, { { 5, "1/25" }, { 7, "1/50" }, { 18, "1/1000" } }) + slider(65, 0, 100)
		+ slider(66, 0, 100) + slider(82, 256, 25600, 256) + onOff(80)
		+ combo(1536, { { 0, "Auto" }, { 1, "Manual" }, { 2, "Semi-auto" } })
		+ combo(1537, { { 1, "30 cm" }, { 3, "1 m" }, { 4, "1.5 m" }, { 6, "6 m" } })
		+ "<tab key=\"nested\">"
		+ combo(144, { { 0, "Auto" }, { 1, "Day" }, { 2, "Night" }, { 3, "Timed" } })
		+ "</tab>" + slider(2321, 0, 100)
		+ combo(2368, { { 0, "Off" }, { 1, "On" }, { 2, "Auto" } }) + slider(2369, 0, 100)
		+ combo(768,
			{ { 0, "Auto" },
			  { 1, "Manual" },
			  { 2, "Indoor" },
			  { 3, "Outdoor" },
			  { 4, "Sodium" } })
		+ slider(770, 0, 255) + slider(771, 0, 255) + onOff(2416) + slider(2417, 0, 100)
		+ onOff(2400) + slider(2401, 0, 100) + slider(2313, 0, 100) + "</tab></style>";
}

/// What the ISP allows of the keys that publish a list.
const AllowedValues kAllowed
	= { { 82, { 256, 512, 1024, 25600 } }, { 49, { 0, 5, 7, 22 } }, { 50, { 5, 7 } } };

const OfferedField *fieldAt(const std::vector<OfferedField> &fields, std::string_view path)
{
	for (const OfferedField &field : fields)
		if (field.def->settingsPath == path)
			return &field;
	return nullptr;
}

} // namespace onvif_fields_test

using namespace onvif_fields_test;

TEST(OnvifFieldsTest, EveryMappedKeyReportsAsItsOnvifValue)
{
	const std::vector<OfferedField> fields
		= offerFields(readStyleControls(fullStyle()), kAllowed);
	EXPECT_EQ(fields.size(), fieldDefs().size()) << "the full style offers every field";
	constexpr const char *kDefog = "Extension/Extension/Extension/Defogging/";
	const struct {
		std::string path;
		int camera;
		std::optional<std::string> text;
	} cases[] = {
		{ "BacklightCompensation/Mode", 0, "OFF" },
		{ "BacklightCompensation/Mode", 1, "ON" },
		{ "BacklightCompensation/Level", 70, "70" },
		{ "Brightness", 50, "50" },
		{ "ColorSaturation", 0, "0" },
		{ "Contrast", 100, "100" },
		{ "Exposure/Mode", 0, "AUTO" },
		{ "Exposure/Mode", 1, "AUTO" }, // shutter priority
		{ "Exposure/Mode", 2, "AUTO" },
		{ "Exposure/Mode", 3, "AUTO" },
		{ "Exposure/Mode", 4, "MANUAL" },
		{ "Exposure/Mode", 5, std::nullopt },
		{ "Exposure/MaxExposureTime", 0, "1000000" },
		{ "Exposure/MaxExposureTime", 5, "40000" },
		{ "Exposure/MaxExposureTime", 22, "10" },
		{ "Exposure/MaxExposureTime", 3, std::nullopt }, // the ISP does not allow it
		{ "Exposure/MaxGain", 60, "60" },
		{ "Exposure/ExposureTime", 7, "20000" },
		{ "Exposure/ExposureTime", 18, std::nullopt },
		{ "Exposure/Gain", 30, "30" },
		{ "Exposure/Iris", 1024, "1024" },
		{ "Exposure/Iris", 768, std::nullopt },
		{ "Focus/AutoFocusMode", 0, "AUTO" },
		{ "Focus/AutoFocusMode", 1, "MANUAL" },
		{ "Focus/AutoFocusMode", 2, "AUTO" }, // semi-automatic
		{ "Focus/NearLimit", 1, "0.3" },
		{ "Focus/NearLimit", 4, "1.5" },
		{ "Focus/NearLimit", 6, "6" },
		{ "IrCutFilter", 0, "AUTO" },
		{ "IrCutFilter", 1, "ON" },
		{ "IrCutFilter", 2, "OFF" },
		{ "IrCutFilter", 3, "AUTO" }, // timed
		{ "Sharpness", 40, "40" },
		{ "WideDynamicRange/Mode", 0, "OFF" },
		{ "WideDynamicRange/Mode", 1, "ON" },
		{ "WideDynamicRange/Mode", 2, "ON" }, // the camera's automatic WDR
		{ "WideDynamicRange/Level", 50, "50" },
		{ "WhiteBalance/Mode", 0, "AUTO" },
		{ "WhiteBalance/Mode", 1, "MANUAL" },
		{ "WhiteBalance/Mode", 2, "MANUAL" }, // presets
		{ "WhiteBalance/Mode", 4, "MANUAL" },
		{ "WhiteBalance/CrGain", 128, "128" },
		{ "WhiteBalance/CbGain", 255, "255" },
		{ "Extension/ImageStabilization/Mode", 1, "ON" },
		{ "Extension/ImageStabilization/Level", 50, "50" },
		{ std::string(kDefog) + "Mode", 0, "OFF" },
		{ std::string(kDefog) + "Level", 50, "0.5" },
		{ "Extension/Extension/Extension/NoiseReduction/Level", 25, "0.25" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path + " " + std::to_string(c.camera));
		const OfferedField *field = fieldAt(fields, c.path);
		ASSERT_NE(field, nullptr);
		EXPECT_EQ(reportValue(*field, c.camera), c.text);
	}
}

TEST(OnvifFieldsTest, OnvifValuesSetTheNearestAllowedValueOrAreRefused)
{
	const std::vector<OfferedField> fields
		= offerFields(readStyleControls(fullStyle()), kAllowed);
	constexpr int kRefused = -1;
	const struct {
		std::string path;
		std::string text;
		int current;
		int camera; ///< kRefused when the value is refused
	} cases[] = {
		{ "Brightness", "60", 0, 60 },
		{ "Brightness", "60.4", 0, 60 },
		{ "Brightness", "60.6", 0, 61 },
		{ "Brightness", "+5", 0, 5 },
		{ "Brightness", "1e1", 0, 10 },
		{ "Brightness", "100", 0, 100 },
		{ "Brightness", "101", 0, kRefused },
		{ "Brightness", "-1", 0, kRefused },
		{ "Brightness", "bright", 0, kRefused },
		{ "Brightness", "", 0, kRefused },
		{ "Brightness", "NaN", 0, kRefused },
		{ "Brightness", "INF", 0, kRefused },
		{ "Exposure/Iris", "1000", 0, 1024 },
		{ "Exposure/Iris", "20000", 0, 25600 },
		{ "Exposure/Iris", "255", 0, kRefused },
		{ "Exposure/Iris", "25601", 0, kRefused },
		{ "Exposure/MaxExposureTime", "40000", 0, 5 },
		{ "Exposure/MaxExposureTime", "35000", 0, 5 },
		{ "Exposure/MaxExposureTime", "500000", 0, 5 },
		{ "Exposure/MaxExposureTime", "800000", 0, 0 },
		{ "Exposure/MaxExposureTime", "9", 0, kRefused },
		{ "Exposure/MaxExposureTime", "1000001", 0, kRefused },
		{ "Exposure/ExposureTime", "25000", 0, 7 },
		{ "Exposure/ExposureTime", "1000", 0, kRefused }, // 1/1000 is not allowed
		{ "Focus/NearLimit", "1.2", 0, 3 },
		{ "Focus/NearLimit", "0.3", 0, 1 },
		{ "Focus/NearLimit", "0.29", 0, kRefused },
		{ "Focus/NearLimit", "6.5", 0, kRefused },
		{ "Exposure/Mode", "MANUAL", 0, 4 },
		{ "Exposure/Mode", "AUTO", 4, 0 },
		{ "Exposure/Mode", "AUTO", 1, 1 }, // shutter priority stays
		{ "Exposure/Mode", "auto", 0, kRefused },
		{ "Exposure/Mode", "PRIORITY", 0, kRefused },
		{ "IrCutFilter", "AUTO", 3, 3 }, // the timed switch stays
		{ "IrCutFilter", "AUTO", 1, 0 },
		{ "IrCutFilter", "OFF", 3, 2 },
		{ "WideDynamicRange/Mode", "ON", 2, 2 }, // automatic WDR stays
		{ "WideDynamicRange/Mode", "ON", 0, 1 },
		{ "WideDynamicRange/Mode", "OFF", 2, 0 },
		{ "WhiteBalance/Mode", "MANUAL", 3, 3 }, // the outdoor preset stays
		{ "WhiteBalance/Mode", "MANUAL", 0, 1 },
		{ "WhiteBalance/Mode", "AUTO", 4, 0 },
		{ "Focus/AutoFocusMode", "AUTO", 2, 2 }, // semi-automatic stays
		{ "Focus/AutoFocusMode", "MANUAL", 2, 1 },
		{ "BacklightCompensation/Mode", "ON", 0, 1 },
		{ "WhiteBalance/CrGain", "255", 0, 255 },
		{ "WhiteBalance/CbGain", "256", 0, kRefused },
		{ "Extension/Extension/Extension/Defogging/Level", "0.5", 0, 50 },
		{ "Extension/Extension/Extension/Defogging/Level", "1", 0, 100 },
		{ "Extension/Extension/Extension/Defogging/Level", "1.01", 0, kRefused },
		{ "Extension/Extension/Extension/NoiseReduction/Level", "0.333", 0, 33 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path + " " + c.text);
		const OfferedField *field = fieldAt(fields, c.path);
		ASSERT_NE(field, nullptr);
		const Accepted accepted = acceptValue(*field, c.text, c.current);
		EXPECT_EQ(accepted.ok, c.camera != kRefused) << accepted.why;
		if (accepted.ok)
			EXPECT_EQ(accepted.camera, c.camera);
		else
			EXPECT_NE(accepted.why.find(c.path), std::string::npos) << accepted.why;
	}
}

TEST(OnvifFieldsTest, AStyleOffersOnlyTheFieldsAndChoicesItHas)
{
	const struct {
		const char *name;
		std::string controls;
		AllowedValues allowed;
		std::string path;
		std::vector<std::string_view> tokens; ///< empty: the field is not offered
	} cases[] = {
		{ "day and night without the timed switch",
		  combo(144, { { 0, "Auto" }, { 1, "Day" } }),
		  {},
		  "IrCutFilter",
		  { "AUTO", "ON" } },
		{ "an exposure mode without automatic or manual",
		  combo(16, { { 1, "Shutter" }, { 2, "Gain" } }),
		  {},
		  "Exposure/Mode",
		  {} },
		{ "a switch",
		  onOff(2400),
		  {},
		  "Extension/Extension/Extension/Defogging/Mode",
		  { "OFF", "ON" } },
		{ "a mode key drawn as a slider", slider(768, 0, 4), {}, "WhiteBalance/Mode", {} },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<OfferedField> fields = offerFields(
			readStyleControls("<style>" + c.controls + "</style>"), c.allowed);
		const OfferedField *field = fieldAt(fields, c.path);
		if (c.tokens.empty()) {
			EXPECT_EQ(field, nullptr);
			continue;
		}
		ASSERT_NE(field, nullptr);
		EXPECT_EQ(field->tokens, c.tokens);
	}
	const struct {
		const char *name;
		std::string controls;
		AllowedValues allowed;
		std::string path;
		bool offered;
	} numbers[] = {
		{ "an iris range the ISP allows nothing of",
		  slider(82, 256, 1024),
		  { { 82, { 2048, 4096 } } },
		  "Exposure/Iris",
		  false },
		{ "an iris range without the ISP's list",
		  slider(82, 256, 1024),
		  {},
		  "Exposure/Iris",
		  true },
		{ "shutter labels that are no times",
		  combo(50, { { 0, "Auto" }, { 1, "Slow" } }),
		  {},
		  "Exposure/ExposureTime",
		  false },
		{ "a level of one value cannot be normalised",
		  slider(2401, 50, 50),
		  {},
		  "Extension/Extension/Extension/Defogging/Level",
		  false },
		{ "a slider without a range",
		  "<control id=\"34\" type=\"slider\"/>",
		  {},
		  "Brightness",
		  false },
		{ "a button",
		  "<control id=\"34\" type=\"button\" min=\"0\" max=\"1\"/>",
		  {},
		  "Brightness",
		  false },
		{ "a placeholder",
		  "<control id=\"34\" type=\"placeholder\" min=\"0\" max=\"1\"/>",
		  {},
		  "Brightness",
		  false },
	};
	for (const auto &c : numbers) {
		SCOPED_TRACE(c.name);
		const std::vector<OfferedField> fields = offerFields(
			readStyleControls("<style>" + c.controls + "</style>"), c.allowed);
		EXPECT_EQ(fieldAt(fields, c.path) != nullptr, c.offered);
	}
}

TEST(OnvifFieldsTest, TheFirstControlOfAKeyCountsAndTheIrisNeedsTheAutoIrisOff)
{
	const std::vector<OfferedField> fields
		= offerFields(readStyleControls("<style>" + slider(34, 0, 10) + slider(34, 0, 200)
						+ slider(82, 0, 9) + onOff(80) + "</style>"),
			      {});
	ASSERT_NE(fieldAt(fields, "Brightness"), nullptr);
	EXPECT_EQ(fieldAt(fields, "Brightness")->max, 10);
	ASSERT_NE(fieldAt(fields, "Exposure/Iris"), nullptr);
	EXPECT_TRUE(fieldAt(fields, "Exposure/Iris")->hasCompanion);
	EXPECT_EQ(fieldAt(fields, "Exposure/Iris")->def->companionKey, 80);
}

TEST(OnvifFieldsTest, LabelsReadAsTimesAndDistances)
{
	const struct {
		const char *label;
		std::optional<double> micros;
		std::optional<double> metres;
	} cases[] = {
		{ "1", 1000000, std::nullopt },		{ "1/25", 40000, std::nullopt },
		{ "1/3", 333333, std::nullopt },	{ "1/100000", 10, std::nullopt },
		{ "1/0", std::nullopt, std::nullopt },	{ "30 cm", std::nullopt, 0.3 },
		{ "1.5 m", std::nullopt, 1.5 },		{ "10m", std::nullopt, 10 },
		{ "Auto", std::nullopt, std::nullopt }, { "-1 m", std::nullopt, std::nullopt },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(shutterMicros(c.label), c.micros);
		EXPECT_EQ(labelMetres(c.label), c.metres);
	}
}

TEST(OnvifFieldsTest, OddStyleRangesAndStepsSetOnlyWholeValuesInTheRange)
{
	constexpr int kRefused = -1;
	const auto brightness = [](const std::string &min, const std::string &max,
				   const std::string &step = "1") {
		return "<style><control id=\"34\" type=\"slider\" min=\"" + min + "\" max=\"" + max
			+ "\" step=\"" + step + "\"/></style>";
	};
	const struct {
		std::string style;
		std::string text;
		int camera; ///< kRefused when the value is refused
	} cases[] = {
		{ brightness("0", "5000000000"), "2147483647", 2147483647 },
		{ brightness("0", "5000000000"), "3000000000", kRefused },
		{ brightness("-5000000000", "0"), "-2147483648", -2147483648 },
		{ brightness("-5000000000", "0"), "-3000000000", kRefused },
		{ brightness("-inf", "inf"), "5", 5 },
		{ brightness("0", "inf"), "3000000000", kRefused },
		{ brightness("0", "nan"), "5", kRefused },
		{ brightness("0", "10.5"), "10.5", kRefused },
		{ brightness("0", "10.5"), "10", 10 },
		{ brightness("-10.5", "0"), "-10.4", kRefused },
		{ brightness("-10.5", "0"), "-10", -10 },
		{ brightness("0.4", "0.6"), "0.5", kRefused },
		// A step too fine to count the range in leaves the value as it is.
		{ brightness("0", "100", "1e-320"), "50", 50 },
		{ brightness("0", "5000000000", "1e-300"), "2000000000", 2000000000 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.style + " " + c.text);
		const std::vector<OfferedField> fields
			= offerFields(readStyleControls(c.style), {});
		const OfferedField *field = fieldAt(fields, "Brightness");
		const Accepted accepted = field ? acceptValue(*field, c.text, 0)
						: Accepted{ false, 0, "not offered" };
		EXPECT_EQ(accepted.ok, c.camera != kRefused) << accepted.camera;
		if (accepted.ok) {
			EXPECT_EQ(accepted.camera, c.camera);
		}
	}
}
