// Sample device images: configuration, merge and factory set of each.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "config/SensorFile.h"
#include "config/sensor.h"
#include "controller/ISensorController.h"
#include "controller/KeyCmdMap.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"
#include "tools/devices/DeviceImage.h"

namespace {

static_assert(kFctKeyValMax == kKeyCmdRows, "the factory set has room for every map row");

/// Keys of the key-command map.
std::set<u32> mapKeys()
{
	std::set<u32> keys;
	for (const keycmd &row : kKeyCmdTable)
		keys.insert(row.key);
	return keys;
}

struct ImageCase {
	const char *kind;
	int channel;
	int deviceType;
	const char *tabs; ///< tab keys of the merged style
	u32 key; ///< one factory entry to check
	int value;
};

std::string tabKeys(const char *style)
{
	TiXmlDocument doc;
	doc.Parse(style);
	std::string keys;
	const TiXmlElement *root = doc.RootElement();
	for (const TiXmlElement *tab = root ? root->FirstChildElement() : nullptr; tab;
	     tab = tab->NextSiblingElement())
		keys += (keys.empty() ? "" : ",") + std::string(tab->Attribute("key"));
	return keys;
}

class DeviceImageTest : public DeviceFixture, public ::testing::WithParamInterface<ImageCase>
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		setshowBeawayFalg(true);
		std::string error;
		ASSERT_TRUE(copyDeviceImage(GetParam().kind, hostDir(), error)) << error;
		sim::setDeviceRoot(hostDir()); // loads the image's camera.conf
	}

	ModuleConfigure moduleOf(int channel)
	{
		MachineInfo info;
		EXPECT_TRUE(SystemInfoParser::parseMachineInfo(
			"/mnt/mtd/code/factory_setting/machineinfo.ini", info));
		std::vector<ModuleConfigure> modules;
		EXPECT_TRUE(ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml",
							 info.getHardwareModel(),
							 info.getHardwareCode(), modules));
		EXPECT_GE(modules.size(), static_cast<size_t>(channel));
		return modules.size() >= static_cast<size_t>(channel) ? modules[channel - 1]
								      : ModuleConfigure();
	}
};

TEST_P(DeviceImageTest, MergesAndYieldsAFactorySet)
{
	const ImageCase &c = GetParam();
	SysConfig conf = {};
	ASSERT_EQ(initSysConf(c.channel, moduleOf(c.channel), &conf), SNS_SUCCESS);
	EXPECT_EQ(conf.nDeviceType, c.deviceType);
	ASSERT_NE(conf.szUIStyle, nullptr);
	EXPECT_EQ(tabKeys(conf.szUIStyle), c.tabs);

	std::vector<KeyVal> factory(150);
	u32 count = 0;
	EXPECT_EQ(getFctData(c.channel, conf.szUIStyle, factory.data(), &count, true), SNS_SUCCESS);
	ASSERT_GE(count, 5u);
	EXPECT_LE(count, kFctKeyValMax);
	for (u32 i = 0; i < 5; ++i)
		EXPECT_EQ(factory[i].key, 8000 + i) << "position " << i;
	bool checked = false;
	std::set<u32> seen;
	const std::set<u32> keys = mapKeys();
	for (u32 i = 0; i < count; ++i) {
		EXPECT_TRUE(keys.count(factory[i].key)) << "key " << factory[i].key;
		EXPECT_TRUE(seen.insert(factory[i].key).second) << "twice: " << factory[i].key;
		if (factory[i].key == c.key) {
			EXPECT_EQ(static_cast<int>(factory[i].value), c.value);
			checked = true;
		}
	}
	EXPECT_TRUE(checked) << "key " << c.key << " missing";
	EXPECT_FALSE(seen.count(10)) << "WDR placeholder stays while WDR is shown";
	EXPECT_FALSE(seen.count(11)) << "beaway placeholder stays while beaway is shown";
	EXPECT_EQ(readDeviceFile("/mnt/mtd/log/SensorError.log"), "") << "no check failed";
	uinitSysConf(&conf);
}

INSTANTIATE_TEST_SUITE_P(
	Images, DeviceImageTest,
	::testing::Values(
		ImageCase{ "ipc", 1, 1,
			   "scheme,picture,exposure,whitebalance,daynight,infrared,noise,enhance,"
			   "focus",
			   50, 7 },
		ImageCase{
			"dome", 1, 4,
			"scheme,picture,exposure,whitebalance,daynight,noise,enhance,defog,focus",
			49, 7 },
		ImageCase{ "thermal", 1, 13,
			   "scheme,picture,exposure,whitebalance,daynight,infrared,noise,enhance,"
			   "imageadjust",
			   2436, 128 },
		ImageCase{ "thermal", 2, 13,
			   "scheme,picture,thermal,temperature,noise,placeholders", 8217, 1 },
		ImageCase{ "lpr", 1, 8,
			   "scheme,picture,exposure,whitebalance,daynight,infrared,noise,enhance,"
			   "focus",
			   50, 18 }),
	[](const ::testing::TestParamInfo<ImageCase> &info) {
		return std::string(info.param.kind) + "_ch" + std::to_string(info.param.channel);
	});

/// Style and diversity files of every image.
constexpr const char *kStyleFiles[] = {
	"/hd1/moduleConfig/sensorConfig/style/Style.xml",
	"/hd1/moduleConfig/sensorConfig/style/Style_dome.xml",
	"/hd1/moduleConfig/sensorConfig/style/Style_Thermal.xml",
	"/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
	"/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml",
	"/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_Thermal.xml",
};

/// Map keys no sample style offers: lens motor positions and panorama stitching.
bool offeredByNoStyle(u32 key)
{
	return key == 1552 || key == 1568 || (key >= 9000 && key <= 9406);
}

/// Checks that a control's factory value is one its choices or its range offers.
void expectValueOffered(const TiXmlElement &control, const std::string &file)
{
	const char *value = control.Attribute("value");
	if (!value)
		return;
	const int id = std::atoi(control.Attribute("id"));
	const int v = std::atoi(value);
	std::set<int> indexes;
	for (const TiXmlElement *o = control.FirstChildElement(); o; o = o->NextSiblingElement())
		if (o->Attribute("index"))
			indexes.insert(std::atoi(o->Attribute("index")));
	const bool ispDefault = v == 100 && (id == 49 || id == 50 || id == 1537);
	if (!indexes.empty() && !ispDefault) {
		EXPECT_TRUE(indexes.count(v)) << file << " id " << id << " value " << v;
	}
	int min = 0;
	int max = 0;
	if (control.QueryIntAttribute("min", &min) == TIXML_SUCCESS
	    && control.QueryIntAttribute("max", &max) == TIXML_SUCCESS) {
		EXPECT_LE(min, v) << file << " id " << id;
		EXPECT_LE(v, max) << file << " id " << id;
	}
}

class DeviceStyleFiles : public DeviceFixture, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(DeviceStyleFiles, OfferEveryMapKeyWithFactoryValuesTheirControlsAllow)
{
	std::string error;
	ASSERT_TRUE(copyDeviceImage(GetParam(), hostDir(), error)) << error;
	std::set<u32> ids;
	for (const char *file : kStyleFiles) {
		TiXmlDocument doc;
		doc.Parse(readDeviceFile(file).c_str());
		ASSERT_FALSE(doc.Error()) << file << ": " << doc.ErrorDesc();
		std::vector<const TiXmlElement *> pending;
		for (const TiXmlElement *e = doc.FirstChildElement(); e;
		     e = e->NextSiblingElement())
			pending.push_back(e);
		while (!pending.empty()) {
			const TiXmlElement *e = pending.back();
			pending.pop_back();
			if (e->Attribute("id")) {
				ids.insert(static_cast<u32>(std::atoi(e->Attribute("id"))));
				expectValueOffered(*e, file);
			}
			for (const TiXmlElement *c = e->FirstChildElement(); c;
			     c = c->NextSiblingElement())
				pending.push_back(c);
		}
	}
	for (u32 key : mapKeys())
		EXPECT_NE(ids.count(key), offeredByNoStyle(key)) << "key " << key;
}

INSTANTIATE_TEST_SUITE_P(Images, DeviceStyleFiles,
			 ::testing::Values("ipc", "dome", "thermal", "lpr"));

TEST(DeviceImageCopy, UnknownKindFails)
{
	std::string error;
	EXPECT_FALSE(copyDeviceImage("toaster", "/nonexistent-target", error));
	EXPECT_NE(error.find("toaster"), std::string::npos);
	EXPECT_FALSE(copyDeviceImage("../devices", "/nonexistent-target", error));
}

} // namespace
