// Heap allocations made in this process: malloc, calloc and realloc are counted (operator new
// and the loaded module's calls reach them too).
#pragma once

#include <cstdint>

namespace floorbench {

uint64_t AllocationsSoFar();

}  // namespace floorbench
