// sensorctl driven as a program: result lines, exit status, files and journal.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/DeviceFixture.h"

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

namespace {

// Drives sensorctl as a separate program and checks what it prints, how it exits and what it
// leaves in a simulated device directory. Most tests make a device, run a command list through
// session or run, and compare the "=>" lines gathered in an Outcome. A "sim mark" command puts a
// named line into the journal, and journalAfter returns what follows it. Running serves the tests
// that need the program alive while they act on it. The device directory outlives a run, so later
// runs in a test see what earlier ones flushed, and their order matters.
struct Outcome {
	// Stays -1 for a run that did not exit normally, which no real exit status (0 to 255) can
	// equal.
	int status = -1;
	std::string out;
	std::string err;
	std::vector<std::string> results; ///< the "=>" lines of out
};

// Wraps an argument in single quotes for the shell. A quote inside closes the quoting, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. An empty argument becomes '' and
// still reaches the program, which the test of an empty --device value needs.
std::string quoted(const std::string &arg)
{
	std::string text = "'";
	for (char c : arg)
		text += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return text + "'";
}

// Splits at newlines and drops them. A final newline adds no empty last line, blank lines in
// between are kept, and empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

/// The value lists of the dynamic ranges in \a kind's "sim/camera.conf" for IA
/// channel \a ia (statements without "ch=" serve every channel): key to items.
std::map<int, std::vector<int>> dynamicItems(const std::string &kind, int ia)
{
	std::map<int, std::vector<int>> items;
	std::ifstream conf(fs::path(SENSOR_SOURCE_DIR) / "devices" / kind / "sim/camera.conf");
	// Group 2 is the optional channel, group 3 the key and group 4 the comma-separated items;
	// lines of another form are skipped.
	const std::regex statement(R"(^(ch=(\d+) )?dynamic (\d+) default=-?\d+ items=([-\d,]+))");
	for (std::string line; std::getline(conf, line);) {
		std::smatch match;
		// The matched test comes before stoi because a statement without "ch=" leaves group 2
		// empty, and stoi throws on empty text.
		if (!std::regex_search(line, match, statement)
		    || (match[2].matched && std::stoi(match[2]) != ia))
			continue;
		// Items are appended, so two statements for one key that both serve the channel would add
		// up rather than replace each other.
		std::vector<int> &values = items[std::stoi(match[3])];
		std::istringstream list(match[4]);
		for (std::string value; std::getline(list, value, ',');)
			values.push_back(std::stoi(value));
	}
	return items;
}

/// The ids of the control elements of a style text, in document order.
std::vector<int> styleControlIds(const std::string &style)
{
	std::vector<int> ids;
	// [^>]* keeps the match inside one tag, and the \s before id keeps an attribute whose name
	// merely ends in "id" from matching. Ids that do not begin as a number directly after the
	// quote are passed over.
	const std::regex control(R"re(<control[^>]*\sid="(-?\d+)")re");
	for (auto it = std::sregex_iterator(style.begin(), style.end(), control);
	     it != std::sregex_iterator(); ++it)
		ids.push_back(std::stoi((*it)[1]));
	return ids;
}

/// A program running beside the test, fed and read through pipes or, with
/// \a terminal, through a pseudo-terminal.
class Running
{
public:
	// Starts the command through /bin/sh and leaves the parent with one descriptor to write to and
	// one to read from. With a terminal both are the same descriptor; with pipes standard error is
	// left as the test's own.
	Running(const std::string &command, bool terminal)
	{
		int in[2] = { -1, -1 };
		int out[2] = { -1, -1 };
		if (terminal) {
			// forkpty gives the child the terminal as its input, output and error, so this branch
			// needs no dup2 later. The parent gets the master side in m_out.
			m_pid = ::forkpty(&m_out, nullptr, nullptr, nullptr);
		} else if (::pipe(in) == 0 && ::pipe(out) == 0) {
			m_pid = ::fork();
		}
		// The child closes its copies of the parent's pipe ends: holding the write end of its own
		// input would keep it from seeing end of input. If the shell cannot be started, _exit ends
		// the child with 127 without running the test program's exit handlers.
		if (m_pid == 0) {
			if (!terminal) {
				::dup2(in[0], STDIN_FILENO);
				::dup2(out[1], STDOUT_FILENO);
				::close(in[1]);
				::close(out[0]);
			}
			::execl("/bin/sh", "sh", "-c", command.c_str(),
				static_cast<char *>(nullptr));
			::_exit(127);
		}
		if (terminal) {
			// Equal descriptors mark the terminal case; the destructor and finish compare them so
			// as not to close one descriptor twice.
			m_in = m_out;
			return;
		}
		::close(in[0]);
		::close(out[1]);
		// The child's ends are closed in the parent by now. With the write end of the output still
		// open here, readSome would not see the end of output when the program exits.
		m_in = in[1];
		m_out = out[0];
	}
	// Cleans up when a test leaves early, for instance through a failed ASSERT, without calling
	// finish.
	~Running()
	{
		// finish sets m_pid to -1 after closing and waiting, so nothing is closed or waited for a
		// second time; a child that was not started ends here too.
		if (m_pid <= 0)
			return;
		// Closing the input (or the terminal, which hangs the program up) ends it.
		::close(m_out);
		if (m_in != m_out)
			::close(m_in);
		::waitpid(m_pid, nullptr, 0);
	}

	// Expects the whole text to go out in one write, which suits the short command lines used
	// here. A failed ASSERT returns from send, not from the calling test.
	void send(const std::string &text)
	{
		ASSERT_EQ(::write(m_in, text.data(), text.size()),
			  static_cast<ssize_t>(text.size()));
	}

	/// Reads output until \a text has appeared after what earlier waits consumed.
	bool waitFor(const std::string &text)
	{
		for (;;) {
			// Output already read is searched before more is read, so an answer that came along
			// with an earlier one is found at once. Searching again from m_seen also finds a text
			// split across two reads.
			std::size_t at = output.find(text, m_seen);
			if (at != std::string::npos) {
				// Moves past the match, so a second wait for the same text needs a second
				// occurrence: two waits for "=> 0\n" take two answers.
				m_seen = at + text.size();
				return true;
			}
			if (!readSome())
				return false;
		}
	}

	/// Waits until the program reads the terminal key by key (its line editor
	/// has left line mode): keys typed before that are handled as a plain line.
	bool waitForKeyMode() const
	{
		// 6000 polls with a 10 ms sleep between them give the program about 60 seconds, the same
		// patience as readSome.
		constexpr int kPolls = 6000;
		for (int i = 0; i < kPolls; ++i) {
			termios mode{};
			// The master side shows the terminal modes the program sets on its own side; ICANON
			// cleared means input is no longer gathered into lines.
			if (::tcgetattr(m_out, &mode) == 0 && !(mode.c_lflag & ICANON))
				return true;
			::usleep(10000);
		}
		return false;
	}

	/// Ends the input, reads the rest of the output and waits for the program;
	/// its exit status.
	int finish()
	{
		// A second call returns the status saved by the first; for a program that was not started
		// it is -1.
		if (m_pid <= 0)
			return m_status;
		// On a terminal the shared descriptor must stay open for the reading below, so the input
		// is not ended here. The program has to finish by itself, which is why the terminal test
		// types quit first.
		if (m_in != m_out)
			::close(m_in);
		// The output is drained before waitpid, since a program blocked on a full pipe would not
		// exit and the wait would not return.
		while (readSome())
			;
		int status = 0;
		::waitpid(m_pid, &status, 0);
		::close(m_out);
		// Tells the destructor that the child is reaped and the descriptors are closed.
		m_pid = -1;
		m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return m_status;
	}

	// Holds what has been read so far and is not trimmed, because m_seen is an offset into it.
	// Tests also print it when an expectation fails.
	std::string output;

private:
	/// Appends what the program wrote next; false at its end or after a long silence.
	bool readSome()
	{
		// The limit is for each read, not the whole run: a program that keeps writing within 60
		// seconds is not cut off.
		constexpr int kTimeoutMs = 60000;
		pollfd ready{ m_out, POLLIN, 0 };
		char buffer[4096];
		ssize_t got = 0;
		// poll gives 0 on timeout and -1 on error; read gives 0 at the end of a pipe, while a
		// terminal whose program has gone reports an error. The callers get false in each case and
		// cannot tell silence from an end.
		if (::poll(&ready, 1, kTimeoutMs) <= 0
		    || (got = ::read(m_out, buffer, sizeof(buffer))) <= 0)
			return false;
		output.append(buffer, static_cast<std::size_t>(got));
		return true;
	}

	// Above 0 while a child is still to be waited for.
	pid_t m_pid = -1;
	int m_in = -1;
	int m_out = -1;
	int m_status = -1;
	// Offset in output just after the last text waitFor matched.
	std::size_t m_seen = 0;
};

} // namespace

// Gives each test a device path and the helpers to run sensorctl on it. The device itself is not
// made in SetUp, so a test can first point device at another directory or run without one.
class SensorctlTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		// The base set-up comes first because the device path is built under its host directory.
		DeviceFixture::SetUp();
		device = fs::path(hostDir()) / "camera";
	}

	/// Runs sensorctl with \a args, feeding \a input on standard input.
	Outcome run(const std::vector<std::string> &args, const std::string &input = "")
	{
		// Input and output go through files in the host directory rather than pipes, so a large
		// input or output cannot block either side. The next run overwrites them, which is why the
		// texts are copied into the Outcome.
		const fs::path dir = hostDir();
		// The temporary stream is closed at the end of this statement, so the input is completely
		// written before the shell opens it.
		std::ofstream(dir / "in") << input;
		std::string command = commandLine(args);
		command += " <" + quoted(dir / "in") + " >" + quoted(dir / "out") + " 2>"
			+ quoted(dir / "err");
		Outcome result;
		int status = std::system(command.c_str());
		// std::system returns a wait status, not an exit status, so it has to be unpacked first.
		result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		result.out = readHostFile(dir / "out");
		result.err = readHostFile(dir / "err");
		// Lines without a leading "=>", such as help, list and style text, are left in out alone.
		// A test's count of results is thus a count of answers.
		for (const std::string &line : linesOf(result.out))
			if (line.starts_with("=>"))
				result.results.push_back(line);
		return result;
	}

	/// The shell command that runs sensorctl with \a args.
	std::string commandLine(const std::vector<std::string> &args) const
	{
		// The runner is put in unquoted, so the shell splits it into words, while the program path
		// and the arguments each stay one word.
		std::string command = std::string(SENSORCTL_RUNNER) + " " + quoted(SENSORCTL_PATH);
		for (const std::string &arg : args)
			command += " " + quoted(arg);
		return command;
	}

	/// A session on the device with the simulated clock sped up.
	Outcome session(const std::string &commands, const std::vector<std::string> &extra = {})
	{
		// Extra options go before -c: session("status", { "--json" }) runs with --device DIR
		// --fast --json -c status.
		std::vector<std::string> args = { "--device", device.string(), "--fast" };
		args.insert(args.end(), extra.begin(), extra.end());
		args.push_back("-c");
		args.push_back(commands);
		return run(args);
	}

	// The ASSERT inside returns from this helper only; the test records the failure and carries
	// on.
	void makeDevice(const std::string &kind = "ipc")
	{
		Outcome made = run({ "make-device", device.string(), "--kind", kind });
		ASSERT_EQ(made.status, 0) << made.err;
	}

	std::vector<std::string> journalAfter(const std::string &mark) const
	{
		std::vector<std::string> lines = linesOf(readHostFile(device / "sim/journal"));
		// Looks for the first line that is exactly "mark NAME". A mark that is not in the journal
		// gives an empty list, which looks the same as nothing having followed it.
		auto at = std::find(lines.begin(), lines.end(), "mark " + mark);
		return at == lines.end() ? std::vector<std::string>{}
					 : std::vector<std::string>(at + 1, lines.end());
	}

	// Tests that loop over several cases assign a new directory for each, so no case starts with
	// another's files.
	fs::path device;
};

/// The result lines of a false answer, with its meaning.
constexpr const char *kNotReadLine
	= "=> false (no value: the controller and the image processor had none to give)";
constexpr const char *kNotDoneLine
	= "=> false (not done: the controller refused it or the image processor did not take it)";

TEST_F(SensorctlTest, ScriptedSessionPrintsOneResultPerCommandAndWritesFiles)
{
	makeDevice();
	// Thirteen commands, thirteen results. The mark sits just before the scheme switch, so the
	// journal check below cannot be met by lines sent earlier.
	Outcome first
		= session("status; type; set (34,60); get (34); flush; sim mark switch; scheme 1; "
			  "scheme; range 49; range 34; dn; version; mode");
	// One command without an answer is enough for exit status 3, although the commands after it
	// still run and succeed.
	EXPECT_EQ(first.status, 3) << "range 34 publishes nothing: " << first.err;
	EXPECT_THAT(
		first.results,
		ElementsAre("=> 1", "=> 3", "=> 0", "=> (34,60)", "=> 0", "=> ok", "=> true",
			    "=> true 1",
			    "=> true 5 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22",
			    kNotReadLine, "=> true 0", "=> true IA 3.2.1 imx327", "=> true 1"));
	EXPECT_TRUE(fs::exists(device / "mnt/mtd/code/config_file/sensor0.cfg"));
	// Scheme 1 still holds the factory brightness: the switch sends it.
	EXPECT_THAT(journalAfter("switch"), Contains("ia ch=0 cmd=34 opt=0 val=50"));

	// The flushed value survives into the next run.
	Outcome second = session("get (34); all");
	// This is a new process, so the 60 can only come from what the first session flushed.
	EXPECT_EQ(second.status, 0) << second.err;
	ASSERT_EQ(second.results.size(), 2u);
	EXPECT_EQ(second.results[0], "=> (34,60)");
	EXPECT_THAT(second.results[1], StartsWith("=> (8000,0)"));
	EXPECT_THAT(second.results[1], HasSubstr("(34,60)"));
}

TEST_F(SensorctlTest, WaitRunsOnePassOfTheSchemeThreadPerSecond)
{
	makeDevice();
	Outcome result
		= session("set (8000,2); sim dn night; sim mark night; wait 1; scheme; wait 2; "
			  "sim dn day; wait 1; scheme");
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_THAT(result.results,
		    ElementsAre("=> 0", "=> ok", "=> ok", "=> ok", "=> true 1", "=> ok", "=> ok",
				"=> ok", "=> true 0"));
	std::vector<std::string> after = journalAfter("night");
	// One pass in "wait 1" and two in "wait 2" give three night readings after the mark; the
	// scheme commands in between add none. The last wait, after the change to day, accounts for
	// the reading of 0.
	EXPECT_EQ(std::count(after.begin(), after.end(), "ia ch=0 cmd=153 opt=1 val=1"), 3);
	EXPECT_THAT(after, Contains("ia ch=0 cmd=153 opt=1 val=0"));
}

TEST_F(SensorctlTest, MalformedCommandsReportAnErrorAndTheRunGoesOn)
{
	makeDevice();
	const char *const malformed[] = {
		"bogus",
		"set",
		"set nosave",
		"get",
		"scheme x",
		"scheme 5",
		"scheme -1",
		"scheme 99999999999",
		"mode 2",
		"mode 1 2",
		"focus far now",
		"focus 1x",
		"zoom +3",
		"iris 1.5",
		"range",
		"restore",
		"wait -1",
		"wait",
		"sim time 24:00",
		"sim time 7",
		"sim time",
		"sim nonsense 1",
		"sim mark",
		"lock",
		"exec",
		"status 1",
		"range 49 50",
		"check",
		// Names, values and pair texts
		"set brightness=60x",
		"set brightnes=60",
		"set (34,60",
		"set x(34,50)",
		"set (34,60)y",
		"set 34",
		"set (34,5000000000)",
		"set (34,-1.5)",
		"set brightness=",
		"set =5",
		"set mirror=\"Rotate",
		"set mirror=sideways",
		"set ,",
		"set-raw",
		"get brightnes",
		"get (brightnes)",
		"get brightness,,key_x",
		"get ,",
		"restore brightnes",
		"range shuter",
	};
	// Each malformed command gets its own session with a valid status behind it. The "=> 1" shows
	// the run went on, and exit status 2 shows the later success did not hide the error.
	for (const char *command : malformed) {
		SCOPED_TRACE(command);
		Outcome result = session(std::string(command) + "; status");
		EXPECT_EQ(result.status, 2);
		EXPECT_THAT(result.results, ElementsAre(StartsWith("=> error: "), "=> 1"));
		// Standard error has to quote the command as typed, so the user can tell which one of a
		// longer list was wrong.
		EXPECT_THAT(result.err, HasSubstr(command));
	}
}

TEST_F(SensorctlTest, MalformedCommandLinesExitWithTwo)
{
	makeDevice();
	const std::vector<std::vector<std::string>> lines = {
		{ "--channel" },
		{ "--channel", "0" },
		{ "--channel", "x" },
		{ "--time", "7" },
		{ "--time", "12:60" },
		{ "--debug", "x" },
		{ "--debug", "6,2" },
		{ "--debug", "8" },
		{ "--bogus" },
		{ "extra" },
		{ "make-device" },
		{ "make-device", "a", "b" },
		{ "make-device", "a", "--kind", "car" },
		{ "--device" },
		{ "--json", "-c" },
		{ "make-device", "a", "--bogus" },
		{ "make-device", "a", "--kind" },
	};
	for (const auto &args : lines) {
		SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
		// Uses run rather than session, whose added --device, --fast and -c would change what is
		// being parsed.
		Outcome result = run(args);
		EXPECT_EQ(result.status, 2);
		EXPECT_THAT(result.err, HasSubstr("usage:"));
		// A wrong command line stops the program before any command is answered.
		EXPECT_TRUE(result.results.empty());
	}
}

TEST_F(SensorctlTest, MalformedCommandLinesSayWhatIsWrong)
{
	// Pins the exact wording for a selection of wrong command lines.
	const struct {
		std::vector<std::string> args;
		const char *message;
	} lines[] = {
		{ { "--channel" }, "--channel needs a value" },
		{ { "--channel", "9" }, "--channel: \"9\" is not a channel from 1 to 8" },
		{ { "--time", "12:60" },
		  "--time: \"12:60\" is not a time HH:MM from 00:00 to 23:59" },
		{ { "--debug", "6,2" },
		  "--debug: \"6,2\" is not LEVEL (-1 to 7) or LEVEL,ASSERT (0 or 1)" },
		{ { "--bogus" }, "unknown option --bogus" },
		{ { "extra" }, "unexpected argument \"extra\"" },
		{ { "--device", "" }, "--device needs a directory" },
		{ { "make-device" }, "make-device needs a directory" },
		{ { "make-device", "a", "b" }, "make-device: unexpected argument \"b\"" },
		{ { "make-device", "a", "--bogus" }, "make-device: unknown option --bogus" },
		{ { "make-device", "a", "--kind", "car" },
		  "make-device: --kind must be ipc, dome, thermal or lpr, not \"car\"" },
	};
	for (const auto &line : lines) {
		SCOPED_TRACE(line.message);
		Outcome result = run(line.args);
		EXPECT_EQ(result.status, 2);
		// The newline after the message makes the whole first line count, while StartsWith leaves
		// room for text after it.
		EXPECT_THAT(result.err,
			    StartsWith("sensorctl: " + std::string(line.message) + "\n"));
	}
}

TEST_F(SensorctlTest, UnusableDeviceDirectoryExitsWithOne)
{
	std::ofstream(fs::path(hostDir()) / "plain") << "not a directory";
	fs::create_directories(fs::path(hostDir()) / "empty");
	// Three ways to be no device: a path that does not exist, a plain file, and a directory with
	// nothing in it. They give 1, as the command line itself is well formed.
	for (const char *name : { "missing", "plain", "empty" }) {
		SCOPED_TRACE(name);
		Outcome result = run(
			{ "--device", (fs::path(hostDir()) / name).string(), "-c", "status" });
		EXPECT_EQ(result.status, 1);
		EXPECT_TRUE(result.results.empty());
		EXPECT_FALSE(result.err.empty());
	}
}

TEST_F(SensorctlTest, MakeDeviceRefusesANonEmptyDirectoryWithoutForce)
{
	// The first image is of another kind than the second, so finding IPC2M after --force shows
	// that the content was really replaced.
	makeDevice("dome");
	Outcome refused = run({ "make-device", device.string(), "--kind", "ipc" });
	EXPECT_EQ(refused.status, 1);
	EXPECT_THAT(refused.err, HasSubstr("--force"));
	Outcome forced = run({ "make-device", device.string(), "--kind", "ipc", "--force" });
	EXPECT_EQ(forced.status, 0) << forced.err;
	EXPECT_THAT(readHostFile(device / "mnt/mtd/code/factory_setting/machineinfo.ini"),
		    HasSubstr("IPC2M"));
}

TEST_F(SensorctlTest, DefaultDeviceIsMadeFromTheIpcImage)
{
	const fs::path cwd = fs::current_path();
	// Without --device the directory is made relative to the working directory, which the child
	// inherits. Moving into the host directory keeps it out of wherever the tests were started;
	// the old directory is restored before the checks.
	fs::current_path(hostDir());
	Outcome result = run({ "--fast", "-c", "type" });
	fs::current_path(cwd);
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_THAT(result.results, ElementsAre("=> 3"));
	EXPECT_THAT(result.err, HasSubstr("ipc"));
	EXPECT_TRUE(fs::exists(fs::path(hostDir()) / "sensor-device/sim/camera.conf"));
}

TEST_F(SensorctlTest, DebugOptionWritesTheSwitchFileAndStdinEndsMidSession)
{
	makeDevice();
	// Without -c the commands come from standard input. The comment and the blank line give no
	// result, and the last line has no newline but must still run: five lines, three results.
	Outcome result = run({ "--device", device.string(), "--fast", "--debug", "3,0" },
			     "# a comment\n\nstatus\nsim mark end\nscheme");
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_THAT(result.results, ElementsAre("=> 1", "=> ok", "=> true 0"));
	// LEVEL,ASSERT ends up as one number per line, so "3,0" becomes "3\n0\n".
	EXPECT_EQ(readHostFile(device / "mnt/mtd/sign/Debug.sign"), "3\n0\n");
}

TEST_F(SensorctlTest, StyleFollowsItsResultLineAndAMissingStyleGivesNoText)
{
	makeDevice();
	Outcome styled = session("style; status");
	EXPECT_EQ(styled.status, 0) << styled.err;
	std::vector<std::string> lines = linesOf(styled.out);
	// The style text starts on the line after a bare "=>", so the result line itself carries no
	// value.
	auto at = std::find(lines.begin(), lines.end(), "=>");
	ASSERT_NE(at, lines.end());
	ASSERT_NE(at + 1, lines.end());
	EXPECT_THAT(*(at + 1), StartsWith("<?xml"));
	EXPECT_EQ(styled.results.back(), "=> 1");

	// Without the style directory both style and list still succeed, each with a bare "=>" and no
	// text.
	fs::remove_all(device / "hd1/moduleConfig/sensorConfig/style");
	Outcome bare = session("style; list; status");
	EXPECT_EQ(bare.status, 0) << bare.err;
	EXPECT_THAT(bare.results, ElementsAre("=>", "=>", "=> 1"));
	EXPECT_EQ(bare.out.find("<?xml"), std::string::npos);
}

TEST_F(SensorctlTest, LockDropsLensCommandsAndSimStatementsReachTheIsp)
{
	makeDevice();
	// Eleven commands in one session. The same "zoom 7" is sent once under the lock and once after
	// it, with a mark before each, and the later reads meet a forced failure and a forced value.
	Outcome result
		= session("lock on; sim mark locked; zoom 7; lock off; sim mark free; zoom 7; "
			  "zoom; sim fail 1568 -5; zoom; sim value 1648 42; af-stat");
	EXPECT_EQ(result.status, 3) << "the failing zoom read: " << result.err;
	ASSERT_EQ(result.results.size(), 11u);
	EXPECT_EQ(result.results[0], "=> 0");
	// The locked zoom still answers true; that nothing was sent shows only in the journal.
	EXPECT_EQ(result.results[2], "=> true");
	EXPECT_THAT(result.results[6], StartsWith("=> true 7 "));
	EXPECT_EQ(result.results[8], kNotReadLine);
	EXPECT_EQ(result.results[10], "=> true 42");
	std::vector<std::string> free = journalAfter("free");
	EXPECT_THAT(free, Contains("ia ch=0 cmd=1568 opt=0 val=7"));
	std::vector<std::string> locked = journalAfter("locked");
	// The lines after "locked" run to the end of the journal and so include the unlocked part. A
	// count of 1 is the later zoom alone; had the locked one gone out too, it would be 2.
	EXPECT_EQ(std::count(locked.begin(), locked.end(), "ia ch=0 cmd=1568 opt=0 val=7"), 1);
}

TEST_F(SensorctlTest, DirectControlCommandsPrintTheirResultLines)
{
	makeDevice();
	// The steps share one session, so a row may depend on those above it: "shutter up" moves 5 to
	// 6, "white 1" turns the light set by "ir 1" off, and "get (34)" still reads 50 after a nosave
	// set. Insert or move rows with that in mind.
	const struct {
		const char *command;
		const char *result;
	} steps[] = {
		{ "focus far", "=> true" },
		{ "focus 300", "=> true" },
		{ "focus", "=> true 300" },
		{ "focus-mode 0", "=> true" },
		{ "focus-mode", "=> true 0" },
		{ "zoom 24576", "=> true" },
		{ "zoom", "=> true 24576 2000" },
		{ "iris 100", "=> true" },
		{ "iris", "=> true 256" },
		{ "iris down", "=> true" },
		{ "shutter", "=> true 5" },
		{ "shutter up", "=> true" },
		{ "shutter", "=> true 6" },
		{ "shutter 23", kNotDoneLine },
		{ "sim mark light", "=> ok" },
		{ "ir 1", "=> true" },
		{ "white 1", "=> true" },
		{ "ir", "=> true 0" },
		{ "white", "=> true 1" },
		{ "white-mode 1", "=> true" },
		{ "white-mode", "=> true 1" },
		{ "mirror 1", "=> true" },
		{ "mirror", "=> true 1" },
		{ "beaway", "=> true 0" },
		{ "wdr", "=> true 0" },
		{ "dn-mode 1", "=> true" },
		{ "exec 1539", "=> true 0" },
		{ "ptz 1", "=> true" },
		{ "check (1,2,3)", "=> 0 0" },
		{ "check (1,0,3)", "=> 0 (1,0,3)" },
		{ "check (1,2)", "=> 0 (1,2)" },
		{ "set (34,70) nosave", "=> 0" },
		{ "get (34)", "=> (34,50)" },
		{ "restore 99999",
		  "=> -1 (refused: the key-command map or the current scheme does not hold the "
		  "key)" },
		{ "restore-ae", "=> true" },
		{ "revert", "=> true" },
		{ "mode 0", "=> true" },
		{ "mode", "=> true 0" },
		{ "reset", "=> true" },
		{ "status", "=> 1" },
		{ "help", "=>" },
		{ "quit", "=> ok" },
	};
	std::string commands;
	std::vector<std::string> expected;
	for (const auto &step : steps) {
		commands += std::string(step.command) + "; ";
		expected.push_back(step.result);
	}
	// The status added after quit has no expected entry, so a result from it would make the lists
	// differ.
	Outcome result = session(commands + "status");
	// "shutter 23" and "restore 99999" fail without being malformed, which gives 3 rather than 2.
	EXPECT_EQ(result.status, 3) << "a false and a -1 among them: " << result.err;
	EXPECT_EQ(result.results, expected) << "nothing runs after quit";
	EXPECT_THAT(result.out, HasSubstr("\n  shutter up "));
	// The white light went on only after the infrared light went off.
	std::vector<std::string> light = journalAfter("light");
	auto irOff = std::find(light.begin(), light.end(), "ia ch=0 cmd=160 opt=0 val=0");
	auto whiteOn = std::find(light.begin(), light.end(), "ia ch=0 cmd=168 opt=0 val=1");
	// If the infrared line is missing, irOff is the end and this fails. If the white line is
	// missing, this could still pass, hence the separate check against the end below.
	EXPECT_LT(irOff, whiteOn);
	EXPECT_NE(whiteOn, light.end());
	// The nosave value 70 did reach the image processor, although get went on reporting 50.
	EXPECT_THAT(light, Contains("ia ch=0 cmd=34 opt=0 val=70"));
	// No step is a flush, yet the scheme file must be there after the run.
	EXPECT_TRUE(fs::exists(device / "mnt/mtd/code/config_file/sensor0.cfg"));
}

TEST_F(SensorctlTest, TimeOptionFixesTheClockUntilSimTimeMovesIt)
{
	makeDevice();
	// Scheme 0 holds 08:00-18:00 and scheme 1 18:00-23:59, both on the schedule.
	const std::string schedule = "scheme 1; set (8000,1)(8001,18)(8002,0)(8003,23)(8004,59); "
				     "scheme 0; set (8000,1)(8001,8)(8002,0)(8003,18)(8004,0); ";
	// Scheme 1 is filled first and scheme 0 last, so each run starts its wait in scheme 0. The
	// 21:30 case therefore has to show a real switch.
	const struct {
		const char *time;
		const char *scheme;
	} cases[] = { { "12:00", "=> true 0" }, { "21:30", "=> true 1" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.time);
		Outcome result
			= session(schedule + "wait 1; scheme; sim time 09:00; wait 1; scheme",
				  { "--time", c.time });
		EXPECT_EQ(result.status, 0) << result.err;
		// Four set-up commands take results 0 to 3. Result 5 is the scheme at the fixed time and
		// result 8 the scheme after the clock moved to 09:00, which lies in scheme 0's hours in
		// both cases.
		ASSERT_EQ(result.results.size(), 9u);
		EXPECT_EQ(result.results[5], c.scheme);
		EXPECT_EQ(result.results[8], "=> true 0");
	}
}

TEST_F(SensorctlTest, ChannelOptionPicksTheModuleAndTheIaChannel)
{
	// The N-th module of the hardware serves channel N; one without its own takes the first.
	const struct {
		const char *kind;
		int channel;
		const char *type;
	} cases[] = { { "ipc", 1, "=> 3" }, { "ipc", 2, "=> 3" }, { "thermal", 2, "=> 12" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.channel));
		device = fs::path(hostDir()) / (c.kind + std::to_string(c.channel));
		makeDevice(c.kind);
		Outcome result = session("type; sim mark ch; set (34,61)",
					 { "--channel", std::to_string(c.channel) });
		EXPECT_EQ(result.status, 0) << result.err;
		ASSERT_FALSE(result.results.empty());
		EXPECT_EQ(result.results[0], c.type);
		// Channels count from 1 on the command line and from 0 in the journal, so --channel 2 must
		// show as "ia ch=1". That holds for ipc channel 2 as well, although it reports the first
		// module's type.
		EXPECT_THAT(journalAfter("ch"),
			    Contains("ia ch=" + std::to_string(c.channel - 1)
				     + " cmd=34 opt=0 val=61"));
	}
}

TEST_F(SensorctlTest, SchemeCommandTakesTheSchemesTheControllerKeeps)
{
	// init keeps at most 64 user schemes, whatever the module's detail text asks for.
	for (const char *count : { "1000", "-1" }) {
		// One count far above the limit and one negative; both must end in the same range of 0 to
		// 64.
		SCOPED_TRACE(count);
		device = fs::path(hostDir()) / (std::string("schemes") + count);
		makeDevice();
		const fs::path modules = device / "hd1/moduleConfig/moduleConfig.xml";
		// The text is read completely before the stream below opens, and so empties, the same
		// file.
		const std::string text
			= std::regex_replace(readHostFile(modules), std::regex("max_scheme=4"),
					     std::string("max_scheme=") + count);
		std::ofstream(modules) << text;
		Outcome result = session("scheme 64; scheme 65; scheme 0");
		// The 2 comes from "scheme 65" alone; 64, the upper bound, is accepted.
		EXPECT_EQ(result.status, 2) << result.err;
		EXPECT_THAT(result.results,
			    ElementsAre("=> true",
					StartsWith("=> error: N must be an integer from 0 "
						   "to 64"),
					"=> true"));
	}
}

TEST_F(SensorctlTest, NamesAndNumbersGiveTheSameJournalAndAnswers)
{
	// The same three values written as key numbers, as names, and as a mix with key_34 and an
	// option label. The label is given in lower case, so its lookup must not depend on case.
	const struct {
		const char *dir;
		const char *set;
		const char *get;
	} forms[] = {
		{ "numbers", "set (34,60)(49,7)(2384,3)", "get 34 49,2384" },
		{ "names", "set brightness=60, max_shutter=7 mirror=3",
		  "get brightness,max_shutter mirror" },
		{ "labels", "set key_34=60 (49,7) mirror=\"rotate 180\"",
		  "get key_34 max_shutter 2384" },
	};
	std::vector<std::string> journals[std::size(forms)];
	for (std::size_t i = 0; i < std::size(forms); ++i) {
		SCOPED_TRACE(forms[i].dir);
		device = fs::path(hostDir()) / forms[i].dir;
		makeDevice();
		Outcome result = session(std::string("sim mark set; ") + forms[i].set
					 + "; sim mark done; " + forms[i].get
					 + "; get (34,max_shutter,2384); set brightness=70 nosave; "
					   "get brightness");
		EXPECT_EQ(result.status, 0) << result.err;
		// The last two results belong to the nosave set: it succeeds, but brightness still reads
		// 60.
		EXPECT_THAT(result.results,
			    ElementsAre("=> ok", "=> 0", "=> ok",
					"=> brightness=60 max_shutter=7 mirror=3",
					"=> (34,60)(49,7)(2384,3)", "=> 0", "=> brightness=60"));
		// Keeps the lines between the two marks, which are those caused by the set alone.
		journals[i] = journalAfter("set");
		journals[i].erase(std::find(journals[i].begin(), journals[i].end(), "mark done"),
				  journals[i].end());
	}
	// Numbers and names must match line for line, reads included, so this comparison comes before
	// the reads are removed. The label form is compared only afterwards.
	EXPECT_EQ(journals[1], journals[0]);
	// A set reads the live style (and an option label is looked up in it), which
	// asks the ISP for its ranges first; what is sent is the same.
	for (std::vector<std::string> &journal : journals)
		std::erase_if(journal, [](const std::string &line) {
			return line.find(" opt=1 ") != std::string::npos
				|| line.find(" opt=2 ") != std::string::npos;
		});
	// Three values give four lines, because the mirror value is sent both to the video side and to
	// the image processor.
	EXPECT_THAT(journals[0],
		    ElementsAre("ia ch=0 cmd=34 opt=0 val=60", "ia ch=0 cmd=49 opt=0 val=7",
				"video ch=1 code=2384 val=3", "ia ch=0 cmd=2384 opt=0 val=3"));
	EXPECT_EQ(journals[2], journals[0]);
}

TEST_F(SensorctlTest, MisspeltNamesOfferTheNearestNames)
{
	makeDevice();
	// Offers ending in "?" require that name to stand last in the suggestion; those without it
	// leave room for further names.
	const struct {
		const char *command;
		const char *offer;
	} cases[] = {
		{ "get brightnes", "did you mean brightness?" },
		{ "set max_shuter=5", "did you mean max_shutter" },
		{ "restore mirorr", "did you mean mirror" },
		{ "get qqqqqqqq", "(try list)" },
		{ "lsit", "did you mean list?" },
		{ "help flsuh", "did you mean flush?" },
		// Longer than every control name: no misspelling of one.
		{ "get white_manual_strg_medium_", "(try list)" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.command);
		Outcome result = session(c.command);
		EXPECT_EQ(result.status, 2);
		ASSERT_EQ(result.results.size(), 1u);
		EXPECT_THAT(result.results[0], HasSubstr(c.offer));
	}
}

TEST_F(SensorctlTest, SetRefusesValuesOutsideTheLiveRangesAndSendsNothing)
{
	makeDevice();
	// The rows run in order in one session. "sim dynamic" in the middle shortens the iris list, so
	// 2048, listed as allowed in an earlier message, is refused afterwards, while 512 still
	// passes.
	const struct {
		const char *command;
		const char *result;
	} steps[] = {
		{ "set brightness=2147483647",
		  "=> error: brightness must be from 0 to 100, not 2147483647" },
		{ "set brightness=101", "=> error: brightness must be from 0 to 100, not 101" },
		{ "set (34,-1) nosave", "=> error: brightness must be from 0 to 100, not -1" },
		{ "set scheme_start_hour=99",
		  "=> error: scheme_start_hour must be from 0 to 23, not 99" },
		{ "set iris_position=768",
		  "=> error: iris_position must be one of the ISP's allowed values 256, 512, 1024, "
		  "2048, 4096, 8192, 16384, 25600, not 768" },
		{ "set mirror=99",
		  "=> error: mirror must be one of 0 (Normal), 1 (Horizontal), 2 (Vertical), 3 "
		  "(Rotate 180), not 99" },
		{ "set fix_shutter=2", "=> error: fix_shutter must be one of 5 (1/25), 6 (1/30)" },
		// One refused value keeps the whole text from the controller.
		{ "set brightness=60 mirror=99", "=> error: mirror must be one of" },
		{ "sim dynamic 82 default=512 items=256,512", "=> ok" },
		{ "set iris_position=2048",
		  "=> error: iris_position must be one of the ISP's allowed values 256, 512, not "
		  "2048" },
		{ "sim mark allowed", "=> ok" },
		{ "set brightness=100 iris_position=512 mirror=3 (8001,23)", "=> 0" },
		{ "set (34,0) nosave", "=> 0" },
	};
	// This first mark takes result 0, which is why row i is compared with result i + 1 and one
	// more result than rows is expected.
	std::string commands = "sim mark refused";
	for (const auto &step : steps)
		commands += std::string("; ") + step.command;
	Outcome result = session(commands);
	EXPECT_EQ(result.status, 2) << result.err;
	ASSERT_EQ(result.results.size(), std::size(steps) + 1) << result.out;
	for (std::size_t i = 0; i < std::size(steps); ++i)
		EXPECT_THAT(result.results[i + 1], StartsWith(steps[i].result)) << steps[i].command;
	std::vector<std::string> refused = journalAfter("refused");
	// Cuts the journal at the second mark, leaving the refused part. Reads are allowed there,
	// since the live ranges have to be asked for, but no opt=0 line, which is how a sent value
	// appears.
	refused.erase(std::find(refused.begin(), refused.end(), "mark allowed"), refused.end());
	for (const std::string &line : refused)
		EXPECT_EQ(line.find(" opt=0 "), std::string::npos) << "sent: " << line;
	EXPECT_THAT(journalAfter("allowed"),
		    IsSupersetOf({ "ia ch=0 cmd=34 opt=0 val=100", "ia ch=0 cmd=82 opt=0 val=512",
				   "ia ch=0 cmd=2384 opt=0 val=3", "ia ch=0 cmd=34 opt=0 val=0" }));
	Outcome json = session("set mirror=99", { "--json" });
	EXPECT_EQ(json.status, 2);
	nlohmann::json line = nlohmann::json::parse(json.out);
	EXPECT_FALSE(line.at("ok").get<bool>());
	EXPECT_THAT(line.at("error").get<std::string>(), StartsWith("mirror must be one of 0"));
}

TEST_F(SensorctlTest, AHugeUnknownNameIsAnsweredWithoutASuggestionSearch)
{
	makeDevice();
	// 1 << 20 is 1,048,576 characters. The commands go through standard input because Linux does
	// not accept a single program argument of that length.
	const std::string name(1 << 20, 'q');
	Outcome result = run({ "--device", device.string() },
			     "get " + name + "\nset " + name + "=1\n" + name + "\n");
	EXPECT_EQ(result.status, 2);
	// Each of the three lines still gets its own short answer: two for unknown controls and one
	// for an unknown command.
	ASSERT_EQ(result.results.size(), 3u);
	EXPECT_THAT(result.results[0],
		    AllOf(StartsWith("=> error: unknown control"), EndsWith("(try list)")));
	EXPECT_THAT(result.results[1], EndsWith("(try list)"));
	EXPECT_THAT(result.results[2],
		    AllOf(StartsWith("=> error: unknown command"), EndsWith("(try help)")));
}

TEST_F(SensorctlTest, SetRawHandsAnyTextToThePairReader)
{
	makeDevice();
	// The set command rejects text around a pair, but set-raw takes x(34,55)y and applies the 55.
	// With nosave the 56 is sent while the kept value stays 55.
	Outcome result = session("sim mark raw; set-raw x(34,55)y; get brightness; "
				 "set-raw (34,56) nosave; get brightness");
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_THAT(result.results,
		    ElementsAre("=> ok", "=> 0", "=> brightness=55", "=> 0", "=> brightness=55"));
	EXPECT_THAT(journalAfter("raw"), Contains("ia ch=0 cmd=34 opt=0 val=56"));
}

TEST_F(SensorctlTest, JsonPrintsOneObjectPerCommandAndTheTraceGoesToStderr)
{
	makeDevice();
	// The last command holds the byte 0xff, which is not valid UTF-8; its answer must still be a
	// line that parses as JSON.
	Outcome result = session("status; get brightness; set brightness=61; get (34); bogus; "
				 "range 49; style; zoom; sim mark x; set \"\xff\"",
				 { "--json" });
	EXPECT_EQ(result.status, 2);
	std::vector<nlohmann::json> lines;
	// parse throws on anything but JSON, so a stray trace line on standard output would fail the
	// test here.
	for (const std::string &line : linesOf(result.out))
		lines.push_back(nlohmann::json::parse(line));
	ASSERT_EQ(lines.size(), 10u) << result.out;
	for (const nlohmann::json &line : lines) {
		EXPECT_TRUE(line.at("command").is_string());
		// For these ten commands a line has either "result" or "error", matching its "ok". A
		// well-formed command that fails has another form, checked in the exit status test.
		EXPECT_EQ(line.contains("result"), line.at("ok").get<bool>()) << line;
		EXPECT_EQ(line.contains("error"), !line.at("ok").get<bool>()) << line;
	}
	EXPECT_EQ(lines[0].at("command"), "status");
	EXPECT_EQ(lines[0].at("result"), 1);
	EXPECT_EQ(lines[1].at("result"), nlohmann::json({ { "brightness", 50 } }));
	EXPECT_EQ(lines[2].at("result"), 0);
	// The answer uses the key as it was asked for: "34" here, but "brightness" for the get by
	// name.
	EXPECT_EQ(lines[3].at("result"), nlohmann::json({ { "34", 61 } }));
	EXPECT_THAT(lines[4].at("error").get<std::string>(), HasSubstr("bogus"));
	EXPECT_EQ(lines[5].at("result").at("default"), 5);
	// The values 0 to 22 make 23 entries.
	EXPECT_EQ(lines[5].at("result").at("values").size(), 23u);
	EXPECT_THAT(lines[6].at("result").get<std::string>(), StartsWith("<?xml"));
	EXPECT_EQ(lines[7].at("result").at("ratio"), 1000);
	EXPECT_EQ(lines[8].at("result"), "ok");
	EXPECT_FALSE(lines[9].at("ok").get<bool>());
	// The library's own lines ("@@ out_Parameters ...") are on standard error.
	EXPECT_THAT(result.err, HasSubstr("@@ out_Parameters"));
}

TEST_F(SensorctlTest, FileFaultsShowAFailedFlushAndAPowerCut)
{
	makeDevice();
	// The value 60 is set before the fault. The first flush fails with 508 and keeps it in memory,
	// so the flush after "sim fault off" can still save it for the sessions below.
	Outcome full = session("set (34,60); sim fault write nospace; flush; mirror 1; "
			       "sim fault off; flush");
	EXPECT_EQ(full.status, 3) << full.err;
	EXPECT_THAT(
		full.results,
		ElementsAre("=> 0", "=> ok",
			    "=> 508 (not saved: the scheme file could not be replaced durably "
			    "(full or read-only flash, an I/O error); it keeps its old content, "
			    "or the new one when only the directory sync failed; the values "
			    "stay in memory)",
			    kNotDoneLine, "=> ok", "=> 0"));

	// A cut before the rename ends the run, saying so; the next one finds the old value.
	Outcome cut = session("set (34,61); sim fault rename powercut; flush");
	EXPECT_EQ(cut.status, 86) << cut.err;
	EXPECT_THAT(cut.err, HasSubstr("sim: power cut: the process ends with exit status 86"));
	// The 61 was set but the cut came before the rename, so the last flushed 60 must be read back.
	Outcome after = session("get (34)");
	EXPECT_EQ(after.status, 0) << after.err;
	EXPECT_THAT(after.results, ElementsAre("=> (34,60)"));
	// Looks for leftover temporary files after the following run, not right after the cut, so that
	// run has had its chance to remove them.
	for (const auto &entry : fs::directory_iterator(device / "mnt/mtd/code/config_file"))
		EXPECT_EQ(entry.path().filename().string().find(".sns-tmp-"), std::string::npos)
			<< entry.path();
}

TEST_F(SensorctlTest, ExitStatusTellsAFailedCommandFromAMalformedOne)
{
	makeDevice();
	// A malformed command outranks a failed one: "restore 99999; bogus" gives 2, not 3. Each row
	// runs as text and as JSON and must end with the same status.
	const struct {
		const char *commands;
		int status;
	} runs[] = {
		{ "status; get brightness; flush", 0 },
		{ "restore 99999; status", 3 },
		{ "sim fault write nospace; flush", 3 },
		{ "sim fail 12 -5; get brightness key_12", 3 },
		{ "sim fail 2816 -5; check (1,0,3)", 3 },
		{ "bogus; status", 2 },
		{ "restore 99999; bogus", 2 },
	};
	for (const auto &run : runs) {
		for (const bool json : { false, true }) {
			Outcome result = session(run.commands,
						 json ? std::vector<std::string>{ "--json" }
						      : std::vector<std::string>{});
			EXPECT_EQ(result.status, run.status)
				<< run.commands << (json ? " --json" : "");
		}
	}

	// The image processor's failing answer to a test command is a failure too.
	EXPECT_THAT(session("sim fail 2816 -5; check (1,0,3)").results,
		    ElementsAre("=> ok", "=> -5 (1,0,3) (failed with result -5)"));

	// For scripts a failure is "ok" false with its meaning; a malformed line has "error".
	Outcome json = session("sim fault write nospace; flush; bogus", { "--json" });
	std::vector<nlohmann::json> lines;
	for (const std::string &line : linesOf(json.out))
		lines.push_back(nlohmann::json::parse(line));
	ASSERT_EQ(lines.size(), 3u) << json.out;
	EXPECT_FALSE(lines[1].at("ok").get<bool>());
	// A failed command keeps its numeric result and adds a meaning, whereas the malformed one
	// after it has an error and no result.
	EXPECT_EQ(lines[1].at("result"), 508);
	EXPECT_EQ(lines[1].at("meaning").at("name"), "not_written");
	EXPECT_FALSE(lines[1].contains("error"));
	EXPECT_FALSE(lines[2].at("ok").get<bool>());
	EXPECT_TRUE(lines[2].contains("error"));
	EXPECT_FALSE(lines[2].contains("result"));
}

TEST_F(SensorctlTest, ListShowsEveryControlOfTheStyleWithRangesValuesAndTheIspLists)
{
	const struct {
		const char *kind;
		int channel;
		std::size_t ranged; ///< controls with a published range on this image
	} images[] = { { "ipc", 1, 4 }, { "dome", 1, 4 }, { "thermal", 2, 0 }, { "lpr", 1, 4 } };
	// Keys whose ranges are expected under "allowed", provided the image's configuration has a
	// list for them on this channel.
	const std::vector<int> published = { 49, 50, 82, 1537 };
	for (const auto &image : images) {
		SCOPED_TRACE(std::string(image.kind) + " " + std::to_string(image.channel));
		device = fs::path(hostDir()) / (image.kind + std::to_string(image.channel));
		makeDevice(image.kind);
		const std::vector<std::string> channel
			= { "--channel", std::to_string(image.channel) };
		// Brightness is set to 60 but not flushed, so this listing shows 60 while the JSON
		// listing, a new run, shows 50 again.
		Outcome text = session("set brightness=60; list; style", channel);
		ASSERT_EQ(text.status, 0) << text.err;
		std::vector<std::string> lines = linesOf(text.out);
		auto list = std::find(lines.begin(), lines.end(), "=>");
		ASSERT_NE(list, lines.end());
		// The last bare "=>" line belongs to style, the final command; the one from list comes
		// earlier. Adding 4 skips the length of "\n=>\n".
		const std::string style = text.out.substr(text.out.rfind("\n=>\n") + 4);
		EXPECT_THAT(lines,
			    Contains("brightness 34 (slider) : min=0 max=100 step=1 default=50 "
				     "value=60 \"Brightness\""));
		EXPECT_THAT(lines, Contains(StartsWith("tab picture \"Picture\"")));

		Outcome json
			= session("list", { "--json", "--channel", std::to_string(image.channel) });
		ASSERT_EQ(json.status, 0) << json.err;
		const nlohmann::json controls = nlohmann::json::parse(json.out).at("result");
		std::vector<int> keys;
		for (const nlohmann::json &control : controls) {
			keys.push_back(control.at("key"));
			EXPECT_TRUE(control.at("tab_label").is_string());
			if (control.at("key") == 34) {
				EXPECT_EQ(control,
					  nlohmann::json::parse(
						  R"({"tab":"picture","tab_label":"Picture",
							   "name":"brightness","key":34,"type":"slider",
							   "min":0,"max":100,"step":1,"default":50,
							   "value":50,"label":"Brightness"})"));
			}
		}
		EXPECT_EQ(keys, styleControlIds(style)) << "every control, in style order";

		// The configuration counts channels from 0, the command line from 1.
		const auto items = dynamicItems(image.kind, image.channel - 1);
		std::size_t ranged = 0;
		for (const nlohmann::json &control : controls) {
			const int key = control.at("key");
			const bool isPublished = std::count(published.begin(), published.end(), key)
				&& items.count(key);
			EXPECT_EQ(control.contains("allowed"), isPublished) << key;
			if (!isPublished)
				continue;
			++ranged;
			EXPECT_EQ(control.at("allowed").get<std::vector<int>>(), items.at(key))
				<< key;
		}
		// The fixed count guards the loop above: if no lists were read from the configuration and
		// none were shown, the two sides would agree without testing anything.
		EXPECT_EQ(ranged, image.ranged);
	}
}

TEST_F(SensorctlTest, ListShowsOptionsAndTheCurrentSchemesValue)
{
	makeDevice();
	// Scheme 1 gets brightness 40 before the switch back to scheme 0, so the listing must show the
	// untouched 50 along with the mirror and shutter values set in scheme 0.
	Outcome result = session("set mirror=\"Rotate 180\" max_shutter=9; scheme 1; "
				 "set brightness=40; scheme 0; list");
	EXPECT_EQ(result.status, 0) << result.err;
	std::vector<std::string> lines = linesOf(result.out);
	auto mirror = std::find(lines.begin(), lines.end(),
				"mirror 2384 (combo) : default=0 value=3 \"Mirror\"");
	ASSERT_NE(mirror, lines.end());
	// The four option lines directly follow the control's own line; the label "Rotate 180" was
	// stored as value 3.
	EXPECT_THAT(std::vector<std::string>(mirror + 1, mirror + 5),
		    ElementsAre("    0: Normal", "    1: Horizontal", "    2: Vertical",
				"    3: Rotate 180"));
	EXPECT_THAT(lines,
		    Contains("brightness 34 (slider) : min=0 max=100 step=1 default=50 "
			     "value=50 \"Brightness\""));
	EXPECT_THAT(lines,
		    Contains(StartsWith("max_shutter 49 (combo) : default=5 value=9 "
					"allowed=0,1,2,")));
	// A button line shows no value or default, just its label.
	EXPECT_THAT(lines, Contains("iris_up 17 (button) : \"Iris open\""));
}

TEST_F(SensorctlTest, HelpExplainsEachCommandWithAnExampleThatRuns)
{
	makeDevice();
	Outcome all = session("help");
	ASSERT_EQ(all.status, 0) << all.err;
	std::vector<std::string> names;
	for (const std::string &line : linesOf(all.out)) {
		if (!line.starts_with("  "))
			continue;
		// Takes the word after the two-space indent: "  shutter up " gives "shutter". Commands
		// listed in several forms are collected once.
		std::string name = line.substr(2, line.find(' ', 2) - 2);
		if (std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	}
	ASSERT_THAT(names, Contains("list"));
	std::string helps;
	for (const std::string &name : names)
		helps += "help " + name + "; ";
	Outcome each = session(helps);
	ASSERT_EQ(each.status, 0) << each.err;
	std::vector<std::string> examples;
	// The prefix is 11 characters long, which is what substr skips to leave the bare example.
	for (const std::string &line : linesOf(each.out))
		if (line.starts_with("      e.g. "))
			examples.push_back(line.substr(11));
	EXPECT_THAT(examples, Contains("set brightness=60 mirror=\"Rotate 180\""));
	// Every example is a well-formed command; quit comes last.
	std::stable_partition(examples.begin(), examples.end(),
			      [](const std::string &example) { return example != "quit"; });
	std::string script;
	for (const std::string &example : examples)
		script += example + "; ";
	// The examples run in one session, in help order, and must each succeed from the state left by
	// the ones before.
	Outcome run = session(script);
	EXPECT_EQ(run.status, 0) << run.err;
	// One result per example also shows that none was skipped, which a quit before the end would
	// have caused.
	EXPECT_EQ(run.results.size(), examples.size());
}

TEST_F(SensorctlTest, ASecondSessionOnTheSameDeviceExitsWithOneAtOnce)
{
	makeDevice();
	Running first(commandLine({ "--device", device.string(), "--fast" }) + " 2>/dev/null",
		      false);
	first.send("set brightness=60\n");
	// Waiting for the answer makes sure the first session has the device before the second one
	// starts.
	ASSERT_TRUE(first.waitFor("=> 0\n")) << first.output;

	Outcome second = session("set brightness=70; flush");
	EXPECT_EQ(second.status, 1);
	EXPECT_TRUE(second.results.empty());
	EXPECT_THAT(second.err, HasSubstr(device.string()));
	EXPECT_THAT(second.err, HasSubstr("in use"));
	// --force overrides a directory that is not empty, but not one that is in use.
	Outcome made = run({ "make-device", device.string(), "--force" });
	EXPECT_EQ(made.status, 1);
	EXPECT_THAT(made.err, HasSubstr("in use"));

	first.send("flush\n");
	// The "=> 0" of the set was consumed by the earlier wait, so this one needs the answer to
	// flush.
	ASSERT_TRUE(first.waitFor("=> 0\n")) << first.output;
	EXPECT_EQ(first.finish(), 0);
	// The first session's flush stands, and the lock went with it.
	Outcome third = session("get brightness");
	EXPECT_EQ(third.status, 0) << third.err;
	EXPECT_THAT(third.results, ElementsAre("=> brightness=60"));
}

TEST_F(SensorctlTest, ALockHeldOnTheDeviceDirectoryKeepsTheDeviceUntouched)
{
	makeDevice();
	// flock works on a directory opened for reading. Its lock belongs to this open, so sensorctl's
	// own attempt conflicts with it even though it is started from this process.
	int fd = ::open(device.c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	// LOCK_NB makes a lock held elsewhere fail the test at once instead of blocking it.
	ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
	Outcome refused = session("set (34,61); flush");
	::close(fd);
	EXPECT_EQ(refused.status, 1);
	EXPECT_THAT(refused.err, HasSubstr("device directory " + device.string() + " is in use"));
	// The refusal must come before anything is written, so neither the scheme file nor the journal
	// may exist.
	EXPECT_FALSE(fs::exists(device / "mnt/mtd/code/config_file/sensor0.cfg"));
	EXPECT_FALSE(fs::exists(device / "sim/journal"));
}

TEST_F(SensorctlTest, TerminalSessionCompletesNamesAndKeepsAHistory)
{
	makeDevice();
	// A private HOME keeps the history out of the real user's home and makes sure the first
	// session starts with none.
	const fs::path home = fs::path(hostDir()) / "home";
	fs::create_directories(home);
	const std::string command = "env HOME=" + quoted(home) + " TERM=xterm "
		+ commandLine({ "--device", device.string(), "--fast" }) + " 2>/dev/null";
	// Keys typed at the prompt and the answer they give. The editor may take the terminal
	// only after its prompt, so each line waits for it to read key by key.
	auto type = [](Running &session, const std::string &keys, const std::string &answer) {
		ASSERT_TRUE(session.waitFor("sensor> ")) << session.output;
		ASSERT_TRUE(session.waitForKeyMode()) << session.output;
		session.send(keys);
		// The terminal turns a newline into "\r\n", so answers end differently here than through a
		// pipe.
		EXPECT_TRUE(session.waitFor(answer + "\r\n")) << session.output;
	};
	{
		// The first session ends within its own block: the second needs the device free and the
		// history written.
		Running first(command, true);
		type(first, "sta\t\r", "=> 1");
		// Tab has to complete "brigh" to the name and add the "=", since the keys that follow are
		// just 61.
		type(first, "set brigh\t61\r", "=> 0");
		type(first, "flu\t\r", "=> 0");
		type(first, "get brig\t\r", "=> brightness=61");
		type(first, "quit\r", "=> ok");
		EXPECT_EQ(first.finish(), 0) << first.output;
	}
	const std::string history = readHostFile(home / ".sensorctl_history");
	EXPECT_THAT(history, HasSubstr("status"));
	EXPECT_THAT(history, HasSubstr("brightness=61"));

	// Ctrl-P steps back through the earlier session's lines: quit, then the get.
	Running second(command, true);
	// The 61 appears in a new process because the first session flushed it; the recalled get
	// merely reads it.
	type(second, "\x10\x10\r", "=> brightness=61");
	type(second, "quit\r", "=> ok");
	EXPECT_EQ(second.finish(), 0) << second.output;
}
