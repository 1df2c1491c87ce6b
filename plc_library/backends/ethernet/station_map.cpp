/*
 * Parses station map text into a StationMap, one "plc" line per PLC number. ParseStationMap resets
 * the map, splits the text at '\n' and hands each line with its 1-based number to
 * Parser::ParseLine, stopping at the first failure. ParseLine cuts the line into words with
 * WordsOf and checks the "plc <number> = <address>" head. Address reads the IPv4 address and port,
 * and Option reads the rest in key/value pairs. Each failure goes through Fail, which writes
 * "<name>:<line>: <reason>" and returns false so callers can return its result directly.
 */
#include "backends/ethernet/station_map.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace s7ethernet {

// Time-outs, cache age and line number are left out of the comparison.
bool Endpoint::SamePeer(const Endpoint& other) const {
    return std::strcmp(address, other.address) == 0 && port == other.port && rack == other.rack &&
           type == other.type;
}

namespace {

// The longest valid line has 4 + 5 × 2 = 14 words, so 16 leaves room.
constexpr size_t kMostWords = 16;
// Enough of a word to recognise it in a message.
constexpr int kShownWordChars = 40;

// The words are views into the line's text and are valid only while that text lives.
struct Line {
    std::array<std::string_view, kMostWords> words{};
    size_t count = 0;
    bool tooManyWords = false;
};

// '\r' counts as a blank, so lines ending in CRLF parse; '\n' never appears because the text is
// already split there.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Words separated by blanks; '=' is a word of its own and '#' starts a comment.
Line WordsOf(std::string_view text) {
    Line line;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') break;
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        // An '=' is always a word of exactly one character.
        size_t end = i + 1;
        if (c != '=') {
            while (end < text.size() && !IsSpace(text[end]) && text[end] != '#' &&
                   text[end] != '=') {
                ++end;
            }
        }
        // The limit is checked only when a further word starts, so a line of exactly 16 words is
        // accepted.
        if (line.count == kMostWords) {
            line.tooManyWords = true;
            break;
        }
        line.words[line.count++] = text.substr(i, end - i);
        i = end;
    }
    return line;
}

// Only the word is folded to lower case, so each keyword must be written in lower case; the
// folding covers ASCII letters only.
bool SameWord(std::string_view word, const char* keyword) {
    const size_t length = std::strlen(keyword);
    if (word.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

// A decimal number of at most nine digits (larger ones are out of every range here).
bool NumberOf(std::string_view word, long& value) {
    // Signs are not digits, so no value is ever negative. Leading zeros are accepted, so "007"
    // gives 7.
    if (word.empty()) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        // Example: for "1234567890" the first nine digits give 123456789, which is above 99999999,
        // so the tenth sets 1000000000. The value then stays there for any length, never
        // overflows, and fails every range check.
        if (value > 99999999) {
            value = 1000000000;  // out of range, whatever follows
            continue;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// A word as a message shows it: printable, shortened.
struct Shown {
    // The buffer holds 40 characters, "..." and the terminator; the zeroed array terminates
    // shorter words.
    char text[kShownWordChars + 4] = {};
};

Shown Show(std::string_view word) {
    Shown shown;
    size_t n = 0;
    for (size_t i = 0; i < word.size() && n < kShownWordChars; ++i) {
        const char c = word[i];
        // Control bytes and bytes above 0x7E become '?', whether char is signed or not.
        shown.text[n++] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    if (word.size() > kShownWordChars) std::memcpy(shown.text + n, "...", 4);
    return shown;
}

class Parser {
  public:
    // A null name falls back to "station map" in messages.
    Parser(const char* name, char* error, size_t errorSize)
        : name_(name != nullptr ? name : "station map"), error_(error), errorSize_(errorSize) {}

    // The attribute makes the compiler check the arguments against the format, counting the
    // implicit this as argument 1.
    bool Fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    bool ParseLine(std::string_view text, int lineNumber, StationMap& map);

  private:
    bool Address(std::string_view word, int lineNumber, Endpoint& endpoint);
    bool Option(std::string_view key, const std::string_view* value, int lineNumber,
                Endpoint& endpoint, unsigned& given);

    const char* name_;
    char* error_;
    size_t errorSize_;
};

bool Parser::Fail(int line, const char* format, ...) {
    // Without a buffer the failure is still returned, just with no message.
    if (error_ == nullptr || errorSize_ == 0) return false;
    const int used = std::snprintf(error_, errorSize_, "%s:%d: ", name_, line);
    // If even the prefix was cut short, the reason is left out; snprintf has already terminated
    // the buffer.
    if (used >= 0 && static_cast<size_t>(used) < errorSize_) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(error_ + used, errorSize_ - static_cast<size_t>(used), format, args);
        va_end(args);
    }
    return false;
}

// a.b.c.d[:port], decimal parts only: names are not looked up.
bool Parser::Address(std::string_view word, int lineNumber, Endpoint& endpoint) {
    std::string_view host = word;
    const size_t colon = word.find(':');
    if (colon != std::string_view::npos) {
        host = word.substr(0, colon);
        const std::string_view portText = word.substr(colon + 1);
        long port = 0;
        if (!NumberOf(portText, port)) {
            return Fail(lineNumber, "'%s' is not a port number", Show(portText).text);
        }
        if (port < 1 || port > 65535) {
            return Fail(lineNumber, "port %s is out of range (1..65535)", Show(portText).text);
        }
        // The port is set before the host is checked; on failure the caller drops the whole
        // endpoint anyway.
        endpoint.port = static_cast<int>(port);
    }
    long parts[4] = {};
    size_t partCount = 0;
    size_t begin = 0;
    bool valid = !host.empty();
    while (valid) {
        const size_t dot = host.find('.', begin);
        const std::string_view part = host.substr(
            begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        // A part is refused when it would be a fifth part, has more than three characters, is
        // empty (as in "1..2.3"), has a non-digit, or is above 255.
        if (partCount == 4 || part.size() > 3 || !NumberOf(part, parts[partCount]) ||
            parts[partCount] > 255) {
            valid = false;
            break;
        }
        ++partCount;
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    if (!valid || partCount != 4) {
        return Fail(lineNumber, "'%s' is not an IPv4 address (a.b.c.d, names are not looked up)",
                    Show(host).text);
    }
    std::snprintf(endpoint.address, sizeof endpoint.address, "%ld.%ld.%ld.%ld", parts[0], parts[1],
                  parts[2], parts[3]);
    return true;
}

bool Parser::Option(std::string_view key, const std::string_view* value, int lineNumber,
                    Endpoint& endpoint, unsigned& given) {
    // The position of each key is its index below and its bit in given, so this order must match
    // the branches that follow.
    static const char* const kKeys[] = {"rack", "type", "connect", "receive", "cache"};
    constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
    unsigned index = 0;
    while (index < kKeyCount && !SameWord(key, kKeys[index])) ++index;
    if (index == kKeyCount) {
        return Fail(lineNumber,
                    "unknown word '%s' (expected rack, type, connect, receive or cache)",
                    Show(key).text);
    }
    const char* keyword = kKeys[index];
    // A repeat is caught before the missing-value check, so "rack 1 rack" reports the repeat.
    if ((given & (1u << index)) != 0) return Fail(lineNumber, "'%s' is given twice", keyword);
    given |= 1u << index;
    if (value == nullptr) return Fail(lineNumber, "'%s' needs a value", keyword);
    // Index 1 is type; its value is matched without regard to case.
    if (index == 1) {
        if (SameWord(*value, "pg")) {
            endpoint.type = ConnectionType::PG;
        } else if (SameWord(*value, "op")) {
            endpoint.type = ConnectionType::OP;
        } else if (SameWord(*value, "basic")) {
            endpoint.type = ConnectionType::Basic;
        } else {
            return Fail(lineNumber, "connection type '%s' is not PG, OP or basic",
                        Show(*value).text);
        }
        return true;
    }
    long number = 0;
    if (!NumberOf(*value, number)) {
        return Fail(lineNumber, "'%s' after '%s' is not a number", Show(*value).text, keyword);
    }
    // Only the upper bound is checked, because NumberOf never yields a negative value.
    if (index == 0) {
        if (number > kHighestRack) {
            return Fail(lineNumber, "rack %s is out of range (0..%d)", Show(*value).text,
                        kHighestRack);
        }
        endpoint.rack = static_cast<int>(number);
        return true;
    }
    if (index == 4) {
        if (number > kLongestCacheMs) {
            return Fail(lineNumber, "cache age %s ms is out of range (0..%d)", Show(*value).text,
                        kLongestCacheMs);
        }
        endpoint.cacheMs = static_cast<int>(number);
        return true;
    }
    // Only connect (2) and receive (3) reach here, and a time-out of 0 is refused.
    if (number < 1 || number > kLongestTimeoutMs) {
        return Fail(lineNumber, "%s time-out %s ms is out of range (1..%d)", keyword,
                    Show(*value).text, kLongestTimeoutMs);
    }
    (index == 2 ? endpoint.connectMs : endpoint.receiveMs) = static_cast<int>(number);
    return true;
}

// plc <number> = <address>[:<port>] [rack <n>] [type PG|OP|basic] [connect <ms>] [receive <ms>]
//   [cache <ms>]
bool Parser::ParseLine(std::string_view text, int lineNumber, StationMap& map) {
    // Too long a line is refused whole, before any word is looked at.
    if (text.size() > kLongestLine) {
        return Fail(lineNumber, "line is longer than %d characters",
                    static_cast<int>(kLongestLine));
    }
    const Line line = WordsOf(text);
    // Blank lines and comment-only lines are accepted and add nothing.
    if (line.count == 0) return true;
    if (line.tooManyWords) return Fail(lineNumber, "too many words on the line");
    const std::string_view* words = line.words.data();
    // At least four words are needed, and the third must be exactly "=".
    if (!SameWord(words[0], "plc") || line.count < 4 || words[2] != "=") {
        return Fail(lineNumber,
                    "expected 'plc <number> = <address>[:<port>] [rack <n>] [type PG|OP|basic] "
                    "[connect <ms>] [receive <ms>] [cache <ms>]'");
    }
    long number = 0;
    if (!NumberOf(words[1], number)) {
        return Fail(lineNumber, "'%s' is not a PLC number", Show(words[1]).text);
    }
    // The upper bound keeps index inside present and plc, which hold entries 0 to 126.
    if (number > kHighestMpiAddress) {
        return Fail(lineNumber, "PLC number %s is out of range (0..%d)", Show(words[1]).text,
                    kHighestMpiAddress);
    }
    const auto index = static_cast<size_t>(number);
    // A repeated PLC number is refused, and the message names the line that mapped it first.
    if (map.present[index]) {
        return Fail(lineNumber, "PLC %ld is already mapped on line %d", number,
                    map.plc[index].line);
    }
    Endpoint endpoint;
    endpoint.line = lineNumber;
    if (!Address(words[3], lineNumber, endpoint)) return false;
    unsigned given = 0;
    for (size_t i = 4; i < line.count; i += 2) {
        const std::string_view* value = i + 1 < line.count ? &words[i + 1] : nullptr;
        if (!Option(words[i], value, lineNumber, endpoint, given)) return false;
    }
    // The entry is stored only after every option on the line is accepted.
    map.present[index] = true;
    map.plc[index] = endpoint;
    return true;
}

}  // namespace

bool ParseStationMap(std::string_view text, const char* name, StationMap& map, char* error,
                     size_t errorSize) {
    // The map starts empty on each call, so only lines of this text can fill it.
    map = StationMap{};
    // On success the caller's buffer holds an empty string.
    if (error != nullptr && errorSize > 0) error[0] = '\0';
    Parser parser(name, error, errorSize);
    if (text.size() > kLargestMap) {
        return parser.Fail(0, "the file is larger than %d bytes", static_cast<int>(kLargestMap));
    }
    int lineNumber = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        ++lineNumber;
        const size_t end = text.find('\n', begin);
        const std::string_view line = text.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        if (!parser.ParseLine(line, lineNumber, map)) return false;
        // A final '\n' adds no empty line: "a\nb\n" is two lines, because begin reaches the end
        // and the loop stops.
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return true;
}

}  // namespace s7ethernet
