// Counts every malloc, calloc and realloc of the process by defining them here, in the program,
// over the C library's own allocator. Nothing here may allocate.
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<uint64_t> allocations{0};

void Count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(std::size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, std::size_t size) noexcept {
    Count();
    return __libc_realloc(block, size);
}

}  // extern "C"

namespace floorbench {

uint64_t AllocationsSoFar() {
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace floorbench
