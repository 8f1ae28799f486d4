// Host video-stream module as seen by the controller.
#pragma once

#include <vector>

class AVStreamParam
{
public:
	AVStreamParam();
	AVStreamParam(int frameRate, int encoderType, int height);

	int getFrameRate() const;
	int getVideoEncoderType() const;
	int getVideoHeight() const;

private:
	int m_nFrameRate;
	int m_nEncoderType;
	int m_nHeight;
};

class VideoStreamModule
{
public:
	virtual ~VideoStreamModule();

	/// Lists the channel's video streams.
	virtual int getStreamParamList(std::vector<AVStreamParam> &out) = 0;
	/// Tells the module that \a code now has \a value; 0 when taken.
	virtual int notifySensorParam(int channel, int code, int value) = 0;
};
