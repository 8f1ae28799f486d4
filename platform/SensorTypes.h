// Basic scalar types shared by the controller and its platform.
#pragma once

#include <cstdint>

typedef uint32_t u32;
typedef int64_t INT64;

#define SNS_SUCCESS 0

/// Marks a name as part of the shared library's exported surface.
#define SNS_EXPORT __attribute__((visibility("default")))
