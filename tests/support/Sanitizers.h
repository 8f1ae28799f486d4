// Which sanitizer the tests run under, for GCC and clang alike.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SENSOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SENSOR_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define SENSOR_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SENSOR_UNDER_TSAN 1
#endif
#endif
