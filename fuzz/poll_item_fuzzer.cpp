// libFuzzer harness: arbitrary bytes as one item of the polling benchmark's snap7 poller
// (PORT/SLOT/AREA/DB/START/BYTES). A refusal says why; an accepted item has every field in the
// range the poller's requests rely on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "poll_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto item = pollbench::ParsePollItem(text, error);
    if (!item) {
        Require(!error.empty(), "a refusal without a reason");
        return 0;
    }
    Require(item->port >= 1 && item->port <= 65535, "port");
    Require(item->slot >= 0 && item->slot <= 31, "slot");
    Require(std::string_view("DIQM").find(item->area) != std::string_view::npos, "area");
    Require(item->area == 'D' ? item->db >= 1 && item->db <= 65535 : item->db == 0, "data block");
    Require(item->start >= 0 && item->start <= 65535, "start");
    Require(item->bytes >= 1 && item->bytes <= pollbench::kMaxItemBytes, "bytes");
    return 0;
}
