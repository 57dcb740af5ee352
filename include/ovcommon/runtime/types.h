// Fixed-width integer names used throughout the library.
#ifndef OVCOMMON_RUNTIME_TYPES_H
#define OVCOMMON_RUNTIME_TYPES_H

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int32_t i32;
typedef int64_t i64;

// Truth values of the bounded string and move functions.
typedef u32 OvBool;

#endif
