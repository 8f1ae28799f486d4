// Fuzz harness support: one simulated device directory per process, quiet traces.
#pragma once

namespace fuzz {

/// Creates a fresh device directory (with "/tmp" and a silencing debug switch),
/// selects it as the simulated device root and removes it when the process ends.
/// Calls after the first do nothing.
void initDevice();

} // namespace fuzz
