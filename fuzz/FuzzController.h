// Fuzz harness support: a controller started on the simulated ipc camera.
#pragma once

#include <memory>

class ISensorController;

namespace fuzz {

/// Copies the ipc sample image into the device root and starts a channel-1
/// controller on its first module; the scheme thread stays parked (manual waits).
/// Aborts the process when the image is missing.
std::unique_ptr<ISensorController> startIpcController();

} // namespace fuzz
