// One item of the bare snap7 poller's command line, "PORT/SLOT/AREA/DB/START/BYTES": a byte
// range of a PLC on 127.0.0.1, read once a cycle. AREA is D (a data block), I, Q or M; DB is 0
// outside data blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pollbench {

// One S7 answer item never holds more than a 480-byte PDU carries.
inline constexpr int kMaxItemBytes = 462;

struct PollItem {
    int port = 0;
    int slot = 0;
    char area = 'D';
    int db = 0;
    int start = 0;
    int bytes = 0;
};

// nullopt with error set when the text is no item or a field is out of its range.
std::optional<PollItem> ParsePollItem(std::string_view text, std::string& error);

}  // namespace pollbench
