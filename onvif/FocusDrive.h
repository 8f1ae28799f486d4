// A continuous focus move: one lens step per tick until stopped.
#pragma once

#include <cstdint>

class ISensorController;

namespace onvif {

/// A move that nobody stops ends by itself after this long.
inline constexpr std::int64_t kMaxFocusMoveSeconds = 60;

class FocusDrive
{
public:
	explicit FocusDrive(ISensorController &controller);

	/// Starts moving far (\a direction > 0) or near (< 0) with one step now; false
	/// when the step was not sent (then nothing moves).
	bool start(int direction, std::int64_t now);
	void stop();
	/// One more step while moving; ends the move at its time limit or when a
	/// step is not sent (the lens locked included).
	void tick(std::int64_t now);
	bool moving() const { return m_direction != 0; }
	/// Whether the zoom/focus lock keeps every lens command from the lens.
	bool locked() const;

private:
	bool step();

	ISensorController &m_controller;
	int m_direction = 0;
	std::int64_t m_started = 0;
};

} // namespace onvif
