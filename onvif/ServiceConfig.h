// What the host tells the services about the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace onvif {

struct DeviceIdentity {
	std::string manufacturer = "sensordll";
	std::string model = "camera";
	std::string firmwareVersion = "1.0";
	std::string serialNumber = "0";
	std::string hardwareId = "0";
};

/// The main stream of the channel, as the media profile describes it.
struct VideoFormat {
	int width = 1920;
	int height = 1080;
	int frameRate = 25;
};

struct ServiceConfig {
	DeviceIdentity identity;
	VideoFormat video;
	/// "HOST:PORT" for the service addresses when a request has no usable Host header.
	std::string defaultHost = "127.0.0.1:80";
	/// Seconds since 1970 (UTC): the time GetSystemDateAndTime reports and
	/// tokens are checked against. Empty: the system clock.
	std::function<std::int64_t()> clock;
};

} // namespace onvif
