// The control layer over a running controller: the rules of the live style and
// the ISP's lists, checked sets, and the change events it pushes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "tools/control/Controls.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

/// What the observer was told, in order.
struct Recorder : ControlObserver {
	void valuesChanged(int scheme, const std::map<int, int> &changed,
			   const std::map<int, int> &all) override
	{
		values.push_back({ scheme, changed });
		allCount = all.size();
	}
	void stateChanged(const ControlState &state) override { states.push_back(state); }
	void controlsChanged() override { ++controls; }

	void clear()
	{
		values.clear();
		states.clear();
		controls = 0;
	}

	std::vector<std::pair<int, std::map<int, int>>> values;
	std::size_t allCount = 0;
	std::vector<ControlState> states;
	int controls = 0;
};

class ControlTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		begin(imageModule());
		controls.emplace(*ctrl, 1, 4);
	}

	void TearDown() override
	{
		controls.reset();
		ControllerFixture::TearDown();
	}

	/// Observes from now on, after the first full report.
	void watch()
	{
		controls->addObserver(recorder);
		controls->changed();
		recorder.clear();
		sim::clearJournal();
	}

	std::vector<std::string> sets() const
	{
		std::vector<std::string> lines;
		for (const std::string &line : sim::journal())
			if (line.find(" opt=0 ") != std::string::npos)
				lines.push_back(line);
		return lines;
	}

	std::optional<Controls> controls;
	Recorder recorder;
};

TEST_F(ControlTest, RulesComeFromTheLiveStyleAndTheIspsLists)
{
	const ControlSet rules = ControlSet::read(*ctrl);
	const struct {
		int key;
		int value;
		std::optional<std::string> refusal;
	} cases[] = {
		{ 34, 100, std::nullopt },
		{ 34, 101, "brightness must be from 0 to 100, not 101" },
		{ 34, 2147483647, "brightness must be from 0 to 100, not 2147483647" },
		{ 8001, 24, "scheme_start_hour must be from 0 to 23, not 24" },
		{ 8003, 24, std::nullopt },
		{ 82, 1024, std::nullopt },
		{ 82, 768,
		  "iris_position must be one of the ISP's allowed values 256, 512, 1024, 2048, "
		  "4096, "
		  "8192, 16384, 25600, not 768" },
		{ 2384, 3, std::nullopt },
		{ 2384, 99,
		  "mirror must be one of 0 (Normal), 1 (Horizontal), 2 (Vertical), 3 (Rotate 180), "
		  "not 99" },
		{ 2512, 2, "freeze must be one of 0 (Off), 1 (On), not 2" },
		{ 17, 1, std::nullopt }, // a button
		{ 99999, -5, std::nullopt }, // nothing describes it
	};
	for (const auto &c : cases)
		EXPECT_EQ(rules.refusal(c.key, c.value), c.refusal) << c.key << " " << c.value;
	const ControlInfo *iris = rules.find(82);
	ASSERT_NE(iris, nullptr);
	EXPECT_EQ(iris->tab, "exposure");
	EXPECT_EQ(iris->min, 256);
	ASSERT_TRUE(iris->allowed);
	EXPECT_EQ(iris->allowed->size(), 8u);
}

TEST_F(ControlTest, ARefusedSetSendsNothingAndTellsNoOne)
{
	watch();
	EXPECT_THROW(controls->set({ { 34, 60 }, { 2384, 99 } }, true), ValueRefused);
	EXPECT_THAT(sets(), IsEmpty());
	EXPECT_THAT(recorder.values, IsEmpty());
	int value = -1;
	ctrl->getParameter(34, value);
	EXPECT_EQ(value, 50);
}

TEST_F(ControlTest, ASetPushesTheChangedValuesOnly)
{
	watch();
	EXPECT_EQ(controls->set({ { 34, 60 }, { 2384, 3 } }, true), 0);
	EXPECT_THAT(sets(), Contains("ia ch=0 cmd=34 opt=0 val=60"));
	ASSERT_EQ(recorder.values.size(), 1u);
	EXPECT_EQ(recorder.values[0].first, 0);
	EXPECT_THAT(recorder.values[0].second, ElementsAre(Pair(34, 60), Pair(2384, 3)));
	EXPECT_GT(recorder.allCount, 10u);
	EXPECT_THAT(recorder.states, IsEmpty());
}

TEST_F(ControlTest, ASwitchOfTheSchemeThreadIsFoundByTheSchemeNumberAlone)
{
	controls->set({ { 8000, 2 }, { 34, 60 } }, true);
	watch();
	sim::ispSetNight(0, true);
	runThreadPass();
	sim::clearJournal();
	controls->look();
	ASSERT_EQ(recorder.states.size(), 1u);
	EXPECT_EQ(recorder.states[0].scheme, 1);
	EXPECT_EQ(recorder.states[0].dayNight, 1);
	ASSERT_EQ(recorder.values.size(), 1u);
	EXPECT_EQ(recorder.values[0].first, 1);
	EXPECT_THAT(recorder.values[0].second, Contains(Pair(34, 50)));

	// Without a switch a look reads nothing from the ISP and tells no one.
	recorder.clear();
	sim::clearJournal();
	controls->look();
	EXPECT_THAT(sim::journal(), IsEmpty());
	EXPECT_THAT(recorder.states, IsEmpty());
	EXPECT_THAT(recorder.values, IsEmpty());
}

TEST_F(ControlTest, AChangedIspListIsToldOnceAndAppliesToTheNextSet)
{
	watch();
	controls->describe();
	controls->recheckRules();
	EXPECT_EQ(recorder.controls, 0);
	sim::ispSetDynamic(-1, 82, { 0, 512, { 256, 512 } });
	controls->recheckRules();
	EXPECT_EQ(recorder.controls, 1);
	controls->recheckRules();
	EXPECT_EQ(recorder.controls, 1);
	EXPECT_THROW(controls->set({ { 82, 1024 } }, true), ValueRefused);
	EXPECT_EQ(controls->set({ { 82, 512 } }, true), 0);
}

TEST_F(ControlTest, AnOptionIndexBeyond32BitsOffersNoValue)
{
	controls.reset();
	replaceInDeviceFile("/hd1/moduleConfig/sensorConfig/style/Style.xml",
			    "<option index=\"0\" label=\"Normal\"/>",
			    "<option index=\"4294967296\" label=\"Normal\"/>");
	begin(imageModule());
	const ControlSet rules = ControlSet::read(*ctrl);
	EXPECT_EQ(rules.refusal(2384, 0),
		  "mirror must be one of 1 (Horizontal), 2 (Vertical), 3 (Rotate 180), not 0");
	EXPECT_EQ(rules.refusal(2384, 1), std::nullopt);
}

TEST_F(ControlTest, AControlIdThatIsNoWhole32BitNumberDescribesNoKey)
{
	for (const char *id : { "4294967330", "34abc", "-34", "34,0) (35" }) {
		SCOPED_TRACE(id);
		controls.reset();
		useImage("ipc");
		replaceInDeviceFile("/hd1/moduleConfig/sensorConfig/style/Style.xml",
				    "<control id=\"34\"",
				    std::string("<control id=\"") + id + "\"");
		begin(imageModule());
		const ControlSet rules = ControlSet::read(*ctrl);
		for (const ControlInfo &control : rules.all())
			EXPECT_NE(control.style.label, "Brightness") << control.key;
		EXPECT_NE(rules.find(2384), nullptr);
	}
}

} // namespace
