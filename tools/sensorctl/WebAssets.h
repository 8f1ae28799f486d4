// The web page's files, built into the program from tools/sensorctl/web/.
#pragma once

#include <span>
#include <string_view>

struct WebAsset {
	std::string_view path; ///< as requested, "/index.html"
	std::string_view contentType;
	std::string_view body;
};

std::span<const WebAsset> webAssets();
