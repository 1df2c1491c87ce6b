// Inputs, outputs and markers: each area has its own library call, taking the tag's whole packed
// address as the start byte. The reads and the writes each keep a table of these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zelmpi/platform_abi.h"

namespace zelmpi {

using AreaTransfer = int(ZELMPI_WINAPI*)(int start, int count, void* buffer);

struct AreaCall {
    int32_t accessCode;
    AreaTransfer transfer;
    const char* name;  // the library call's name, for the failure line
};

// The table's call for accessCode; nullptr for an access code the table lacks.
template <std::size_t N>
const AreaCall* AreaCallFor(const AreaCall (&calls)[N], int32_t accessCode) {
    for (const AreaCall& call : calls) {
        if (call.accessCode == accessCode) return &call;
    }
    return nullptr;
}

}  // namespace zelmpi
