// Simulated seconds passing for the controller's scheme thread.
#pragma once

/// Lets \a seconds simulated seconds pass: each one releases exactly one
/// pass of the scheme thread and returns once that pass is over. Each
/// second also takes 1 / \a scale of a real second.
void passSimulatedSeconds(long seconds, double scale);
