// Stream parameters and the simulated video-stream module.
#include "platform/VideoStreamModule.h"

#include <mutex>

#include "sim/SimInternal.h"
#include "sim/sim.h"

// Carries stream parameters as plain values and keeps one process-wide list of them behind a
// mutex, so a reader copies a whole list even while another thread replaces it. A sensor
// notification is journalled and answered with a preset result; it changes no stream. The reset
// goes through the same setters and leaves an empty list and the result 0.
AVStreamParam::AVStreamParam() : AVStreamParam(0, 0, 0)
{
}

AVStreamParam::AVStreamParam(int frameRate, int encoderType, int height)
	: m_nFrameRate(frameRate), m_nEncoderType(encoderType), m_nHeight(height)
{
}

int AVStreamParam::getFrameRate() const
{
	return m_nFrameRate;
}

int AVStreamParam::getVideoEncoderType() const
{
	return m_nEncoderType;
}

int AVStreamParam::getVideoHeight() const
{
	return m_nHeight;
}

VideoStreamModule::~VideoStreamModule() = default;

namespace sim {

int SimVideoStream::getStreamParamList(std::vector<AVStreamParam> &out)
{
	std::lock_guard lock(m_mutex);
	out = m_streams;
	return 0;
}

int SimVideoStream::notifySensorParam(int channel, int code, int value)
{
	// Journalled before m_mutex is taken, so the journal's work never runs under this lock.
	if (detail::journalOn())
		detail::journalAppend("video ch=" + std::to_string(channel) + " code="
				      + std::to_string(code) + " val=" + std::to_string(value));
	std::lock_guard lock(m_mutex);
	return m_nNotifyResult;
}

void SimVideoStream::setStreams(const std::vector<AVStreamParam> &streams)
{
	std::lock_guard lock(m_mutex);
	m_streams = streams;
}

void SimVideoStream::addStream(const AVStreamParam &stream)
{
	std::lock_guard lock(m_mutex);
	m_streams.push_back(stream);
}

void SimVideoStream::setNotifyResult(int result)
{
	std::lock_guard lock(m_mutex);
	m_nNotifyResult = result;
}

SimVideoStream &videoStream()
{
	static SimVideoStream stream;
	return stream;
}

namespace detail {

void resetVideoStream()
{
	// Each setter locks on its own: a caller in between can see the empty list with the old
	// result.
	videoStream().setStreams({});
	videoStream().setNotifyResult(0);
}

} // namespace detail
} // namespace sim
