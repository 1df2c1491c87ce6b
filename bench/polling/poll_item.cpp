/*
 * Splits the item's text at every slash into exactly six fields, checks that the area is one of
 * the letters D, I, Q or M, then converts each numeric field to a decimal within its own range. A
 * PollItem is returned only when every check passes; otherwise error names the first kind of fault
 * met and nullopt is returned.
 */
#include "poll_item.h"

#include <array>
#include <charconv>

namespace pollbench {

namespace {

constexpr size_t kFields = 6;

// A decimal number lo..hi filling the whole field.
std::optional<int> Number(std::string_view field, int lo, int hi) {
    int value = 0;
    const char* end = field.data() + field.size();
    // from_chars takes no plus sign and no blanks, so "+1" and " 1" stop early and fail the stop
    // != end test; "-1" parses but falls below lo, and a number past int reports
    // result_out_of_range.
    const auto [stop, failure] = std::from_chars(field.data(), end, value);
    if (field.empty() || failure != std::errc() || stop != end || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<PollItem> ParsePollItem(std::string_view text, std::string& error) {
    std::array<std::string_view, kFields> fields;
    size_t count = 0;
    for (size_t begin = 0;;) {
        const size_t slash = text.find('/', begin);
        // Checked before storing, so a seventh field is refused even when empty: "102/2/D/10/0/2/"
        // yields a seventh, empty field and fails here.
        if (count == kFields) {
            error = "more than 6 fields";
            return std::nullopt;
        }
        // With no slash left, substr with npos takes the rest of the text as the last field.
        fields[count++] =
            text.substr(begin, slash == std::string_view::npos ? slash : slash - begin);
        if (slash == std::string_view::npos) break;
        begin = slash + 1;
    }
    if (count != kFields) {
        error = "not PORT/SLOT/AREA/DB/START/BYTES";
        return std::nullopt;
    }
    PollItem item;
    const std::string_view area = fields[2];
    // The size test refuses an empty area and "DD"; for a single letter, find_first_of returns 0
    // only when that letter is among D, I, Q and M.
    if (area.size() != 1 || area.find_first_of("DIQM") != 0) {
        error = "the area is none of D, I, Q, M";
        return std::nullopt;
    }
    item.area = area[0];
    const auto port = Number(fields[0], 1, 65535);
    const auto slot = Number(fields[1], 0, 31);
    // Outside data blocks the DB field must be exactly 0.
    const auto db = item.area == 'D' ? Number(fields[3], 1, 65535) : Number(fields[3], 0, 0);
    const auto start = Number(fields[4], 0, 65535);
    const auto bytes = Number(fields[5], 1, kMaxItemBytes);
    if (!port || !slot || !db || !start || !bytes) {
        error =
            "a field out of its range (port 1..65535, slot 0..31, DB 1..65535 in D else 0, "
            "start 0..65535, bytes 1..462)";
        return std::nullopt;
    }
    item.port = *port;
    item.slot = *slot;
    item.db = *db;
    item.start = *start;
    item.bytes = *bytes;
    return item;
}

}  // namespace pollbench
