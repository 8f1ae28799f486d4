// Lock annotations for clang's thread-safety analysis (-Wthread-safety); empty elsewhere.
#pragma once

#if defined(__clang__)
#define SNS_TSA_ATTRIBUTE(x) __attribute__((x))
#else
#define SNS_TSA_ATTRIBUTE(x)
#endif

/// A type whose objects are locks.
#define SNS_TSA_CAPABILITY(name) SNS_TSA_ATTRIBUTE(capability(name))
/// A type whose objects hold a lock for their lifetime.
#define SNS_TSA_SCOPED_CAPABILITY SNS_TSA_ATTRIBUTE(scoped_lockable)

/// A member read or written only with the lock held.
#define SNS_TSA_GUARDED_BY(lock) SNS_TSA_ATTRIBUTE(guarded_by(lock))
/// A pointer whose target is read or written only with the lock held.
#define SNS_TSA_PT_GUARDED_BY(lock) SNS_TSA_ATTRIBUTE(pt_guarded_by(lock))

/// A function called with the lock held, which it keeps.
#define SNS_TSA_REQUIRES(...) SNS_TSA_ATTRIBUTE(requires_capability(__VA_ARGS__))
/// A function called without the lock, which it may take.
#define SNS_TSA_EXCLUDES(...) SNS_TSA_ATTRIBUTE(locks_excluded(__VA_ARGS__))
/// A function that takes the lock and returns with it held.
#define SNS_TSA_ACQUIRE(...) SNS_TSA_ATTRIBUTE(acquire_capability(__VA_ARGS__))
/// A function that takes the lock when it returns \a result.
#define SNS_TSA_TRY_ACQUIRE(...) SNS_TSA_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
/// A function that releases the lock.
#define SNS_TSA_RELEASE(...) SNS_TSA_ATTRIBUTE(release_capability(__VA_ARGS__))
/// A function after whose return the analysis takes the lock as held.
#define SNS_TSA_ASSERT_CAPABILITY(lock) SNS_TSA_ATTRIBUTE(assert_capability(lock))
/// A function the analysis leaves out; each use says why.
#define SNS_TSA_NO_ANALYSIS SNS_TSA_ATTRIBUTE(no_thread_safety_analysis)
