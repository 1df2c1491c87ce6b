// libFuzzer harness: arbitrary bytes as the text of a station map. A refused text names the
// file and its line in a terminated message that fits the buffer; an accepted map holds only
// endpoints that the library can connect to with bounded waits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "backends/ethernet/station_map.h"
#include "fuzz_require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace s7ethernet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    StationMap map;
    char error[96];
    std::memset(error, 'x', sizeof error);
    if (!ParseStationMap(text, "m", map, error, sizeof error)) {
        Require(std::memchr(error, '\0', sizeof error) != nullptr, "an unterminated message");
        Require(std::strncmp(error, "m:", 2) == 0, "a refusal that names no file");
        return 0;
    }
    for (int plc = 0; plc <= kHighestMpiAddress + 1; ++plc) {
        const Endpoint* endpoint = map.Find(plc);
        if (endpoint == nullptr) continue;
        Require(plc <= kHighestMpiAddress, "PLC number");
        Require(std::memchr(endpoint->address, '\0', sizeof endpoint->address) != nullptr,
                "address not terminated");
        Require(endpoint->port >= 1 && endpoint->port <= 65535, "port");
        Require(endpoint->rack >= 0 && endpoint->rack <= kHighestRack, "rack");
        Require(endpoint->connectMs >= 1 && endpoint->connectMs <= kLongestTimeoutMs, "connect");
        Require(endpoint->receiveMs >= 1 && endpoint->receiveMs <= kLongestTimeoutMs, "receive");
    }
    return 0;
}
