#include "tools/sensorctl/Serve.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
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
#include "tools/sensorctl/OnvifServer.h"
#include "tools/sensorctl/ServeEvents.h"
#include "tools/sensorctl/Session.h"
#include "tools/sensorctl/WebServer.h"
#include "tools/sensorctl/WorkState.h"

namespace {

/// How often the session thread looks at the signals and the clock between jobs.
constexpr auto kIdleInterval = std::chrono::milliseconds(100);
constexpr long kSecond = 1000;

bool stopRequested(const sigset_t &signals)
{
	const timespec now{ 0, 0 };
	return sigtimedwait(&signals, nullptr, &now) > 0;
}

/// The web page's session: commands run on the thread that serves the jobs,
/// one request after the other; a long command lets the requests that wait
/// run between its slices.
class ServeSession : public WebSession
{
public:
	ServeSession(Context &context, JobQueue &jobs, JournalFeed &journal, WorkState &work,
		     const sigset_t &stopSignals)
		: m_context(context), m_jobs(jobs), m_journal(journal), m_work(work),
		  m_stopSignals(stopSignals)
	{
	}

	void run(std::vector<std::string> commands, std::function<void(Outcome)> done) override
	{
		// The state lists the waiting requests in the order the queue runs them.
		std::unique_lock queueing(m_queueing);
		const std::uint64_t ticket = m_work.queued(commands);
		auto dropped = [this, ticket, done] {
			m_work.left(ticket);
			Outcome outcome;
			outcome.kind = Outcome::Kind::closed;
			done(std::move(outcome));
		};
		auto job = [this, ticket, commands = std::move(commands), done, dropped] {
			// A stop signal that came while it waited ends the session first.
			if (stopping()) {
				m_jobs.close();
				return dropped();
			}
			m_work.left(ticket);
			Outcome outcome = runAll(commands);
			// A quit or a stop signal ends the session here: the requests
			// that wait get 503 instead of running after it.
			if (stopping())
				m_jobs.close();
			// What the commands changed goes out with this request.
			m_context.controls.changed();
			m_journal.publish();
			done(std::move(outcome));
		};
		if (!m_jobs.post(std::move(job), dropped)) {
			queueing.unlock();
			dropped();
		}
	}

	Json state() override
	{
		Json state = stateJson(m_context.controls.readState());
		state["jobs"] = m_work.json();
		return state;
	}

	std::string style() override { return m_context.controller.getUIStyleFile(); }

	/// Between the slices of a long command: shows it as running, lets the
	/// waiting requests run, looks around and for a stop; false ends the command.
	bool betweenSlices()
	{
		if (stopping())
			return false;
		m_work.setRunning(m_running.back());
		m_jobs.runWaiting();
		lookAround();
		return !stopping();
	}

	/// Between requests and slices: a switch of the scheme thread, the
	/// clock's minute and the new journal lines go out.
	void lookAround()
	{
		m_context.controls.look();
		m_journal.publish();
	}

private:
	/// Whether the session ends: a "quit" ran or a stop signal came.
	bool stopping()
	{
		if (!m_context.quit && stopRequested(m_stopSignals))
			m_context.quit = true;
		return m_context.quit;
	}

	Outcome runAll(const std::vector<std::string> &commands)
	{
		Outcome outcome;
		try {
			for (const std::string &command : commands) {
				if (stopping())
					break;
				outcome.results.push_back(runOne(command, outcome));
				if (outcome.kind == Outcome::Kind::malformed)
					break;
			}
		} catch (const std::exception &e) {
			outcome.kind = Outcome::Kind::failed;
			outcome.error = std::string("internal error: ") + e.what();
		}
		return outcome;
	}

	Json runOne(const std::string &command, Outcome &outcome)
	{
		// A command runs inside the slices of another only from betweenSlices(),
		// so the one below it, when there is one, is a long one.
		m_running.push_back(command);
		JsonRun run = runJson(m_context, command);
		m_running.pop_back();
		m_work.setRunning(m_running.empty() ? std::string() : m_running.back());
		if (run.end == CommandEnd::Malformed) {
			outcome.kind = Outcome::Kind::malformed;
			outcome.error
				= "\"" + command + "\": " + run.line["error"].get<std::string>();
		}
		return run.line;
	}

	Context &m_context;
	JobQueue &m_jobs;
	JournalFeed &m_journal;
	WorkState &m_work;
	const sigset_t &m_stopSignals;
	/// Held from a request's entry in the state to its place in the queue.
	std::mutex m_queueing;
	/// The commands that run, each inside the slices of the one before it.
	std::vector<std::string> m_running;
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

/// The users of the ONVIF services when serve offers them; false when their file
/// cannot be used.
bool readOnvifUsers(const ServeOptions &serve, onvif::UserList &users)
{
	std::string error;
	if (!serve.onvif || onvif::readUsersFile(serve.onvifUsers, users, error))
		return true;
	std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
	return false;
}

/// Stops both servers. Each gives its answers their time to be sent: at once, so that
/// the two waits do not add up, or one after the other when no thread is to be had.
void stopTogether(OnvifServer &onvifServer, WebServer &server)
{
	std::thread onvifStop;
	try {
		onvifStop = std::thread([&onvifServer] { onvifServer.stop(); });
	} catch (const std::system_error &) {
		onvifServer.stop();
	}
	server.stop();
	if (onvifStop.joinable())
		onvifStop.join();
}

} // namespace

int runServe(const SessionOptions &options, const ServeOptions &serve)
{
	onvif::UserList onvifUsers;
	if (!readOnvifUsers(serve, onvifUsers))
		return kExitDevice;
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
	// after a scheme switch of the scheme thread, which the look around finds.
	ServeEvents events(hub);
	controls.addObserver(events);
	JournalFeed journal(hub);
	WorkState work(hub);
	JobQueue jobs;
	ServeSession session(context, jobs, journal, work, stopSignals);
	context.betweenSlices = [&session] { return session.betweenSlices(); };
	WebServer server(session, hub, randomToken());
	// The ONVIF calls change the device as the page's commands do.
	OnvifServer onvifServer(*controller, std::move(onvifUsers), jobs, [&] {
		controls.changed();
		journal.publish();
	});
	std::string error;
	if (!server.start(serve.listen, error)
	    || (serve.onvif && !onvifServer.start(*serve.onvif, error))) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		server.stop();
		controller->uinit();
		return kExitDevice;
	}
	controls.describe();
	controls.changed();
	journal.publish();
	std::fprintf(stderr, "sensorctl: serving http://%s/\n",
		     hostAndPort(server.address()).c_str());
	if (serve.onvif)
		std::fprintf(stderr, "sensorctl: onvif device service at %s\n",
			     deviceServiceUrl(onvifServer.address()).c_str());
	LiveClock clock;
	jobs.serve(kIdleInterval, [&] {
		if (context.quit || stopRequested(stopSignals))
			jobs.close();
		clock.tick();
		onvifServer.tick();
		session.lookAround();
	});
	hub.close();
	stopTogether(onvifServer, server);
	controller->uinit();
	return kExitOk;
}
