#include "onvif/MediaService.h"

namespace onvif {
namespace {

std::string decimal(int value)
{
	return std::to_string(value);
}

void writeResolution(XmlWriter &out, const VideoFormat &video)
{
	out.open("tt:Resolution");
	out.leaf("tt:Width", decimal(video.width)).leaf("tt:Height", decimal(video.height));
	out.close();
}

} // namespace

MediaService::MediaService(const VideoFormat &video) : m_video(video)
{
}

Outcome MediaService::getProfiles(const Call &, XmlWriter &out)
{
	out.open("trt:GetProfilesResponse");
	out.open("trt:Profiles", { { "token", kProfileToken }, { "fixed", "true" } });
	out.leaf("tt:Name", kProfileToken);
	writeSourceConfiguration(out);
	writeEncoderConfiguration(out);
	out.close().close();
	return std::nullopt;
}

Outcome MediaService::getVideoSources(const Call &, XmlWriter &out)
{
	out.open("trt:GetVideoSourcesResponse");
	out.open("trt:VideoSources", { { "token", kVideoSourceToken } });
	out.leaf("tt:Framerate", decimal(m_video.frameRate));
	writeResolution(out, m_video);
	out.close().close();
	return std::nullopt;
}

Outcome MediaService::getServiceCapabilities(const Call &, XmlWriter &out)
{
	out.open("trt:GetServiceCapabilitiesResponse");
	writeCapabilities(out);
	out.close();
	return std::nullopt;
}

void MediaService::writeCapabilities(XmlWriter &out)
{
	out.open("trt:Capabilities", { { "SnapshotUri", "false" }, { "Rotation", "false" } });
	out.empty("trt:ProfileCapabilities", { { "MaximumNumberOfProfiles", "1" } });
	out.empty("trt:StreamingCapabilities",
		  { { "RTPMulticast", "false" },
		    { "RTP_TCP", "false" },
		    { "RTP_RTSP_TCP", "false" } });
	out.close();
}

void MediaService::writeSourceConfiguration(XmlWriter &out) const
{
	const std::string width = decimal(m_video.width);
	const std::string height = decimal(m_video.height);
	out.open("tt:VideoSourceConfiguration", { { "token", kSourceConfigToken } });
	out.leaf("tt:Name", kSourceConfigToken).leaf("tt:UseCount", "1");
	out.leaf("tt:SourceToken", kVideoSourceToken);
	out.empty("tt:Bounds",
		  { { "x", "0" }, { "y", "0" }, { "width", width }, { "height", height } });
	out.close();
}

void MediaService::writeEncoderConfiguration(XmlWriter &out) const
{
	out.open("tt:VideoEncoderConfiguration", { { "token", kEncoderConfigToken } });
	out.leaf("tt:Name", kEncoderConfigToken).leaf("tt:UseCount", "1");
	out.leaf("tt:Encoding", "H264");
	writeResolution(out, m_video);
	out.leaf("tt:Quality", "5");
	out.open("tt:RateControl");
	out.leaf("tt:FrameRateLimit", decimal(m_video.frameRate));
	out.leaf("tt:EncodingInterval", "1").leaf("tt:BitrateLimit", "4096");
	out.close();
	out.open("tt:H264");
	out.leaf("tt:GovLength", decimal(2 * m_video.frameRate)).leaf("tt:H264Profile", "Main");
	out.close();
	out.open("tt:Multicast").open("tt:Address");
	out.leaf("tt:Type", "IPv4").leaf("tt:IPv4Address", "0.0.0.0");
	out.close();
	out.leaf("tt:Port", "0").leaf("tt:TTL", "0").leaf("tt:AutoStart", "false");
	out.close();
	out.leaf("tt:SessionTimeout", "PT60S");
	out.close();
}

} // namespace onvif
