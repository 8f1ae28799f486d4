// Configuration record: detail parsers, file choice, field bounds, release.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config/sensor.h"
#include "persistence/DevicePaths.h"
#include "support/DeviceFixture.h"

namespace {

constexpr const char *kMachineInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr const char *kStyleDir = "/hd1/moduleConfig/sensorConfig/style/";
constexpr const char *kDivDir = "/hd1/moduleConfig/sensorConfig/styleDiversity/";

struct DetailCase {
	const char *detail;
	const char *name;
	int result;
	u32 value;
};

class DetailFieldTest : public ::testing::TestWithParam<DetailCase>
{
};

TEST_P(DetailFieldTest, Tou32)
{
	const DetailCase &c = GetParam();
	u32 value = 777;
	EXPECT_EQ(getDetailFieldTou32(c.detail, c.name, &value), c.result);
	EXPECT_EQ(value, c.result == 0 ? c.value : 777u);
}

INSTANTIATE_TEST_SUITE_P(
	Fields, DetailFieldTest,
	::testing::Values(DetailCase{ "(max_scheme=2)", "max_scheme", 0, 2 },
			  DetailCase{ "(isInfrared=1)", "max_scheme", -1, 0 },
			  DetailCase{ "(max_scheme=)", "max_scheme", 0, 0 },
			  DetailCase{ "(xmax_scheme=3)", "max_scheme", 0, 3 },
			  DetailCase{ "(max_scheme)(a=5)", "max_scheme", 0, 5 },
			  DetailCase{ "(a=-7)", "a", 0, static_cast<u32>(-7) },
			  DetailCase{ "(a=12abc)", "a", 0, 12 }, DetailCase{ "(a=5", "a", -1, 0 },
			  DetailCase{ "(a5)", "a", -1, 0 }, DetailCase{ "", "a", -1, 0 },
			  // Longer than the 9-character buffer: cut to its first 9 characters.
			  DetailCase{ "(a=1234567890123)", "a", 0, 123456789 }));

TEST(DetailFieldStr, CopiesWithoutTerminatorAndCutsLongValues)
{
	char buffer[16];
	std::memset(buffer, '#', sizeof(buffer));
	EXPECT_EQ(getDetailFieldToStr("(ab=cd12)", "ab", buffer), 0);
	EXPECT_EQ(std::string(buffer, 5), "cd12#");

	std::memset(buffer, '#', sizeof(buffer));
	EXPECT_EQ(getDetailFieldToStr("(ab=cd12)", "xy", buffer), -1);
	EXPECT_EQ(buffer[0], '#');

	std::memset(buffer, '#', sizeof(buffer));
	EXPECT_EQ(getDetailFieldToStr("(ab=abcdefghijklmnop)", "ab", buffer), 0);
	EXPECT_EQ(std::string(buffer, 10), "abcdefghi#");

	// The value ends at the first ")" after its "=", not at one before it.
	std::memset(buffer, '#', sizeof(buffer));
	EXPECT_EQ(getDetailFieldToStr("(ab)(c=5)", "ab", buffer), 0);
	EXPECT_EQ(std::string(buffer, 2), "5#");

	EXPECT_EQ(getDetailFieldToStr(nullptr, "ab", buffer), -1);
	EXPECT_EQ(getDetailFieldToStr("(ab=1)", nullptr, buffer), -1);
}

class SysConfTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir("/tmp");
		makeDeviceDir("/mnt/mtd/log");
	}
	void writeFamily(const std::string &suffix)
	{
		writeDeviceFile(std::string(kStyleDir) + "Style" + suffix + ".xml",
				"<style family=\"" + suffix + "\"><tab key=\"a\"/></style>");
		writeDeviceFile(std::string(kDivDir) + "StyleDiversity" + suffix + ".xml",
				"<module zz=\"1\"><AddAfter tab_key=\"a\"><tab key=\"div" + suffix
					+ "\"/></AddAfter></module>");
	}
	void writeAllFamilies()
	{
		for (const char *suffix : { "", "_dome", "_Thermal" })
			writeFamily(suffix);
	}
	void setDeviceType(int type)
	{
		writeDeviceFile(kMachineInfo, "deviceType=" + std::to_string(type) + "\n");
	}
	SysConfig init(int channel, const std::string &detail, const std::string &parameters = "p")
	{
		ModuleConfigure module;
		module.setModuleId(42);
		module.setDetail(detail);
		module.setParameters(parameters);
		SysConfig conf;
		std::memset(&conf, 0x5a, sizeof(conf));
		EXPECT_EQ(initSysConf(channel, module, &conf), SNS_SUCCESS);
		return conf;
	}
	bool logged(const std::string &text) const
	{
		return readDeviceFile(kErrorLog).find(text) != std::string::npos;
	}
	/// Inits channel 1 into \a conf; its base style must come out as an empty text
	/// with its failed read reported.
	void initWithEmptyStyle(SysConfig &conf)
	{
		setDeviceType(1);
		conf = init(1, "(zz=1)");
		ASSERT_NE(conf.szUIStyle, nullptr);
		EXPECT_STREQ(conf.szUIStyle, "");
		EXPECT_TRUE(logged("loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
				   "getFileLen(strStyleFileName.c_str())) > 0"));
	}
};

TEST_F(SysConfTest, FillsTheRecordAndMerges)
{
	writeAllFamilies();
	setDeviceType(1);
	SysConfig conf = init(1, "(max_scheme=3)(zz=1)", "sensor=x");
	EXPECT_EQ(conf.moduleConfig.nModuleId, 42);
	EXPECT_STREQ(conf.moduleConfig.szModuleName, "xxx");
	EXPECT_STREQ(conf.moduleConfig.szModuleVersion, "xxx");
	EXPECT_STREQ(conf.moduleConfig.szDetail, "(max_scheme=3)(zz=1)");
	EXPECT_STREQ(conf.moduleConfig.szParameters, "sensor=x");
	EXPECT_EQ(conf.nSchemeSum, 3u);
	EXPECT_EQ(conf.nUIFileSum, 0u);
	EXPECT_EQ(conf.pstUIFile, nullptr);
	EXPECT_EQ(conf.nDeviceType, 1);
	ASSERT_NE(conf.szUIStyle, nullptr);
	const std::string style = conf.szUIStyle;
	EXPECT_NE(style.find("family=\"\""), std::string::npos);
	EXPECT_NE(style.find("<tab key=\"div\""), std::string::npos);
	EXPECT_EQ(style, readDeviceFile("/tmp/merge_style.xml"));
	uinitSysConf(&conf);
	EXPECT_EQ(conf.szUIStyle, nullptr);
	EXPECT_NE(initSysConf(1, ModuleConfigure(), nullptr), SNS_SUCCESS);
}

TEST_F(SysConfTest, SchemeCountDefaultsToFour)
{
	writeAllFamilies();
	setDeviceType(1);
	SysConfig conf = init(1, "(isInfrared=1)");
	EXPECT_EQ(conf.nSchemeSum, 4u);
	uinitSysConf(&conf);
	conf = init(1, "(max_scheme=)");
	EXPECT_EQ(conf.nSchemeSum, 0u);
	uinitSysConf(&conf);
}

struct FamilyCase {
	int type;
	int channel;
	const char *family;
	bool accepted;
};

class StyleChoiceTest : public SysConfTest, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P(StyleChoiceTest, PicksFilesByTypeAndChannel)
{
	const FamilyCase &c = GetParam();
	writeAllFamilies();
	setDeviceType(c.type);
	SysConfig conf = init(c.channel, "(zz=1)");
	ASSERT_NE(conf.szUIStyle, nullptr);
	const std::string style = conf.szUIStyle;
	EXPECT_NE(style.find(std::string("family=\"") + c.family + "\""), std::string::npos)
		<< style;
	EXPECT_NE(style.find(std::string("key=\"div") + c.family + "\""), std::string::npos);
	EXPECT_EQ(conf.nDeviceType, c.type);
	EXPECT_EQ(logged("machineinfo, devicetype(" + std::to_string(c.type)
			 + ") error, must be 1 or 4 or 8 or 9 or 13"),
		  !c.accepted);
	uinitSysConf(&conf);
}

INSTANTIATE_TEST_SUITE_P(
	Types, StyleChoiceTest,
	::testing::Values(FamilyCase{ 19, 2, "_Thermal", true }, FamilyCase{ 19, 1, "_dome", true },
			  FamilyCase{ 13, 2, "_Thermal", true }, FamilyCase{ 13, 1, "", true },
			  FamilyCase{ 14, 2, "_Thermal", true }, FamilyCase{ 14, 3, "", true },
			  FamilyCase{ 17, 2, "_Thermal", true }, FamilyCase{ 1, 2, "", true },
			  FamilyCase{ 14, 1, "", true }, FamilyCase{ 15, 2, "", true },
			  FamilyCase{ 16, 1, "", true }, FamilyCase{ 17, 1, "", true },
			  FamilyCase{ 18, 2, "", true }, FamilyCase{ 8, 1, "", true },
			  FamilyCase{ 9, 1, "", true }, FamilyCase{ 11, 1, "", true },
			  FamilyCase{ 18, 1, "", true }, FamilyCase{ 4, 1, "_dome", true },
			  FamilyCase{ 20, 1, "_dome", true }, FamilyCase{ 104, 2, "_dome", true },
			  FamilyCase{ 2, 1, "_dome", false }, FamilyCase{ 10, 1, "_dome", false }));

TEST_F(SysConfTest, LongTextsAreCutToTheirFields)
{
	writeAllFamilies();
	setDeviceType(1);
	const std::string detail = "(max_scheme=2)" + std::string(600, 'd');
	const std::string parameters(400, 'p');
	SysConfig conf = init(1, detail, parameters);
	EXPECT_EQ(std::strlen(conf.moduleConfig.szDetail), sizeof(conf.moduleConfig.szDetail) - 1);
	EXPECT_EQ(std::string(conf.moduleConfig.szDetail), detail.substr(0, 511));
	EXPECT_EQ(std::string(conf.moduleConfig.szParameters), parameters.substr(0, 255));
	EXPECT_EQ(conf.nSchemeSum, 2u);
	uinitSysConf(&conf);
}

TEST_F(SysConfTest, MissingFilesAreReportedAndLeaveAnEmptyStyle)
{
	SysConfig conf{};
	initWithEmptyStyle(conf);
	EXPECT_TRUE(logged("loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
			   "getFileLen(strStyleDivFileName.c_str())) > 0"));
	EXPECT_TRUE(logged("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"));
	uinitSysConf(&conf);
}

TEST_F(SysConfTest, EmptyStyleFileIsReported)
{
	writeAllFamilies();
	writeDeviceFile(std::string(kStyleDir) + "Style.xml", "");
	SysConfig conf{};
	initWithEmptyStyle(conf);
	uinitSysConf(&conf);
}

TEST_F(SysConfTest, OversizedStyleFileIsRefusedAsAnEmptyText)
{
	writeAllFamilies();
	writeDeviceFile(std::string(kStyleDir) + "Style.xml",
			"<style>" + std::string(17 * 1024 * 1024, ' ') + "</style>");
	SysConfig conf{};
	initWithEmptyStyle(conf);
	uinitSysConf(&conf);
}

TEST_F(SysConfTest, MissingMachineInfoIsReported)
{
	writeAllFamilies();
	SysConfig conf = init(1, "(zz=1)");
	EXPECT_TRUE(logged("SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/"
			   "machineinfo.ini\", machineInfo)"));
	EXPECT_TRUE(logged("DeviceType::IPCAMERA == p_stSysConf->nDeviceType || "
			   "DeviceType::FACE_DETECT == p_stSysConf->nDeviceType"));
	ASSERT_NE(conf.szUIStyle, nullptr);
	EXPECT_NE(std::string(conf.szUIStyle).find("family=\"_dome\""), std::string::npos);
	uinitSysConf(&conf);
}

using SysConfDeathTest = SysConfTest;

TEST_F(SysConfDeathTest, AbortNamesTheSignature)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	EXPECT_DEATH(init(1, "(zz=1)"),
		     "sensor\\.cpp:[0-9]+: int initSysConf\\(int, const "
		     "ModuleConfigure&, SysConfig\\*\\): Assertion `bRet' failed");
}

TEST_F(SysConfTest, UinitReleasesUiFileTexts)
{
	SysConfig conf = {};
	UIFileEntry entries[2] = {};
	entries[0].szLanguageFile = static_cast<char *>(std::malloc(8));
	entries[0].szCommonFile = static_cast<char *>(std::malloc(8));
	entries[1].szLanguageFile = static_cast<char *>(std::malloc(8));
	conf.nUIFileSum = 2;
	conf.pstUIFile = entries;
	conf.szUIStyle = static_cast<char *>(std::malloc(4));
	uinitSysConf(&conf);
	EXPECT_EQ(entries[0].szLanguageFile, nullptr);
	EXPECT_EQ(entries[0].szCommonFile, nullptr);
	EXPECT_EQ(entries[1].szLanguageFile, nullptr);
	EXPECT_EQ(conf.szUIStyle, nullptr);
	uinitSysConf(&conf); // a second release finds nothing left to free
}

} // namespace
