// Simulated seconds passing for the controller's scheme thread.
#pragma once

#include <functional>

/// Called between the slices of a long wait; false ends the wait early.
using BetweenSlices = std::function<bool()>;

/// Lets \a seconds simulated seconds pass: each one releases exactly one
/// pass of the scheme thread and returns once that pass is over. Each
/// second also takes 1 / \a scale of a real second, in slices of at most
/// 100 ms with \a between called before each (when set). Returns the seconds
/// that passed: fewer when \a between ended the wait.
long passSimulatedSeconds(long seconds, double scale, const BetweenSlices &between = {});
