// Server-sent events for several readers, none of which can hold up the writer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// One message of an event stream: "event: NAME" and one line of data.
std::string eventMessage(const std::string &name, const std::string &data);

class EventHub
{
public:
	/// Readers at most; more get no stream. A reader costs no thread.
	static constexpr std::size_t kMaxReaders = 64;
	/// Messages a reader may fall behind before it starts over from the snapshot.
	static constexpr std::size_t kMaxQueued = 256;

	class Reader
	{
	public:
		explicit Reader(EventHub &hub);
		~Reader();
		Reader(const Reader &) = delete;
		Reader &operator=(const Reader &) = delete;

		/// The next message, waiting up to \a timeout; an empty text when none
		/// came, nothing once the hub is closed and the messages before are read.
		std::optional<std::string> next(std::chrono::milliseconds timeout);

		/// Calls \a wake, from the thread that publishes or closes and with no
		/// lock of the hub held, whenever next() may have more to give.
		void setWake(std::function<void()> wake);

	private:
		friend class EventHub;
		EventHub &m_hub;
		std::deque<std::string> m_queue; ///< guarded by the hub's mutex
		std::function<void()> m_wake; ///< guarded by the hub's mutex
	};

	/// A reader that starts with the snapshot; null when the hub is closed or
	/// kMaxReaders read already.
	std::shared_ptr<Reader> subscribe();

	/// Queues \a message for every reader. One that is kMaxQueued behind loses
	/// its queue and gets a "lost" message and the snapshot instead.
	void publish(const std::string &message);

	/// Keeps \a snapshot as the part \a part (replacing the earlier one; parts keep
	/// the order of their first setting) and queues \a message, at once: a reader
	/// that subscribes meanwhile starts with the part before or after it, never both.
	void publish(const std::string &message, const std::string &part,
		     const std::string &snapshot);

	/// Ends every stream after the messages queued already; nothing is queued from now on.
	void close();

private:
	void setSnapshotLocked(const std::string &part, const std::string &message);
	void queueLocked(const std::string &message);
	void startOver(Reader &reader);
	/// Wakes every reader; called without the mutex held.
	void wakeReaders();

	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::vector<Reader *> m_readers;
	std::vector<std::pair<std::string, std::string>> m_snapshot;
	bool m_closed = false;
};
