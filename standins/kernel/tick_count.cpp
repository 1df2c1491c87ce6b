// GetTickCount on the monotonic clock: the milliseconds kernel32 counts since boot, here since
// an arbitrary start, wrapping round in 32 bits as Windows' count does.
#include <time.h>

#include <cstdint>

#include "platform/kernel.h"

#define KERNEL_EXPORT __attribute__((visibility("default")))

extern "C" KERNEL_EXPORT DWORD GetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds);
}
