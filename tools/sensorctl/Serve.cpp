#include "tools/sensorctl/Serve.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "controller/ISensorController.h"
#include "platform/ModuleConfigure.h"
#include "sim/sim.h"
#include "tools/control/Controls.h"
#include "tools/sensorctl/CommandTable.h"
#include "tools/sensorctl/Device.h"
#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JobQueue.h"
#include "tools/sensorctl/JournalFeed.h"
#include "tools/sensorctl/ServeEvents.h"
#include "tools/sensorctl/Session.h"
#include "tools/sensorctl/WebServer.h"

namespace {

/// How often the session thread looks at the signals and the clock between jobs.
constexpr auto kIdleInterval = std::chrono::milliseconds(100);
constexpr long kSecond = 1000;

/// The web page's session: commands run on the thread that serves the jobs.
class ServeSession : public WebSession
{
public:
	ServeSession(Context &context, JobQueue &jobs, JournalFeed &journal)
		: m_context(context), m_jobs(jobs), m_journal(journal)
	{
	}

	Outcome run(const std::vector<std::string> &commands) override
	{
		Outcome outcome;
		const bool ran = m_jobs.call([&] {
			for (const std::string &command : commands) {
				if (m_context.quit)
					break;
				outcome.results.push_back(runOne(command, outcome));
				if (outcome.kind == Outcome::Kind::malformed)
					break;
			}
			// What the commands changed goes out with this request.
			m_context.controls.changed();
			m_journal.publish();
		});
		if (!ran)
			outcome.kind = Outcome::Kind::closed;
		return outcome;
	}

	Json state() override { return stateJson(m_context.controls.readState()); }

	std::string style() override { return m_context.controller.getUIStyleFile(); }

private:
	Json runOne(const std::string &command, Outcome &outcome)
	{
		Json result = runJson(m_context, command);
		if (!result["ok"].get<bool>()) {
			outcome.kind = Outcome::Kind::malformed;
			outcome.error
				= "\"" + command + "\": " + result["error"].get<std::string>();
		}
		return result;
	}

	Context &m_context;
	JobQueue &m_jobs;
	JournalFeed &m_journal;
};

/// SIGINT and SIGTERM, blocked in this thread and every thread it starts,
/// so that they stay pending until the session thread looks for them.
sigset_t blockStopSignals()
{
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	std::signal(SIGPIPE, SIG_IGN);
	return signals;
}

bool stopRequested(const sigset_t &signals)
{
	const timespec now{ 0, 0 };
	return sigtimedwait(&signals, nullptr, &now) > 0;
}

/// Lets one simulated second pass for each real second, as on a camera.
class LiveClock
{
public:
	void tick()
	{
		const auto now = std::chrono::steady_clock::now();
		if (now - m_last < std::chrono::seconds(1))
			return;
		m_last = now;
		sim::advance(kSecond);
	}

private:
	std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

} // namespace

int runServe(const SessionOptions &options, const ServeOptions &serve)
{
	DeviceLock lock;
	ModuleConfigure module;
	if (const int status = prepareSession(options, lock, module); status != kExitOk)
		return status;
	const sigset_t stopSignals = blockStopSignals();
	std::unique_ptr<ISensorController> controller = startController(options, module);
	Controls controls(*controller, options.channel, schemeCount(module));
	Context context{ *controller, controls, waitScale(options), schemeCount(module) };
	EventHub hub;
	// The page's events: pushed by the control layer after each request, and
	// after a scheme switch of the scheme thread, which the idle look finds.
	ServeEvents events(hub);
	controls.addObserver(events);
	JournalFeed journal(hub);
	JobQueue jobs;
	ServeSession session(context, jobs, journal);
	WebServer server(session, hub, randomToken());
	std::string error;
	if (!server.bind(serve.listen, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		controller->uinit();
		return kExitDevice;
	}
	controls.describe();
	controls.changed();
	journal.publish();
	std::thread listener([&] { server.serve(); });
	std::fprintf(stderr, "sensorctl: serving http://%s/\n",
		     hostAndPort(server.address()).c_str());
	LiveClock clock;
	jobs.serve(kIdleInterval, [&] {
		if (context.quit || stopRequested(stopSignals))
			jobs.close();
		clock.tick();
		controls.look();
		journal.publish();
	});
	hub.close();
	server.stop();
	listener.join();
	controller->uinit();
	return kExitOk;
}
